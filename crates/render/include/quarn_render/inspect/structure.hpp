#pragma once
// Read-only access to a document's structure for the inspector: objects by
// identifier, references followed under a limit, the catalog, the page list
// and each page's fonts. Objects are converted from the object layer on
// first use and kept, so an inspection touches only what it reads.
//
// The objects handed out are the object layer's own value types, normalised
// by `convert`: reals narrowed to single precision (unless the view is asked
// to keep them as written), /PieceInfo dropped, nesting bounded. Every
// pointer returned lives as long as the view.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_render::structure {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

class StructureError {
 public:
  enum class Kind : std::uint8_t { NotFound, WrongType, Cycle, ReferenceLimit, DepthLimit, MissingKey };

  static StructureError not_found(ObjRef id) { return StructureError(Kind::NotFound, id, {}, {}); }
  static StructureError wrong_type(std::string expected, std::string found) {
    return StructureError(Kind::WrongType, {}, std::move(expected), std::move(found));
  }
  static StructureError cycle(ObjRef id) { return StructureError(Kind::Cycle, id, {}, {}); }
  static StructureError reference_limit() { return StructureError(Kind::ReferenceLimit, {}, {}, {}); }
  static StructureError depth_limit() { return StructureError(Kind::DepthLimit, {}, {}, {}); }
  static StructureError missing_key(std::string key) {
    return StructureError(Kind::MissingKey, {}, std::move(key), {});
  }

  Kind kind() const { return kind_; }
  ObjRef id() const { return id_; }
  std::string message() const;
  bool operator==(const StructureError&) const = default;

 private:
  StructureError(Kind kind, ObjRef id, std::string a, std::string b)
      : kind_(kind), id_(id), a_(std::move(a)), b_(std::move(b)) {}
  Kind kind_;
  ObjRef id_;
  std::string a_, b_;
};

// "Null", "Boolean", "Integer", "Real", "Name", "String", "Array",
// "Dictionary", "Stream", "Reference".
const char* type_name(const Object& object);

struct Reached {
  std::optional<ObjRef> id;  // the last reference followed
  const Object* object = nullptr;
};

// Font dictionaries of a page by resource name, the nearest definition first.
using PageFonts = std::map<std::string, const Dict*>;

inline constexpr std::uint32_t kConvertDepth = 100;
inline constexpr std::uint32_t kReferenceSteps = 128;
inline constexpr std::uint32_t kPageTreeDepth = 256;
inline constexpr std::uint32_t kParentLevels = 100;

// How a view hands out reals: narrowed to single precision, or as the file
// writes them, for a reader that narrows every number it reads itself and
// so need not pay for a copy of each object that holds a real.
enum class Reals : std::uint8_t { Narrowed, AsWritten };

class Structure {
 public:
  virtual ~Structure() = default;
  virtual const Dict& trailer() const = 0;
  virtual std::expected<const Object*, StructureError> get_object(ObjRef id) const = 0;
  virtual bool encrypted() const = 0;
  virtual std::expected<Reached, StructureError> dereference(const Object& object) const = 0;
  virtual std::expected<const Dict*, StructureError> get_dictionary(ObjRef id) const;
  virtual std::expected<const Dict*, StructureError> catalog() const;
  virtual std::vector<ObjRef> page_ids() const;
  // Whether the page at `index` of the last page_ids() may hold one of the
  // `wanted` entries of its own dictionary (quarn_cos PageEntry bits): false
  // only when the view knows the page lacks them all without reading it.
  virtual bool page_may_hold(std::size_t index, std::uint8_t wanted) const;
  // The value of entry `key` of the page at `index` of the last page_ids(),
  // object `page`, as reading the page whole finds it: nullptr when the
  // page has no such entry. Here the page is read whole.
  virtual std::expected<const Object*, StructureError> page_entry(std::size_t index, ObjRef page,
                                                                  std::string_view key) const;
  // The entry as page_entry reads it, for a walk over every page that
  // needs each page's value only while it reads it: a value the view would
  // otherwise keep for each page is handed over instead (`owned`), so such
  // a walk over a large file holds one page's entry at a time. Here the
  // page is read whole and the value stays in the view (`kept`).
  struct TakenEntry {
    const Object* kept = nullptr;
    std::optional<Object> owned;
    // The value; null when the page has no such entry.
    const Object* get() const { return owned ? &*owned : kept; }
  };
  virtual std::expected<TakenEntry, StructureError> take_page_entry(std::size_t index, ObjRef page,
                                                                    std::string_view key) const;
  // Lets take_page_entry find what it would read of entry `key` of each of
  // `pages` (place in the last page_ids(), object) already read, on a few
  // threads, for a walk about to take that entry of each of them in turn;
  // what the walk does not take goes at the next call. Here nothing is
  // read ahead.
  virtual void read_ahead(std::span<const std::pair<std::size_t, ObjRef>> pages, std::string_view key) const;
  // The references of the /Annots of page `index` where take_page_entry
  // would hand over a direct array of references alone, told without the
  // array being built: valid until the next call, and counted as that
  // taking. None when take_page_entry is to be asked; here always.
  virtual std::optional<std::span<const ObjRef>> take_page_annots(std::size_t index, ObjRef page) const;
  virtual std::expected<PageFonts, StructureError> get_page_fonts(ObjRef page) const;
  // The entries `keys` of object `id` as reading it whole hands them out,
  // the object's other entries left out, when a glance at its bytes tells
  // that it reads whole as a plain dictionary: a dictionary living as long
  // as the view, holding those of the keys the object has (and perhaps
  // others). Null when a glance cannot tell, or the object was read whole:
  // it is then to be read whole. Here it always is.
  virtual const Dict* glance_entries(ObjRef id, std::span<const std::string_view> keys) const;
  // Lets glance_entries find its glances at `ids` for `keys` already taken,
  // on a few threads, for a walk about to ask for each of them. Here none
  // is.
  virtual void glance_ahead(std::span<const ObjRef> ids, std::span<const std::string_view> keys) const;
};

// A view over the object layer's document. Used by one thread at a time.
class LazyStructure final : public Structure {
 public:
  // Fails when the trailer cannot be converted.
  static std::expected<std::unique_ptr<LazyStructure>, StructureError> over(quarn_cos::document::Document document,
                                                                            Reals reals = Reals::Narrowed);

  const Dict& trailer() const override { return trailer_; }
  std::expected<const Object*, StructureError> get_object(ObjRef id) const override;
  bool encrypted() const override { return trailer_.contains("Encrypt"); }
  std::expected<Reached, StructureError> dereference(const Object& object) const override;
  // The pages the document's opening found when the tree reads the same
  // here (typed nodes and pages, within the depth limit, every page
  // readable); else the walk. A page the opening told from a glance at its
  // bytes is known to read as a page and is not read here.
  std::vector<ObjRef> page_ids() const override;
  // Known for the pages of the opening's list, from its glances.
  bool page_may_hold(std::size_t index, std::uint8_t wanted) const override;
  // A page the opening told from a glance, and that nothing has read whole
  // since, is glanced at again for the one entry, its other entries (most
  // of its bytes: the resources) passed over without being built.
  std::expected<const Object*, StructureError> page_entry(std::size_t index, ObjRef page,
                                                          std::string_view key) const override;
  // A page page_entry would glance at is glanced at the same way, and the
  // value handed over rather than kept.
  std::expected<TakenEntry, StructureError> take_page_entry(std::size_t index, ObjRef page,
                                                            std::string_view key) const override;
  // Pages the opening told from a glance, stored in the file itself and
  // not read whole, are glanced at for the one entry as take_page_entry
  // would, a batch at a time on a few threads; the mapped file gives back
  // its pages as take_page_entry's walk does.
  void read_ahead(std::span<const std::pair<std::size_t, ObjRef>> pages, std::string_view key) const override;
  // What the opening's glance listed of a page's /Annots, or an array of
  // references read straight from where it noted the value begins.
  std::optional<std::span<const ObjRef>> take_page_annots(std::size_t index, ObjRef page) const override;
  // An object not read whole yet, of the file itself or an object stream
  // the document's edits leave alone, whose other entries are passed over
  // without being built (as a glanced page's are); the object stays unread.
  // A glance is kept, so a later one for the same keys or fewer costs
  // nothing.
  const Dict* glance_entries(ObjRef id, std::span<const std::string_view> keys) const override;
  // The objects of the file itself among `ids` that glance_entries would
  // glance at are glanced at a batch at a time on a few threads, and the
  // glances kept as it keeps them.
  void glance_ahead(std::span<const ObjRef> ids, std::span<const std::string_view> keys) const override;

  // Set once an object could not be loaded or converted.
  bool failed() const { return failed_; }
  const quarn_cos::document::Document& document() const { return document_; }

 private:
  struct Slot {
    enum class State : std::uint8_t { Empty, Filled, Absent } state = State::Empty;
    // The object's current generation, looked up once: the view's document
    // never changes.
    std::optional<std::uint16_t> generation;
    std::shared_ptr<const Object> object;
  };
  // One entry of a page read by a glance: the page, the key, and its value
  // as reading the page whole would hand it out (none when the page lacks
  // it).
  struct Glanced {
    ObjRef page;
    std::string key;
    std::shared_ptr<const Object> value;
  };
  LazyStructure(quarn_cos::document::Document document, Dict trailer, Reals reals);
  // None when a glance cannot tell, and the page is to be read whole.
  std::optional<const Object*> glanced_entry(std::size_t index, ObjRef page, std::string_view key) const;
  // Whether the page at `index` is one the opening read from a glance.
  bool glanceable(std::size_t index, ObjRef page) const;
  // The glance both of those make (object_peek::glance_entries), converted
  // as the view converts what it reads; `plain` when the object is known to
  // read as a plain dictionary, not a stream.
  std::optional<Dict> read_entries(ObjRef id, std::span<const std::string_view> keys, bool plain) const;
  // The page's /Annots value read alone where the opening's glance noted
  // it begins, as read_entries would hand it out; none when the glance did
  // not note it or it cannot be read so (the page's entries are read then).
  std::optional<Object> noted_annots(std::size_t index, ObjRef page) const;
  // Where the opening noted the page's /Annots (past its object's header, or
  // page_tree::kAnnotsAsListed) and the page's index entry, while the page's
  // bytes are still the file's: no slot read, no overlay, the entry in use
  // with the page's generation. None otherwise.
  struct NotedAnnots {
    std::uint32_t past = 0;
    quarn_cos::document::xref::XrefEntry entry;
  };
  std::optional<NotedAnnots> noted_annots_place(std::size_t index, ObjRef page) const;
  // The references the opening kept of the page's /Annots.
  std::optional<std::span<const ObjRef>> listed_annots(std::size_t index) const;

  quarn_cos::document::Document document_;
  Dict trailer_;
  Reals reals_;
  // The objects asked for so far, by number: a summary of a large file
  // reads few of its objects, so the view keeps no slot for the others.
  mutable std::unordered_map<std::uint32_t, Slot> slots_;
  mutable bool failed_ = false;
  // The opening's list when page_ids() last gave it; it lives in document_.
  mutable const quarn_cos::document::page_tree::PageList* listed_ = nullptr;
  // The glances, and for each place in the opening's list (sized to the
  // list once) 1 + the place of its page's glance among them, 0 for none:
  // a summary of a large file glances at many of its pages.
  mutable std::vector<Glanced> glanced_;
  mutable std::vector<std::uint32_t> glanced_at_;
  // The pages take_page_entry glanced at since the source's pages were last
  // let go.
  static constexpr std::size_t kLetGoEvery = 4096;
  mutable std::size_t taken_since_let_go_ = 0;
  // The references take_page_annots read last from a page's bytes.
  mutable std::vector<ObjRef> annots_read_;
  // What read_ahead read, by place in the list, ascending: the entry's
  // value as take_page_entry's glance would hand it over (none when the
  // page lacks it), for pages whose glance told (`page` set).
  struct Ahead {
    std::size_t index = 0;
    ObjRef page;
    std::optional<Object> value;
  };
  mutable std::string ahead_key_;
  mutable std::vector<Ahead> ahead_;
  // The glances of glance_entries by object number: the generation and the
  // list of keys asked for (its place in key_lists_), and what was seen
  // (none when the glance could not tell).
  struct Glimpse {
    std::uint16_t generation = 0;
    std::size_t keys = 0;
    std::optional<Dict> entries;
  };
  mutable std::unordered_map<std::uint32_t, Glimpse> glimpses_;
  mutable std::vector<std::vector<std::string>> key_lists_;
  // The place of `keys` among key_lists_, added there when new.
  std::size_t key_list(std::span<const std::string_view> keys) const;
};

std::expected<Object, StructureError> convert(const Object& object, std::uint32_t depth,
                                              Reals reals = Reals::Narrowed);
std::expected<Dict, StructureError> convert_dict(const Dict& dict, std::uint32_t depth,
                                                 Reals reals = Reals::Narrowed);

}  // namespace quarn_render::structure
