/*
 * Settles how a paragraph will be rewritten and the measures its new lines are set with.
 * choose_rewrite_path picks between the plain and the styled rewrite and tells upright text from
 * turned text. The width and lead functions then work from the original lines, the crop box and
 * the new size, while drawn_movement and emit_text_matrix carry page positions into the space the
 * text is written in. The functions keep no state between calls. Matrices act on row vectors, so a
 * point's new x is x*a + y*c + e.
 */
#include "quarn_edit/text/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/operators.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::rewrite {

using quarn_content::Matrix;

namespace {

constexpr char kHebrewStyled[] =
    "formatting part of right-to-left (Hebrew) text, or choosing a document font for it, isn't supported yet";
constexpr char kTurnedStyled[] =
    "formatting part of turned text, or choosing a document font for it, isn't supported yet";
constexpr char kWidthNotNumber[] = "the paragraph's width must be a number";
constexpr char kCannotMove[] = "the paragraph is drawn in a space it can't be moved in";
constexpr char kSingular[] = "the paragraph has a singular transform";
constexpr char kClippingText[] =
    "text used as a clipping path cannot be edited: its glyphs mask the artwork behind them";

// The larger of two numbers, the other one when either is NaN.
double max_of(double a, double b) {
  return std::fmax(a, b);
}

// Covers the Hebrew block and the Hebrew presentation forms.
bool is_hebrew(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F);
}

// Characters whose text needs shaping, joining controls or direction
// controls that a single-font rewrite can't write faithfully.
bool is_complex(char32_t c) {
  // In order: combining marks, the scripts from Hebrew through Arabic and the Indic ones to
  // Tibetan, Khmer, the zero-width joiners and direction marks, the direction embeddings and
  // overrides, and the direction isolates.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x0FFF) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The line's baseline direction: the text matrix's x axis carried through
// the linear part of the line's transformation.
std::pair<double, double> baseline(const TextLine& line) {
  // Only the direction matters here, so the translations are left out. A text matrix with a = 0
  // and b = 1 under a transformation that doubles both axes gives (0, 2), a baseline running
  // straight up.
  const Matrix& t = line.text_matrix;
  const Matrix& c = line.ctm;
  return {t.a * c.a + t.b * c.c, t.a * c.b + t.b * c.d};
}

std::pair<double, double> baseline_unit(const TextLine& line) {
  const auto [x, y] = baseline(line);
  const double length = std::hypot(x, y);
  // A baseline with no usable length counts as horizontal, so callers get a unit vector in every
  // case. is_turned treats the same lines as not turned, and the two must agree.
  if (!std::isfinite(length) || !(length > 1e-9)) return {1, 0};
  return {x / length, y / length};
}

bool is_turned(const TextLine& line) {
  const auto [x, y] = baseline(line);
  const double length = std::hypot(x, y);
  if (!std::isfinite(length) || !(length > 1e-9)) return false;
  // The tolerance is about 0.06 degrees. The test on x is needed for upside-down text, whose
  // direction (-1, 0) has no y part to give it away.
  return std::fabs(x / length - 1) >= 0.001 || std::fabs(y / length) >= 0.001;
}

// Whether the page's fonts hold a whole embedded face added for editing
// (resources named TQFull...): text in such a paragraph goes the mixed way.
bool has_full_font(const quarn_cos::object::Dict& fonts) {
  for (const auto& [key, value] : fonts)
    if (key.size() > 5 && key.starts_with("TQFull")) return true;
  return false;
}

// Whether the first line's own embedded program can show the characters of
// the text that its encoding can't: the mixed-style rewrite can then keep
// the face and embed it whole.
bool program_covers_unencoded(const quarn_cos::document::Document& document,
                              const quarn_cos::object::Dict& fonts, const TextLine& first,
                              std::string_view text) {
  const quarn_cos::object::Object* entry = fonts.get(first.font_resource);
  if (entry == nullptr) return false;
  const auto dict = document.dict(*entry);
  if (!dict) return false;
  const auto metrics = quarn_fonts::pdf::Metrics::from_dict(document, *dict);
  // Gathers the characters the encoding can't write, and the program must cover them all. White
  // space is left out. When nothing is missing the answer is false, because the font already
  // serves as it is and there is no reason to embed it whole.
  std::string missing;
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text)) {
    if (interp::is_white(c)) continue;
    std::string one;
    quarn_fonts::pdf::append_utf8(one, c);
    if (!fallback::source_encodes(metrics, one)) missing += one;
  }
  if (missing.empty()) return false;
  const auto program = fallback::source_program(document, fonts, first.font_resource);
  return program && quarn_fonts::embedding::covers(*program, missing);
}

// Refuses only when an operator to be dropped belongs to a clipping line; clipping text that stays
// in place does no harm. It is a template so that both public overloads, one for each kind of set,
// share the same rule.
template <class Set>
std::expected<void, EditError> refuse_clipping(const std::vector<TextLine>& lines, const Set& drop) {
  if (drop.empty()) return {};
  for (const auto& line : lines) {
    if (!line.clip) continue;
    for (std::size_t op : line.ops)
      if (drop.contains(op)) return std::unexpected(EditError(kClippingText));
  }
  return {};
}

}  // namespace

// Refuses a chosen range style or document font on Hebrew or turned text, and otherwise reports
// whether the paragraph is upright and whether it takes the styled rewrite. The lines are the
// paragraph's own, and first is the one the others are compared with.
std::expected<RewritePath, EditError> choose_rewrite_path(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts,
    const blocks::TextBlock& block, const std::vector<const TextLine*>& lines, const TextLine& first,
    std::optional<std::string_view> new_text, const blocks::BlockStyle& style) {
  const bool full = has_full_font(fonts);
  const bool chosen = !style.ranges.empty() || style.font_resource.has_value();

  // Without new text the paragraph's present text is scanned, so a change of style alone is also
  // refused on Hebrew.
  const std::u32string scanned = quarn_fonts::pdf::decode_utf8(new_text ? *new_text : block.editor_text);
  bool hebrew = false;
  if (std::any_of(scanned.begin(), scanned.end(), is_hebrew)) {
    if (chosen) return std::unexpected(EditError(kHebrewStyled));
    hebrew = true;
  }

  // One turned line is enough to make the whole paragraph count as turned.
  bool upright = true;
  for (const TextLine* line : lines) {
    if (!is_turned(*line)) continue;
    if (chosen) return std::unexpected(EditError(kTurnedStyled));
    upright = false;
    break;
  }

  const bool visual =
      std::any_of(lines.begin(), lines.end(), [](const TextLine* l) { return l->legacy_indic; });

  // Line breaks, complex characters or a built-in face matching the paragraph's font send new text
  // the mixed way. When only the style changes, a whole embedded font on the page is the one thing
  // that does so here.
  bool complex = full;
  if (new_text) {
    const std::u32string chars = quarn_fonts::pdf::decode_utf8(*new_text);
    if (std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c == '\n' || c == '\r'; }))
      complex = true;
    else if (std::any_of(chars.begin(), chars.end(), is_complex))
      complex = true;
    else
      complex = full || !quarn_fonts::embedding::matching_faces(block.font).empty();
  }

  bool mixed =
      std::any_of(block.rows.begin(), block.rows.end(), [](const auto& row) { return row.size() > 1; });
  for (const TextLine* line : lines) {
    if (mixed) break;
    mixed =
        line->font_resource != first.font_resource || line->size != first.size || line->color != first.color;
  }
  // The font program is looked at last, and only for a uniform paragraph with new text, since the
  // simpler signs have already decided the other cases.
  if (complex)
    mixed = true;
  else if (!mixed && new_text)
    mixed = program_covers_unencoded(document, fonts, first, *new_text);

  RewritePath path;
  path.upright = upright;
  // The order of the cases matters. With ranges, Hebrew and turned text were refused above, so
  // only legacy Indic lines can still prevent the styled way. A document font forces it, and a
  // paragraph that is merely mixed takes it only if no other font or boldness was asked for.
  if (!style.ranges.empty())
    path.styled = upright && !hebrew && !visual;
  else if (!upright || hebrew || visual)
    path.styled = false;
  else if (style.font_resource)
    path.styled = true;
  else
    path.styled = mixed && !style.font && !style.bold;
  return path;
}

// The width is in page units and is at least one em, the size times the scale, so that a line has
// room for a character. A requested width is clamped between the em and kWidthLimit: with an em of
// 12, a request for 5 gives 12. Infinity and NaN are refused, not clamped.
std::expected<double, EditError> ParaGeometry::width(bool requested, double requested_width) const {
  const double em = size * scale;
  double w = 0;
  if (requested) {
    if (!std::isfinite(requested_width)) return std::unexpected(EditError(kWidthNotNumber));
    const double low = em > kWidthLimit ? kWidthLimit : em;
    w = requested_width;
    if (w > kWidthLimit) w = kWidthLimit;
    if (w < low) w = low;
  } else if (upright) {
    w = max_of(bounds.x1 - bounds.x0, em);
    // A right-aligned line may grow leftwards, a left-aligned one that is
    // not centred rightwards, each up to the margin inside the crop box.
    if (keep_width)
      w = max_of(w, bounds.x1 + indent - (crop.x0 + kPageMargin));
    else if (single_line && !centred)
      w = max_of(w, (crop.x1 - kPageMargin) - (bounds.x0 + indent));
  } else {
    w = max_of(reach.x1 - reach.x0, em);
  }
  if (!std::isfinite(w)) return std::unexpected(EditError(kWidthNotNumber));
  return w;
}

// Widens a turned paragraph to its longest line, as far as the page has room along the baseline,
// but does not go below the given width unless kWidthLimit does. With a width of 100 and room for
// 300, a longest line of 250 gives 250 and one of 400 gives 300; with room for only 60 the result
// stays 100.
double turned_line_width(const TextLine& first, const quarn_geom::Rect& crop, double dx, double dy,
                         double width, std::string_view text, const Advance& advance) {
  const auto [c, s] = baseline_unit(first);
  const double ox = first.start.x + dx;
  const double oy = first.start.y + dy;
  // How far the baseline may run from the origin before it leaves the crop
  // box less the margin, along each axis it moves on.
  auto room = [](double direction, double origin, double low, double high) {
    // Dividing by the direction turns room along an axis into length along the baseline: at a
    // direction of 0.5, 100 units of room allow 200. An axis the baseline hardly moves on sets no
    // limit, and infinity lets the other axis decide.
    if (direction > 1e-6) return (high - kPageMargin - origin) / direction;
    if (direction < -1e-6) return (low + kPageMargin - origin) / direction;
    return std::numeric_limits<double>::infinity();
  };
  const double space = std::fmin(room(c, ox, crop.x0, crop.x1), room(s, oy, crop.y0, crop.y1));
  double widest = width;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string_view::npos) to = text.size();
    widest = max_of(widest, advance.of(text.substr(from, to - from)));
    from = to + 1;
  }
  return std::fmin(widest, std::fmin(max_of(width, space), kWidthLimit));
}

// Takes the first rule that gives an answer: the requested spacing, held between 0.5 and 5 times
// the size, then the measured distance between the first two rows, then the leading passed in, and
// last 1.2 times the size.
double line_lead(const std::vector<std::vector<std::size_t>>& rows, const std::vector<TextLine>& lines,
                 std::optional<double> line_spacing, const LeadMeasures& measures) {
  if (line_spacing) return measures.size * std::fmin(std::fmax(*line_spacing, 0.5), 5.0);
  if (rows.size() >= 2 && !rows[0].empty() && !rows[1].empty() && rows[0][0] < lines.size() &&
      rows[1][0] < lines.size()) {
    // Distance across the baseline between the first lines of the first two
    // rows, in page units, turned into text space at the new size.
    auto across = [](const TextLine& line) {
      // This is the line's position perpendicular to its baseline, which for upright text is just
      // y. Rows at 700 and 686 are 14 apart; with a scale of 1, a source size of 10 and a new size
      // of 12 the lead becomes 16.8.
      const auto [c, s] = baseline_unit(line);
      return line.start.y * c - line.start.x * s;
    };
    const double lead = (across(lines[rows[0][0]]) - across(lines[rows[1][0]])) / measures.scale *
                        measures.size / measures.source_size;
    // A degenerate measure (a zero source size or scale) says nothing about
    // the rows' distance; the rules below still give a usable one.
    if (std::isfinite(lead)) return lead;
  }
  if (measures.leading > 0) return measures.leading;
  return measures.size * 1.2;
}

// Finds the shift in the space of ctm that moves the drawing by (dx, dy) on the page. A shift has
// no origin, so the translation is dropped. Under a doubling matrix a dx of 10 becomes 5, and
// under a flipped y axis a dy of 10 becomes -10. nullopt means there is nothing to move.
std::expected<std::optional<std::pair<double, double>>, EditError> drawn_movement(const Matrix& ctm,
                                                                                  double dx, double dy) {
  if (dx == 0 && dy == 0) return std::nullopt;
  const Matrix linear{ctm.a, ctm.b, ctm.c, ctm.d, 0, 0};
  // The inverse serves only as the test for a singular matrix, which must come before the
  // divisions by the determinant below.
  if (!linear.invert()) return std::unexpected(EditError(kCannotMove));
  const double det = ctm.a * ctm.d - ctm.b * ctm.c;
  return std::pair{(dx * ctm.d - dy * ctm.c) / det, (-dx * ctm.b + dy * ctm.a) / det};
}

// Gives the text matrix that puts the first line in its old place when it is written under the
// anchor's transformation: the result followed by anchor.ctm equals the line's own text matrix
// followed by its own ctm. If the line's ctm doubles and the anchor's is the identity, a text
// matrix scale of 12 becomes 24.
std::expected<Matrix, EditError> emit_text_matrix(const TextLine& first, const TextLine& anchor) {
  // Equal transformations need no inverse, so the matrix keeps its exact values and even a
  // singular ctm is accepted.
  if (first.ctm == anchor.ctm) return first.text_matrix;
  const auto inverse = anchor.ctm.invert();
  if (!inverse) return std::unexpected(EditError(kSingular));
  const Matrix m = first.text_matrix.then(first.ctm).then(*inverse);
  // A nearly singular anchor can still have an inverse whose products overflow, so each entry is
  // checked before the matrix is used.
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return std::unexpected(EditError(kSingular));
  return m;
}

std::expected<void, EditError> refuse_clipping_text(const std::vector<TextLine>& lines,
                                                    const std::unordered_set<std::size_t>& drop) {
  return refuse_clipping(lines, drop);
}

std::expected<void, EditError> refuse_clipping_text(const std::vector<TextLine>& lines,
                                                    const std::set<std::size_t>& drop) {
  return refuse_clipping(lines, drop);
}

}  // namespace quarn_edit::text::rewrite
