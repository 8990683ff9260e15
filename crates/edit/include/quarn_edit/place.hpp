#pragma once
// Everything added to an existing page (added items, flattened items, OCR
// text, redaction marks, redrawn paragraphs, watermarks, backgrounds,
// headers and footers) is a content stream of its own in the page's
// /Contents, its dictionary tagged /TQMark with the kind of unit, so that
// later operations find units again without reading page content. This is
// the one writer of such units, with the resources they name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_fonts::plan {
class TextPlan;
}

namespace quarn_edit::place {

// ---- Tagged units ----

// The page's content list. A stream written directly into the page
// dictionary is added to the document so that the list holds references.
std::expected<std::vector<quarn_cos::object::Object>, EditError> contents(quarn_cos::document::Document& document,
                                                                          quarn_cos::object::ObjRef page);

// The /TQMark name of one content item, when it has one.
std::optional<std::string> stream_tag(const quarn_cos::document::Document& document,
                                      const quarn_cos::object::Object& item);

// The dictionary of a new unit: /TQMark with the kind.
quarn_cos::object::Dict tagged(std::string_view kind);

// The page's content is balanced: new content may go on top, after wrapping
// the content from `insert_at` on when `needs_wrap`.
struct Balanced {
  bool needs_wrap = false;
  std::size_t insert_at = 0;
  // (opener, closer) of earlier wrap pairs found intact, in the order their
  // closing Q runs.
  std::vector<std::pair<std::size_t, std::size_t>> wrap_pairs;
  std::size_t open_marked = 0;
};
// The content leaves states saved, a text object or a path open, or can't be
// read: everything after the leading backdrops is wrapped.
struct Unbalanced {
  std::size_t open_saves = 0;
  std::size_t open_marked = 0;
  // The content ends inside a string, an inline image or another token that
  // runs on: whatever is drawn after it would be read as part of it, so
  // nothing can go on top.
  bool swallows = false;
};
// Marked content nested past the limit: nothing can go on top.
struct TooDeep {};
using Isolation = std::variant<Balanced, Unbalanced, TooDeep>;

Isolation isolation(const quarn_cos::document::Document& document,
                    const std::vector<quarn_cos::object::Object>& list);

// Whether the bytes are exactly a closing wrapper.
bool is_wrap_close(std::string_view bytes);

// Adds the content as a new Flate-compressed stream tagged with `kind`, on
// top of the page's content (isolated first when it needs it) or underneath
// it, above the page's backgrounds.
// How a page's content list read when it was checked (see check_on_top):
// placing on top takes it instead of reading the content again while the
// page's list is the same and its streams are unchanged.
struct Checked {
  std::vector<quarn_cos::object::Object> list;
  Isolation found;
};

std::expected<quarn_cos::object::ObjRef, EditError> place_tagged(quarn_cos::document::Document& document,
                                                                 quarn_cos::object::ObjRef page, std::string_view kind,
                                                                 std::string_view content, bool underneath,
                                                                 const Checked* checked = nullptr);

// Adds the content as a "HeaderFooter" unit directly after the page's first
// opening wrapper, so it acts on the page's own content only. A page without
// a wrapper is left as it is.
std::expected<void, EditError> place_inside_wrapper(quarn_cos::document::Document& document,
                                                    quarn_cos::object::ObjRef page, std::string_view content);

// Artifact kinds of begin.
inline constexpr std::uint8_t kHeaderFooter = 0;
inline constexpr std::uint8_t kWatermark = 1;
inline constexpr std::uint8_t kBackground = 2;

// The opening of a page mark's content: a saved state, the pagination
// artifact and the view matrix, so the mark is drawn in display space.
std::string begin(std::uint8_t kind, std::string_view subtype, const std::array<double, 6>& view);

// One line shown at (x, y) in a standard font, WinAnsi-encoded.
std::string text_op(double x, double y, std::string_view text);

// ---- Resources ----

// The standard fonts of placed text: (resource name, base font).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStandardFonts{{
    {"TQHelv", "Helvetica"},
    {"TQTimes", "Times-Roman"},
    {"TQCour", "Courier"},
}};

// Gives the page TQHelv, plus TQTimes and TQCour when the content names
// them, and with `opacity_state` the TQGS state of the opacity.
std::expected<void, EditError> add_resources(quarn_cos::document::Document& document, quarn_cos::object::ObjRef page,
                                             bool opacity_state, double opacity,
                                             std::optional<std::string_view> content);

// Writes the standard fonts (and the opacity state) into a direct copy of
// the page's resources; resources shared with other pages stay unchanged.
std::expected<void, EditError> add_page_resources(
    quarn_cos::document::Document& document, quarn_cos::object::ObjRef page, bool opacity_state, double opacity,
    const std::vector<std::pair<std::string, std::string>>& fonts);

// A copy of the resources in force on the page: its own, else those it
// inherits from the page tree; empty when there are none.
quarn_cos::object::Dict page_resources(const quarn_cos::document::Document& document,
                                       quarn_cos::object::ObjRef page);

// The name of the opacity state written for `opacity`: "TQGS" and the
// percentage.
std::string opacity_state_name(double opacity);

// A copy of the page's /Font resources; empty when there are none.
quarn_cos::object::Dict page_fonts(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& page);

// `preferred` when it is free or already names the same standard font,
// else the first free `preferred`_1, _2, ...
std::string free_font_name(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts,
                           std::string_view preferred, std::string_view base_font);

// The refusal of a character the standard fonts can't encode.
EditError undrawable(char32_t ch);

// Places finished content on top of one page as a unit of `kind`, with the
// standard fonts it names.
std::expected<quarn_cos::object::ObjRef, EditError> stamp(quarn_cos::document::Document& document, std::size_t page,
                                                          std::string_view kind, std::string_view content);
// As stamp, on the page object `page` (for a caller that already walked the
// page tree).
std::expected<quarn_cos::object::ObjRef, EditError> stamp(quarn_cos::document::Document& document,
                                                          quarn_cos::object::ObjRef page,
                                                          std::string_view kind, std::string_view content);

// ---- Drawing over edited content ----

// What a rewritten paragraph may reach.
struct Reach {
  std::array<double, 4> rect{};   // its old area
  std::array<double, 2> shift{};  // of its origin
  double width = 0;
  std::uint64_t lines = 0;
  double pitch = 0;
  bool upright = true;

  // A rectangle holding the old area and wherever the new paragraph goes;
  // the whole plane when that can't be told.
  std::array<double, 4> bounds() const;
};

// Whether anything painted from `first` on may cover `area`.
bool revealed_under_paint(const quarn_cos::document::Document& document, std::size_t page, bool enabled,
                          const std::array<double, 4>& area, std::span<const quarn_content::Op> ops,
                          std::size_t first);

// Draws the operators on top of the page under `matrix`, as an "Edited" unit.
std::expected<void, EditError> draw_on_top(quarn_cos::document::Document& document, quarn_cos::object::ObjRef page,
                                           const std::array<double, 6>& matrix,
                                           const std::vector<quarn_content::Op>& ops);

// Refuses a page onto which nothing can be placed on top; changes nothing.
// `checked`, when given, receives what was read, for place_tagged.
std::expected<void, EditError> check_on_top(const quarn_cos::document::Document& document,
                                            quarn_cos::object::ObjRef page,
                                            std::optional<Checked>* checked = nullptr);

// ---- Resource names already taken ----

// The names under which resources were finally registered: each font as
// (name asked for, name given), in the order asked, and the opacity state's
// name when one was asked for.
struct Registered {
  std::vector<std::pair<std::string, std::string>> fonts;
  std::optional<std::string> state;
};

// As add_page_resources, but an entry that already holds something else is
// never overwritten, since the page's own content may select it: an
// identical entry is reused, else the first free name_1, name_2, ... is
// taken. The caller names what this returns in its content.
std::expected<Registered, EditError> register_page_resources(
    quarn_cos::document::Document& document, quarn_cos::object::ObjRef page, bool opacity_state, double opacity,
    const std::vector<std::pair<std::string, std::string>>& fonts);

// `preferred` when it is free or already holds the same opacity state, else
// the first free `preferred`_1, _2, ...
std::string free_state_name(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& states,
                            std::string_view preferred, double opacity);

// A copy of the dictionary under `key` in `resources` (a stream's dictionary
// counts); empty when there is none.
quarn_cos::object::Dict resource_dict(const quarn_cos::document::Document& document,
                                      const quarn_cos::object::Dict& resources, std::string_view key);

// Makes `resources` the page's own, direct /Resources.
std::expected<void, EditError> set_page_resources(quarn_cos::document::Document& document,
                                                  quarn_cos::object::ObjRef page, quarn_cos::object::Dict resources);

// Builds the plan's Type 3 fonts (or takes the fonts it already refers to)
// and registers them on the page, under names that disturb no entry the page
// has. The plan is updated with the names and references the fonts got, so
// the caller writes its text with them. A plan without Type 3 fonts changes
// nothing. On failure neither the page nor the plan changes.
std::expected<void, EditError> add_type3_fonts(quarn_cos::document::Document& document, std::size_t page,
                                               quarn_fonts::plan::TextPlan& plan);

}  // namespace quarn_edit::place
