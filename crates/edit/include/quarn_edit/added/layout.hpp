#pragma once
// Laying out the text of an added text box: lines that fit the box, widths
// for the standard fonts, an embedded font file and shaped Arabic, Hebrew and
// Thai, one line turned into drawable pieces in visual order, the first
// character the box cannot draw, and the rectangle the text occupies; and
// where a pasted copy of an added item goes on its page. Pure functions:
// nothing here changes a document.
//
// The text is held by the text item type; what the layout reads of it is the
// text, the box, the size, the character spacing, the standard font and the
// optional font file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_edit::added::layout {

using quarn_fonts::shaping::ShapedCluster;
using quarn_fonts::shaping::ShapedScript;
using quarn_fonts::shaping::ShapeError;

// Characters drawn one after another with the box's standard font; in a
// right-to-left run they are already reversed and mirrored.
struct Plain {
  std::string text;
  bool operator==(const Plain&) const = default;
};

// A run shaped with the face of its script; clusters in visual order.
struct Shaped {
  ShapedScript script = ShapedScript::Arabic;
  std::vector<ShapedCluster> clusters;
};

// One piece of a line, in left-to-right drawing order.
using Piece = std::variant<Plain, Shaped>;

struct ShapedLine {
  std::vector<Piece> pieces;
  double width = 0;  // points
};

// One line of the laid-out text.
struct LaidLine {
  std::string text;
  bool rtl = false;
  std::size_t paragraph = 0;  // zero-based, counted at line feeds
  bool operator==(const LaidLine&) const = default;
};

// The faces that shape Arabic, Hebrew and Thai. The default is the build's
// built-in set; another set (a face read from a file, say) can stand in, so
// the layout does not depend on which faces a build carries.
class Faces {
 public:
  virtual ~Faces() = default;
  virtual std::expected<std::vector<ShapedCluster>, ShapeError> shape(std::string_view text, bool rtl,
                                                                      ShapedScript script) const = 0;
  virtual bool has(ShapedScript script, char32_t ch) const = 0;
};
const Faces& builtin_faces();

using types::AddedText;

std::vector<LaidLine> wrapped(const AddedText& item, const Faces& faces = builtin_faces());
std::vector<std::string> lines(const AddedText& item, const Faces& faces = builtin_faces());
quarn_geom::Rect text_rect(const AddedText& item, const Faces& faces = builtin_faces());
// The widest paragraph, unwrapped, in points.
double text_width(const AddedText& item, const Faces& faces = builtin_faces());

std::expected<ShapedLine, EditError> shaped_layout(const AddedText& item, std::string_view line, bool rtl,
                                                   const Faces& faces = builtin_faces());
// The width shaped_layout reports, or the line's standard width when the
// line cannot be shaped.
double shaped_width(const AddedText& item, std::string_view line, bool rtl, const Faces& faces = builtin_faces());

// The Thai message for a shaper failure: 0 no face, 1 a missing glyph, any
// other kind glyphs too complex to draw.
EditError thai_error(int kind, std::string_view text);
// The same for any script the faces shape (Arabic, Hebrew, Thai).
EditError script_error(quarn_fonts::shaping::ShapedScript script, int kind, std::string_view text);

// The first character the box cannot draw, or none.
std::optional<char32_t> first_undrawable(const AddedText& item, const Faces& faces = builtin_faces());

// Character tests the store uses when it validates text.
bool is_thai(char32_t ch);
bool shaped_arabic(char32_t ch);

// The standard width of a string: standard-font widths of its WinAnsi
// bytes, plus character spacing for every character.
double standard_width(const AddedText& item, std::string_view text);

// ---- where a pasted copy goes ----
// Rectangles are x0 y0 x1 y1 in page space, y up, in any corner order.

// What copies of one item have in common: the item with its box cleared
// and, for a picture, its image object too (a copy in another document
// draws its own object). Two items are copies when their keys are equal.
Content copy_key(Content content);

// The box for a copy of `rect`, of the same size: its top-left corner at
// `top_left` when given, else its own corner moved 18 points right and 18
// down `copy` times. The box is then kept on a page of width × height as far
// as its size allows: one wider than the page goes to the left edge, one
// taller hangs from the top. Anything not finite gives `rect` back as it is.
std::array<double, 4> paste_rect(const std::array<double, 4>& rect, double page_width, double page_height,
                                 std::uint32_t copy, std::optional<std::array<double, 2>> top_left = std::nullopt);

// Where `pasted` goes among the items already on the page: its own place
// kept on the page, or failing that the first of 64 further cascade steps
// that no copy of it (an item with the same key) already covers within half
// a point; the 64th step when all are covered.
std::array<double, 4> paste_place(std::span<const Content> on_page, const Content& pasted, double page_width,
                                  double page_height);

// The numbers of an array (after resolving a reference); other elements are
// skipped, and anything but an array gives none.
std::vector<double> nums(const quarn_cos::document::Document& document, const quarn_cos::object::Object* object);

}  // namespace quarn_edit::added::layout
