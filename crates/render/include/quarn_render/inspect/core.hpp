#pragma once
// The document inspector: bytes in, summary out. A damaged or hostile file
// never takes the caller down: the structure is read through a bounded view,
// every pass runs under a guard, and failures become warnings or an
// OpenError.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_render/inspect.hpp"
#include "quarn_render/inspect/navigation.hpp"
#include "quarn_render/inspect/structure.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_render::inspect::core {

using OpenError = raster::OpenError;
using structure::Dict;
using structure::Object;
using structure::ObjRef;

inline constexpr std::uint64_t kStructureLimit = 268435456;  // 256 MiB
inline constexpr std::uint64_t kTextBudget = 16777216;       // 16 MiB

std::expected<DocInfo, OpenError> inspect(const raster::SharedBytes& bytes);

// What of the summary a caller reads; a pass nobody reads is skipped.
struct Scope {
  // Every page's box, size and rotation. When false only the first page's
  // are read: the other pages keep their labels, with an empty box and size.
  bool page_geometry = true;
  // The font report, which reads every page's font resources.
  bool fonts = true;
  // The objects the summary was read from handed to the caller in
  // `Inspection::objects` instead of freed, for a one-shot command that
  // leaves them to the end of its process.
  bool keep_objects = false;
};

// A summary together with the object layer's parse of the same bytes, for a
// caller that reads more of the document without parsing it again; no
// document when the object layer could not open the bytes.
struct Inspection {
  DocInfo info;
  std::optional<quarn_cos::document::Document> document;
  // What the summary read, when the scope keeps it; nothing to use, only to
  // hold or free.
  std::shared_ptr<const void> objects;
};

// As inspect, building only what the scope asks for.
std::expected<Inspection, OpenError> inspect_scoped(const raster::SharedBytes& bytes, const Scope& scope);

// As inspect_scoped, for bytes that hold the same pages as `pages` (a
// document this process has just written again): the page interpreter does
// not open them, and `pages` give the page count and boxes it would read.
// Only the writer of the bytes can know that they match.
std::expected<Inspection, OpenError> inspect_with_pages(const raster::SharedBytes& bytes,
                                                        std::vector<model::PageInfo> pages, const Scope& scope);

// The number of pages as the page interpreter counts them, with the errors
// inspect gives for bytes it cannot open or that have no pages. With
// `parsed`, it receives the object layer's opening of the bytes (under a
// 1 GiB stream limit) the count was read with, for a caller that opens the
// bytes again (RenderConfig::parsed); none when the object layer could not
// open them.
std::expected<std::uint64_t, OpenError> page_count(const raster::SharedBytes& bytes,
                                                   std::optional<quarn_cos::document::Document>* parsed = nullptr);

// What the opening `document` of `bytes` repaired that changes what its
// pages show, each as the summary warns of it ("The file was repaired:
// ..."): repairs that change which catalog or pages are read, the values
// its parser has left out so far, and pages found among the file's objects
// for a page tree that could not be read (`pages` of them; counted from
// the bytes when not given).
std::vector<std::string> repair_warnings(const raster::SharedBytes& bytes, const quarn_cos::document::Document& document,
                                         std::optional<std::uint64_t> pages = std::nullopt);

std::expected<void, OpenError> check_pages(const raster::SharedBytes& bytes, std::uint64_t expected);
// "2024-03-05 14:07" from "D:20240305140712Z"; anything else unchanged.
std::string pretty_date(std::string_view text);
// A name or string, decoded and stripped of U+0000 and white space at both ends.
std::optional<std::string> trimmed_text(const Object& object);
// Pays for one text from the budget; none when the budget cannot.
std::optional<std::string> spend(std::uint64_t& budget, std::string_view bytes);

// Values a field inherits from its ancestors.
struct Inherited {
  std::string name;
  std::optional<std::string> type;
  std::optional<std::int64_t> flags;
};

class Inspector {
 public:
  explicit Inspector(const structure::Structure& structure);

  // Fills a summary whose pages are already set.
  void fill(DocInfo& info, const Scope& scope = {});

  const structure::Structure& structure() const { return structure_; }
  const std::vector<ObjRef>& pages() const { return pages_; }
  std::size_t distinct_pages() const { return page_index_.size(); }
  std::optional<std::size_t> page_index(ObjRef id) const;

  // ---- Reading helpers ----
  const Object& resolve(const Object& object) const;
  const Dict* dict(const Object& object) const;
  const Dict* dict_entry(const Dict& dict, std::string_view key) const;
  // What these return points into their argument (or into the structure).
  const Object& resolve(const Object&& object) const = delete;
  const Dict* dict(const Object&& object) const = delete;
  const Dict* dict_entry(const Dict&& dict, std::string_view key) const = delete;
  std::optional<std::string> name(const Dict& dict, std::string_view key) const;
  std::optional<std::string> text(const Dict& dict, std::string_view key) const;
  std::optional<std::string> budgeted_text(const Dict& dict, std::string_view key, std::uint64_t& budget) const;

  // ---- Destinations, actions and name trees ----
  std::optional<model::Destination> dest(const Object& object, std::uint32_t depth) const;
  std::optional<std::size_t> page_of(const Object& object) const;
  std::optional<model::LinkTarget> remote_go_to(const Dict& action) const;
  std::optional<model::LinkTarget> launch_pdf(const Dict& action) const;
  std::optional<std::string> action_file(const Dict& action) const;
  std::optional<bool> new_window(const Dict& action) const;
  model::LinkTarget layer_state(const Dict& action) const;
  // A link's target from its /A; none drops the link.
  std::optional<model::LinkTarget> action_target(const Dict& action, std::uint64_t& budget) const;
  // The node a name-tree walk enters from `value` (the tree's root entry or
  // a kid), noted in `seen` by the reference it was reached through; none
  // when it is no dictionary or was entered before.
  const Dict* name_tree_node(const Object& value, navigation::NameTreeSeen& seen) const;
  const Dict* name_tree_node(const Object&& value, navigation::NameTreeSeen& seen) const = delete;
  void name_tree_raw(const Dict& node, navigation::NameTreeSeen& seen, std::uint32_t depth,
                     std::unordered_map<std::string, const Object*>& out) const;
  const Object* name_tree_find(const Dict& node, std::string_view wanted, navigation::NameTreeSeen& seen,
                               std::uint32_t depth) const;
  std::vector<std::pair<std::string, const Object*>> name_tree(const Dict& node, navigation::NameTreeSeen& seen,
                                                               std::uint32_t depth, std::uint64_t& budget) const;
  // The values found point into the node.
  void name_tree_raw(const Dict&& node, navigation::NameTreeSeen& seen, std::uint32_t depth,
                     std::unordered_map<std::string, const Object*>& out) const = delete;
  const Object* name_tree_find(const Dict&& node, std::string_view wanted, navigation::NameTreeSeen& seen,
                               std::uint32_t depth) const = delete;
  std::vector<std::pair<std::string, const Object*>> name_tree(const Dict&& node, navigation::NameTreeSeen& seen,
                                                               std::uint32_t depth,
                                                               std::uint64_t& budget) const = delete;

  // ---- Annotations and fields ----
  void annotations(DocInfo& info, std::uint64_t& budget);
  void field(const Object& field, const Inherited* inherited, std::vector<model::Field>& out,
             std::unordered_set<ObjRef>& visited, std::uint32_t depth);
  bool is_fill_sign(const Dict& annotation, std::string_view subtype) const;
  std::optional<std::size_t> find_widget_page(ObjRef widget);

  // ---- Fill steps ----
  void read_info(DocInfo& info) const;
  void read_page_labels(const Dict& catalog, DocInfo& info) const;
  void read_outline(const Dict& catalog, DocInfo& info) const;
  void read_transitions(DocInfo& info) const;
  void read_open_action(const Dict& catalog, DocInfo& info) const;
  void read_fields(const Dict& catalog, DocInfo& info);
  void read_xfa(const Dict& catalog, DocInfo& info) const;
  void read_layers(const Dict& catalog, DocInfo& info) const;
  void read_fonts(DocInfo& info) const;
  void read_embedded_files(const Dict& catalog, DocInfo& info, std::uint64_t& budget) const;

 private:
  // The entries of annotation `element` (a reference) that the walks over
  // every page's annotations read, from a glance at its bytes; null when it
  // is to be read whole.
  const Dict* annotation_glance(const Object& element) const;

  const structure::Structure& structure_;
  std::vector<ObjRef> pages_;
  // Each page once, by reference, with the last place the list holds it: a
  // sorted list rather than a hash map, as a file of many pages makes it
  // large.
  std::vector<std::pair<ObjRef, std::size_t>> page_index_;
  std::unordered_map<std::string, const Object*> named_dests_;
  std::optional<std::unordered_map<ObjRef, std::size_t>> widget_pages_;
  // The widgets of fields that annotations() met, in page order, for
  // read_fields to look for fields the form leaves out without walking
  // every page's annotations again; none when it has not run or a page is
  // listed twice (its walk then meets them in another order).
  std::optional<std::vector<ObjRef>> field_widgets_;
  std::unordered_set<ObjRef> visited_fields_;
};

namespace testing {
// Called at each stage of an inspection ("open", "pages", "structure",
// "attachment") on the inspecting thread; lets tests make a stage throw.
// Process-wide; an empty function removes it.
void set_fault_hook(std::function<void(std::string_view stage)> hook);
}  // namespace testing

}  // namespace quarn_render::inspect::core
