#pragma once
// Reading a content unit's operators into shown strings, each with the full
// text and graphics state it was drawn in. The content interpreter keeps the
// state; these records are its view for writing text back. The records carry enough state to
// write the text back with the same font, spacing, colour, transparency and
// marked-content context, and enough geometry to join strings into lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_geom/point.hpp"

namespace quarn_edit::text::interp {

using quarn_content::Matrix;
using quarn_content::Op;
// x0, y0, x1, y1 (or along0, across0, along1, across1 for baseline boxes).
using Box = std::array<double, 4>;
using Metrics = quarn_fonts::pdf::Metrics;

// Bytes of text one reading of a page (with its forms) may produce.
inline constexpr std::uint64_t kTextBudget = 16777216;
inline constexpr char kTextTooLarge[] = "the page's text is too large to read";
// Shown strings one reading may report. Every record is a few hundred bytes
// beside its text, so a page of millions of tiny shows would otherwise
// exhaust memory long before its text reaches the byte budget.
inline constexpr std::uint64_t kRecordBudget = 1000000;

using Point = quarn_geom::Point;

// Graphics-state resource effects that have no operator of their own.
struct Gs {
  std::string blend = "Normal";
  std::optional<quarn_cos::object::Object> soft_mask;
  bool operator==(const Gs&) const = default;
};

struct GsSelection {
  // The CTM when `gs` ran, kept when the resource carries a soft mask: the
  // mask is placed by that CTM, so writing the text back must reproduce it.
  std::optional<Matrix> soft_mask_ctm;
  std::string name;
};
bool operator==(const GsSelection& a, const GsSelection& b);

// Operators compare by name and operands only (not by source position).
bool same_op(const Op& a, const Op& b);
bool same_ops(const std::vector<Op>& a, const std::vector<Op>& b);

struct FontSel {
  std::string name;  // resource name
  std::shared_ptr<const Metrics> metrics;
  // The interpreter's font behind this selection, so that a state handed
  // back to it (a form read from its call's state) keeps the same font.
  std::shared_ptr<const quarn_content::Font> source;
};

// The running text-and-graphics state.
struct Ts {
  std::optional<double> vertical;
  std::optional<double> line_width;
  std::vector<Op> fill;
  Gs gs;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  std::vector<Op> stroke;
  std::vector<GsSelection> selections;
  std::vector<double> dash;
  double dash_phase = 0;
  std::optional<FontSel> font;
  std::optional<std::string> fallback_font;
  Matrix ctm;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scaling = 1.0;
  double leading = 0;
  double rise = 0;
  std::int64_t render_mode = 0;
  std::shared_ptr<const std::string> encoding_error;
  std::uint32_t line_cap = 0;
};

struct Paint {
  std::vector<std::string> layers;
  Gs gs;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  bool operator==(const Paint&) const = default;
};

// A font of a state given as a record rather than loaded by the interpreter
// (a form read from the state of its call): what the record says of it
// beyond its metrics.
struct GivenFont {
  std::shared_ptr<const quarn_content::Font> font;
  std::optional<std::string> fallback;
  std::shared_ptr<const std::string> encoding_error;
};

// What one reading of a page carries from one interpreter call to the next:
// the interpreter's own state, saves and open marked content (the innermost
// block tag and the optional content layers in force come from them), as it
// left them.
struct Carry {
  quarn_content::Carry core;
  std::vector<GivenFont> given;
  std::uint64_t budget = kTextBudget;
  // Shown strings still allowed in this reading.
  std::uint64_t records = kRecordBudget;

  static Carry new_() { return Carry{}; }
  // A reading that starts from a recorded state.
  static Carry from(const Ts& state);
  // The state in force, as a record.
  Ts state() const;
};

// The compact snapshot of a Ts kept with text lines.
struct TextState {
  std::optional<double> line_width;
  std::vector<Op> fill;
  std::vector<Op> stroke;
  std::vector<GsSelection> selections;
  std::vector<double> dash;
  double dash_phase = 0;
  std::optional<std::string> font;
  double size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scaling = 1.0;
  double leading = 0;
  double rise = 0;
  std::int64_t render_mode = 0;
  std::uint32_t line_cap = 0;

  static TextState of(const Ts& ts);
  // The operators that set up this text state when text is written back.
  std::vector<Op> ops() const;
  // The operators that turn the state `current` into this one for painting
  // text, under the CTM `ctm`.
  std::vector<Op> paint_ops(const TextState& current, const Matrix& ctm) const;
};

struct Span {
  Point direction;
  double start = 0;
  double end = 0;
  double across = 0;
};

// One glyph of a shown string that has text: that text runs from where the
// glyph before it ended (the start of the string for the first, so a space
// put in for a gap goes with the glyph after it) to byte `end` of the
// string's text; `box` is its advance by the font's height, in user space.
struct GlyphBox {
  std::size_t end = 0;
  Box box{};
  bool operator==(const GlyphBox&) const = default;
};

struct Shown {
  // The state the string was drawn in and the one its text object began
  // with. Both are shared, never changed once made: the strings of a text
  // object share its starting state, and consecutive strings drawn in the
  // same state share one record of it, where a copy of each for every
  // string was most of what a page's reading held.
  std::shared_ptr<const Ts> state = empty_state();
  std::shared_ptr<const Ts> object_state = empty_state();
  std::optional<std::size_t> block;
  std::vector<std::size_t> merged_ops;
  std::string text;
  std::vector<Box> word_boxes;
  // Only when the caller asks for them (they cost a box per glyph).
  std::vector<GlyphBox> glyph_boxes;
  std::string font_resource;
  std::string base_font;
  Paint paint;
  std::optional<std::string> fallback_font;
  std::size_t op = 0;
  std::uint64_t glyphs = 0;
  double advance = 0;
  double tracking = 0;
  Matrix text_matrix;
  Matrix line_matrix;
  std::size_t object_op = 0;
  Box bounds{};
  Box baseline_bounds{};
  Point start;
  Point end;
  std::uint64_t object = 0;
  double font_size = 0;
  std::uint64_t soft_breaks = 1;
  bool bold = false;
  bool italic = false;
  bool legacy_indic = false;
  bool mapped = true;
  bool rtl = false;
  bool actual_text = false;
  bool soft_break = false;
  bool hard_break = false;

  bool vertical() const { return state->vertical.has_value(); }
  Span span() const;
  // The default state, one record for every string made without one.
  static const std::shared_ptr<const Ts>& empty_state();
};

// Where the previous string of a line ended.
struct Pen {
  Point direction;
  double across = 0;
  double end = 0;
  double size = 0;
  bool vertical = false;

  bool continues(const Shown& shown, double factor) const;
};

// A `Do` met by the interpreter, with the state in force.
struct CallRecord {
  std::size_t op = 0;
  std::string name;
  Ts state;
};

struct FontEntry {
  std::shared_ptr<const Metrics> metrics;
  std::optional<std::string> fallback;
  std::optional<double> vertical;
  std::shared_ptr<const std::string> encoding_error;
};
// Keyed by font resource name; valid for one resources dictionary. interpret
// records there the fonts the unit's Tf operators selected (the interpreter
// loads them itself).
using FontCache = std::unordered_map<std::string, FontEntry>;

std::expected<std::vector<Shown>, EditError> interpret(const quarn_cos::document::Document& document,
                                                       const std::vector<Op>& ops,
                                                       const quarn_cos::object::Dict& resources, FontCache& fonts,
                                                       Carry& carry, std::vector<CallRecord>* calls,
                                                       const quarn_cos::object::Dict* properties);

// The typical letter-spacing among the gaps (reordered in place): the gap at
// one third of the sorted order, when it is positive, finite and within the
// limit; otherwise 0. Fewer than three gaps give 0.
double typical_tracking(std::vector<double>& gaps, double limit);

std::optional<std::pair<std::vector<double>, double>> dash_pattern(const quarn_cos::document::Document& document,
                                                                  const quarn_cos::object::Object* array,
                                                                  const quarn_cos::object::Object* phase);

// A number written into an operator: an integer when it has no fraction and
// is below 1e15 in magnitude, else a real rounded to four decimals.
quarn_cos::object::Object number(double value);

// Right-to-left letters (digits excluded) as the readers of page text count them.
bool is_rtl_letter(char32_t c);
bool is_white(char32_t c);
// The character new paragraph text is shown with: a white space other than
// a line break or the ideographic space (which keeps its own width) becomes
// a plain space, since a font often has no glyph for a tab or a no-break
// space while every font can show, or stand in for, a space.
char32_t plain_space(char32_t c);
bool is_blank(std::string_view text);

}  // namespace quarn_edit::text::interp
