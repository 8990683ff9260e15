#pragma once
// Writing laid-out pages into the document: one emitter for the whole form,
// one call of `page` per page. A page gets its content stream (fills,
// lines, boxes, text runs, turned groups, pictures), its standard-font and
// picture resources and its annotations (links and field widgets); the
// emitter keeps what the form writer ties together afterwards.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfa/layout/items.hpp"

namespace quarn_xfa::pdf {

using quarn_cos::object::ObjRef;

// The value and appearance of a signed signature, kept across a re-layout.
struct Signed {
  quarn_cos::object::Object value;
  std::optional<quarn_cos::object::Object> appearance;
};

// Where a text run's link annotation is, while the next run may continue it.
struct OpenLink {
  std::string target;
  double baseline = 0;
  std::array<double, 4> rect{};  // x0 y0 x1 y1, PDF space
  ObjRef annotation;
};

// Where the widget writer files a widget: its field flags, whether it is a
// top-level field of its own, and the dotted group it is a kid of.
struct WidgetPlace {
  std::uint32_t flags = 0;
  bool is_field = false;
  std::optional<std::string> parent_path;
};

// What one page call works with.
struct PageState {
  ObjRef page;
  double height = 0;
  std::string content;
  std::map<std::string, std::string> fonts;  // resource name → base font
  quarn_cos::object::Dict xobjects;
  std::vector<ObjRef> annotations;
  std::optional<OpenLink> link;
  std::optional<std::array<double, 6>> group;  // the open turned group's matrix
  std::size_t step = 0;                         // position in the page's traversal
};

// Picture XObjects carry the digest of the bytes they were made from, so a
// later layout finds them again.
inline constexpr std::string_view kImageDigest = "TQXfaSHA256";
inline constexpr std::size_t kMaxRememberedImages = 1000;

class Emitter {
 public:
  explicit Emitter(quarn_cos::document::Document& document) : doc(document) {}

  std::expected<ObjRef, quarn_cos::CosError> page(const layout::items::Page& page, ObjRef parent);

  // Adds `note` unless a note beginning with `prefix` is there already.
  void note_once(std::string_view prefix, std::string note);

  std::vector<ObjRef> fields;
  std::vector<std::string> notes;
  quarn_cos::document::Document& doc;
  std::map<std::array<std::uint8_t, 32>, ObjRef> images;
  std::map<std::string, std::pair<ObjRef, std::vector<ObjRef>>> radio_groups;
  std::map<std::string, std::string> states;
  std::map<std::string, Signed> signed_values;
  std::set<std::string> names;
  // Names in `names` that are held for the layout's own widgets: the first
  // widget asking for one takes it as it is.
  std::set<std::string> reserved;
  std::map<std::string, std::pair<ObjRef, std::vector<ObjRef>>> groups;
  std::uint32_t field_count = 0;
  // Base name → the next number to try when the base name is taken.
  std::map<std::string, std::uint32_t> name_counters;

  // ---- Painting (content operators) ----
  static void fill(PageState& state, const layout::items::Fill& fill);
  static void line(PageState& state, const layout::items::Line& line);
  static void outline(PageState& state, const layout::items::Outline& outline);
  void text(PageState& state, const text::Span& run);
  static void begin(PageState& state, const layout::items::Turned& group);
  static void end(PageState& state);

  // ---- Pictures, links and widgets ----
  void image(PageState& state, const layout::items::Image& image);
  std::expected<void, quarn_cos::CosError> text_link(PageState& state, const text::Span& run);
  void widget(PageState& state, const layout::items::Widget& widget);

  // The default appearance of a widget's text ("/Helv 10 Tf 0 0 0 rg").
  static std::string da(const layout::items::TextStyle& style);
  // Adds the entries that depend on the widget's kind to its annotation
  // dictionary `dict` (and a push button's caption to `mk`); makes the
  // radio-group and signature parents it needs.
  WidgetPlace populate_widget_kind(const layout::items::Widget& widget, quarn_cos::object::Dict& dict,
                                   quarn_cos::object::Dict& mk);
  // A top-level field name not taken yet: `name`, else name_1, name_2, …
  // past every taken one; the name given is recorded as taken.
  std::string unique_name(std::string_view name);
};

// The resource name and base font of a run's face ("Helv", "Helvetica").
std::pair<std::string, std::string> font_of(text::Family family, bool bold, bool italic);

}  // namespace quarn_xfa::pdf
