// The mixed-style paragraph rewrite. It cuts the new text into pieces of
// one look each, gives every restyled piece a line of its own (a copy of its
// source line with the requested look), lets character preparation pick a
// font per character, wraps, and writes the rows run by run at the anchor
// line, each run in its own saved state with its own text object. Rows whose
// text did not change keep their operators; the new rows carry row-break
// markers and the paragraph a /P marker so that the reader finds it again.
// The document is the caller's working copy: fonts added before a later
// refusal are discarded with it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/operators.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/regions/markers.hpp"
#include "quarn_edit/text/regions/prepare.hpp"
#include "quarn_edit/text/regions/rows.hpp"
#include "quarn_edit/text/regions/shaped.hpp"
#include "quarn_edit/text/regions/styled.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/standard_font.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::regions::styled {

using interp::number;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

namespace {

constexpr char kNoSourceRuns[] = "the paragraph has no source runs";
constexpr char kTextTooLarge[] = "the replacement text is too large";
constexpr char kTextNotUtf8[] = "the replacement text is not valid UTF-8";
constexpr char kUneditableSpace[] = "the paragraph is drawn in a space it cannot be edited in";
constexpr char kFontMissing[] = "the paragraph font is missing";
constexpr char kSingularTransform[] = "the paragraph has a singular transform";
constexpr char kShapedFontMissing[] = "shaped font is missing";
constexpr char kShapedNoSize[] = "the shaped text has no size";
constexpr char kShapedGlyphLimit[] = "shaped glyph limit";

// Glyphs in one Type 3 fallback font made for this rewrite.
constexpr std::size_t kFallbackGlyphsPerFont = 240;
// Glyphs one shaped run may hold: codes are two bytes and 0 is never used.
constexpr std::size_t kMaxShapedGlyphs = 65535;
// A TJ array is written out once it holds this many elements, so no array
// grows without bound.
constexpr std::size_t kTjFlush = 4096;
// The prefix of the resource names of standard faces chosen for ranges.
constexpr std::string_view kRangePrefix = "TQRange";

Op op(std::string_view name, std::vector<Object> operands = {}) {
  return Op::make(name, std::move(operands));
}

std::vector<Object> operands_of(const Matrix& m) {
  return {number(m.a), number(m.b), number(m.c), number(m.d), number(m.e), number(m.f)};
}

Op colour_op(std::string_view name, const std::array<double, 3>& c) {
  return op(name, {number(c[0]), number(c[1]), number(c[2])});
}

Matrix linear_part(const Matrix& m) {
  return Matrix{m.a, m.b, m.c, m.d, 0, 0};
}

// The standard font of a face choice; families past the serif one are
// monospaced.
std::string_view standard_name(const blocks::Face& face) {
  const auto v = static_cast<std::uint8_t>(face.family);
  const auto family = v == 0   ? added::types::Family::Helvetica
                      : v == 1 ? added::types::Family::Times
                               : added::types::Family::Courier;
  return added::types::base_font(family, face.bold, face.italic);
}


// A copy of `source` in the look the range style (or the paragraph's face
// or weight) asks for.
TextLine restyled(const TextLine& source, const blocks::RangeStyle* range, const blocks::BlockStyle& style) {
  TextLine line = source;
  std::optional<blocks::Face> face = range && range->font ? range->font : style.font;
  if (!face && style.bold) {
    const auto family = fallback::source_family(line.font);
    face = blocks::Face{*style.bold, static_cast<blocks::Family>(static_cast<std::uint8_t>(family)),
                        line.italic};
  }
  if (face) {
    const std::string_view name = standard_name(*face);
    line.font_resource = rewrite::private_font_name(kRangePrefix, name);
    line.font = std::string(name);
    line.bold = face->bold;
    line.italic = face->italic;
  }
  if (!range) return line;
  if (range->font_resource) line.font_resource = *range->font_resource;
  if (range->size) line.size = *range->size;
  if (range->color) {
    line.state.fill = {colour_op("rg", *range->color)};
    line.color = *range->color;
  }
  if (range->char_spacing) line.state.char_spacing = *range->char_spacing / std::max(line.y_scale, 1e-6);
  if (range->scale) line.state.horizontal_scaling = std::clamp(*range->scale / 100.0, 0.1, 10.0);
  return line;
}

struct Cut {
  std::vector<Piece> pieces;
  std::vector<TextLine> extended;
  SlotRanges ranges;
  std::unordered_map<std::size_t, bool> underlines;
};

// The pieces of the new text, each in the look of one slot, and the
// extended lines their slots point into.
Cut cut_pieces(const blocks::TextBlock& block, const std::vector<TextLine>& lines, std::string_view text,
               const std::vector<blocks::RangeStyle>& ranges, const blocks::BlockStyle& style) {
  Cut cut;
  cut.extended = lines;
  const TextLine& first = lines[block.lines.front()];
  const bool paragraph_face = style.font.has_value() || style.bold.has_value();
  for (const blocks::SourceSpan& span : block.edited_spans(text)) {
    std::vector<std::size_t> points{span.start, span.end};
    for (const auto& r : ranges) {
      if (r.range.first >= span.start && r.range.first < span.end) points.push_back(r.range.first);
      if (r.range.second >= span.start && r.range.second < span.end) points.push_back(r.range.second);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const std::size_t start = points[i], end = points[i + 1];
      const blocks::RangeStyle* range = nullptr;
      for (const auto& r : ranges)
        if (r.range.first <= start && start < r.range.second) {
          range = &r;
          break;
        }
      if (!range && !paragraph_face) {
        cut.pieces.push_back({start, end, span.line});
        continue;
      }
      const TextLine& source = span.line < lines.size() ? lines[span.line] : first;
      const std::size_t slot = cut.extended.size();
      cut.extended.push_back(restyled(source, range, style));
      if (range) {
        cut.ranges.emplace(slot, *range);
        if (range->underline) cut.underlines.emplace(slot, *range->underline);
      }
      cut.pieces.push_back({start, end, slot});
    }
  }
  return cut;
}

// The baseline distance of the source rows: the last neighbouring pair of
// rows whose first lines stand on different baselines.
double source_pitch(const blocks::TextBlock& block, const std::vector<TextLine>& lines,
                    const TextLine& first) {
  auto first_line = [&](std::size_t r) -> const TextLine* {
    const auto& row = block.rows[r];
    return row.empty() || row.front() >= lines.size() ? nullptr : &lines[row.front()];
  };
  for (std::size_t r = block.rows.size(); r-- > 1;) {
    const TextLine* a = first_line(r - 1);
    const TextLine* b = first_line(r);
    if (a && b && a->start.y != b->start.y) return std::fabs(a->start.y - b->start.y);
  }
  return 1.5 * first.size;
}

// What writing the runs of the rows needs; everything is borrowed.
struct RunWriter {
  Document& document;
  const Dict& fonts;
  const FontMetrics& metrics;
  const StyledMeasure& measure;
  const blocks::BlockStyle& style;
  const SlotRanges& ranges;
  const std::unordered_map<std::size_t, bool>& underlines;
  const Calibration& calibration;
  const ShapedRows& shaped;
  const ShapedResources& resources;
  // The anchor line's CTM, its inverse and the inverse of its linear part.
  const Matrix& ctm;
  const Matrix& inverse;
  const Matrix& linear_inverse;
  // The paint state the run's paint operators start from.
  const interp::TextState& current;

  const blocks::RangeStyle* range_of(std::size_t slot) const {
    auto it = ranges.find(slot);
    return it == ranges.end() ? nullptr : &it->second;
  }

  // Writes one run starting at (x, y) in user space (before the paragraph
  // move), each of its spaces `extra_space` points wider (a justified row);
  // gives its width.
  std::expected<double, EditError> run(std::vector<Op>& out, std::size_t row, std::size_t start,
                                       std::span<const PreparedChar> chars, double x, double y,
                                       double extra_space) const;

  std::expected<double, EditError> shaped_run(std::vector<Op>& out, interp::TextState ts,
                                              const ShapedSource& source, const RunKey& key,
                                              const std::string& text, const Matrix& matrix,
                                              const TextLine& line) const;

  void underline(std::vector<Op>& out, std::size_t slot, const TextLine& line, double size, double x,
                 double y, double width) const;
};

std::expected<double, EditError> RunWriter::run(std::vector<Op>& out, std::size_t row, std::size_t start,
                                                std::span<const PreparedChar> chars, double x, double y,
                                                double extra_space) const {
  const std::string text = chars_text(chars);
  const std::size_t slot = chars.front().slot;
  const std::string& font = chars.front().font;
  auto found = metrics.find(font);
  if (found == metrics.end()) return std::unexpected(EditError(kFontMissing));
  const RunKey key{row, start};
  auto shaping = shaped.shaped.find(key);
  const bool is_shaped = shaping != shaped.shaped.end();

  const TextLine& line = measure.slot_line(slot);
  const SlotLook look = measure.look(slot);
  const blocks::RangeStyle* range = range_of(slot);
  interp::TextState ts = line.state;
  ts.font = font;
  ts.size = look.text_size;
  ts.char_spacing = look.char_spacing;
  ts.horizontal_scaling = look.horizontal_scale;
  if (!is_shaped)
    if (auto f = calibration.find(slot); f != calibration.end()) ts.horizontal_scaling *= f->second;
  if (const auto& colour = range && range->color ? range->color : style.color)
    ts.fill = {colour_op("rg", *colour)};

  // The slot line's own orientation and scale, with its start moved to
  // (x, y), read in the anchor's space.
  Matrix matrix = line.text_matrix.then(line.ctm).then(inverse);
  const auto shift = linear_inverse.apply(x - line.start.x, y - line.start.y);
  matrix.e += shift[0];
  matrix.f += shift[1];

  double width = 0;
  if (auto w = shaped.widths.find(key); w != shaped.widths.end()) width = w->second;
  // A justified row widens its gaps through word spacing, which the
  // showing below applies to every space of the run.
  if (!is_shaped && extra_space != 0) {
    const double unit = ts.horizontal_scaling * look.device_factor;
    const double spaces = static_cast<double>(std::count(text.begin(), text.end(), ' '));
    if (spaces > 0 && std::isfinite(extra_space / unit)) {
      ts.word_spacing += extra_space / unit;
      width += spaces * extra_space;
    }
  }
  out.push_back(op("q"));
  for (Op& o : ts.paint_ops(current, ctm)) out.push_back(std::move(o));
  if (is_shaped) {
    auto w = shaped_run(out, ts, shaping->second, key, text, matrix, line);
    if (!w) return std::unexpected(w.error());
    width = *w;
  } else {
    out.push_back(op("BT"));
    for (Op& o : ts.ops()) out.push_back(std::move(o));
    out.push_back(op("Tm", operands_of(matrix)));
    const double space = measure.spaces.peek(font, found->second);
    auto shows = fallback::source_show(found->second, text, ts.size, space, ts.char_spacing, ts.word_spacing);
    if (!shows) return std::unexpected(shows.error());
    for (Op& o : *shows) out.push_back(std::move(o));
    out.push_back(op("ET"));
  }
  auto chosen = underlines.find(slot);
  const bool underlined = chosen != underlines.end() ? chosen->second : style.underline.value_or(false);
  if (underlined) underline(out, slot, line, look.text_size, x, y, width);
  out.push_back(op("Q"));
  return width;
}

std::expected<double, EditError> RunWriter::shaped_run(std::vector<Op>& out, interp::TextState ts,
                                                       const ShapedSource& source, const RunKey& key,
                                                       const std::string& text, const Matrix& matrix,
                                                       const TextLine& line) const {
  auto name = resources.find(key);
  if (name == resources.end()) return std::unexpected(EditError(kShapedFontMissing));
  Dict actual;
  actual.set("ActualText", Object(PdfString::text(text)));
  out.push_back(op("BDC", {Object::name("Span"), Object(std::move(actual))}));
  ts.font = name->second;
  const double size = ts.size;
  const double g = 1000.0 / size;
  if (!std::isfinite(g)) return std::unexpected(EditError(kShapedNoSize));
  const auto embedded = rewrite::font_metrics(document, fonts, name->second);
  if (!embedded) return std::unexpected(EditError(kShapedFontMissing));

  // The run's spacing is carried by the glyph positions, so the text
  // state shows the glyphs without it.
  const double char_spacing = ts.char_spacing;
  const double word_spacing = ts.word_spacing;
  ts.char_spacing = 0;
  ts.word_spacing = 0;
  out.push_back(op("BT"));
  for (Op& o : ts.ops()) out.push_back(std::move(o));
  out.push_back(op("Tm", operands_of(matrix)));

  const double base_rise = ts.rise;
  double rise = base_rise;
  double spacing = 0;
  double pen = 0;
  std::size_t code = 1;
  Array pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.push_back(op("TJ", {Object(std::move(pending))}));
    pending = Array{};
  };
  for (const auto& glyph : source.shaped.glyphs) {
    const double glyph_rise = glyph.y * size + base_rise;
    if (std::fabs(glyph_rise - rise) > 1e-9) {
      flush();
      out.push_back(op("Ts", {number(glyph_rise)}));
      rise = glyph_rise;
    } else if (pending.size() >= kTjFlush) {
      flush();
    }
    const double target = (glyph.x * size + spacing) * g;
    if (std::fabs(target - pen) > 1e-6) pending.push_back(number(pen - target));
    if (code > kMaxShapedGlyphs) return std::unexpected(EditError(kShapedGlyphLimit));
    const std::string bytes{static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
    pending.push_back(Object::string(bytes, true));
    pen = target + embedded->width(static_cast<std::uint32_t>(code)) * 1000.0;
    const auto chars = quarn_platform::utf8::decode_lossy(glyph.text);
    const auto spaces = static_cast<double>(std::count(glyph.text.begin(), glyph.text.end(), ' '));
    spacing += static_cast<double>(chars.size()) * char_spacing + spaces * word_spacing;
    ++code;
  }
  flush();
  if (std::fabs(rise - base_rise) > 1e-9) out.push_back(op("Ts", {number(base_rise)}));
  out.push_back(op("ET"));
  out.push_back(op("EMC"));
  return (spacing + size * source.shaped.advance) * ts.horizontal_scaling * line.y_scale;
}

void RunWriter::underline(std::vector<Op>& out, std::size_t slot, const TextLine& line, double size, double x,
                          double y, double width) const {
  const blocks::RangeStyle* range = range_of(slot);
  const std::array<double, 3> colour =
      range && range->color ? *range->color : style.color.value_or(line.color);
  out.push_back(colour_op("RG", colour));
  const double z = size * line.y_scale;
  out.push_back(op("w", {number(0.06 * z / std::max(std::hypot(ctm.c, ctm.d), 1e-6))}));
  const double baseline = y - 0.12 * z - ctm.f;
  const auto from = linear_inverse.apply(x - ctm.e, baseline);
  const auto to = linear_inverse.apply(x + width - ctm.e, baseline);
  out.push_back(op("m", {number(from[0]), number(from[1])}));
  out.push_back(op("l", {number(to[0]), number(to[1])}));
  out.push_back(op("S"));
}

bool has_alignment(std::uint8_t code) {
  return code != blocks::kNoAlign;
}

// Where row `r` starts: at the source row's left edge, unless an alignment
// or a requested width lays it out in the paragraph's width; then moved by
// its alignment (a centred source paragraph stays centred).
// The left and right edges of source row `r`; the paragraph's own for a
// row past the source rows.
std::pair<double, double> source_row(const blocks::TextBlock& block, const std::vector<TextLine>& lines,
                                     std::size_t r) {
  double sx0 = block.rect[0], sx1 = block.rect[2];
  if (r < block.rows.size()) {
    bool any = false;
    for (std::size_t i : block.rows[r]) {
      if (i >= lines.size()) continue;
      sx0 = any ? std::min(sx0, lines[i].rect[0]) : lines[i].rect[0];
      sx1 = any ? std::max(sx1, lines[i].rect[2]) : lines[i].rect[2];
      any = true;
    }
  }
  return {sx0, sx1};
}

// A source row set justified differs from its width with the font's own
// spaces by more than this share.
constexpr double kSpacingTolerance = 0.002;
// How far a justified row may tighten each gap between its words when new
// text is wrapped into it, and how far it may widen one, in spaces.
constexpr double kMostShrink = 0.5;
// A calibration factor within this share of 1 is taken as 1.
constexpr double kUnseenCalibration = 0.005;
constexpr double kMostStretch = 3.0;

// Which source rows are set justified: every row but the paragraph's last
// that reaches the paragraph's right edge with gaps between its words that
// are not the font's own (its drawn width differs from its width with
// natural spaces). Such a row keeps its justification when it is written
// again, and its look owes nothing to calibration: its glyphs have their
// widths, only its gaps were stretched or tightened.
std::vector<bool> justified_rows(const blocks::TextBlock& block, const std::vector<TextLine>& lines,
                                 const Calibration& calibration) {
  std::vector<bool> out(block.rows.size(), false);
  for (std::size_t r = 0; r + 1 < block.rows.size(); ++r) {
    bool spaced = false, adjusted = false, any = false;
    double size = 0;
    for (std::size_t i : block.rows[r]) {
      if (i >= lines.size()) continue;
      any = true;
      const TextLine& l = lines[i];
      size = std::max(size, l.size);
      const auto from = l.text.find_first_not_of(' ');
      const auto to = l.text.find_last_not_of(' ');
      if (from != std::string::npos && l.text.find(' ', from) < to) spaced = true;
      if (auto f = calibration.find(i); f != calibration.end() && std::fabs(f->second - 1) > kSpacingTolerance)
        adjusted = true;
    }
    const double right = source_row(block, lines, r).second;
    out[r] = any && spaced && adjusted && block.rect[2] - right <= std::max(0.5, 0.1 * size);
  }
  return out;
}

// The width of a space in the look of source row `r`'s first line; 0 when
// the row has no line.
double row_space(const StyledMeasure& measure, const blocks::TextBlock& block, const std::vector<TextLine>& lines,
                 std::size_t r) {
  if (r >= block.rows.size()) return 0;
  for (std::size_t i : block.rows[r])
    if (i < lines.size()) return measure.advance(PreparedChar{i, U' ', lines[i].font_resource});
  return 0;
}

// Word spacing reaches the font's spaces: it has no space of its own (the
// showing then writes each gap itself) or shows one as the single byte 32.
bool spacing_reaches_spaces(const quarn_fonts::pdf::Metrics& metrics) {
  const auto space = metrics.encode(" ");
  if (!space) return true;
  const auto codes = metrics.codes(*space);
  return codes.size() == 1 && codes[0].first == 32 && codes[0].second == 1;
}

// The points each space of row `r` widens by (negative: tightens) so that
// the row ends at `right`, starting at `x`; 0 when the row cannot be
// justified that way (no gap, shaped text, a font whose spaces word spacing
// misses, or gaps that would change by more than the limits allow).
double justified_extra(const StyledMeasure& measure, const FontMetrics& metrics, const ShapedRows& shaped,
                       std::span<const PreparedChar> row, std::size_t r, double x, double right, double space) {
  std::size_t end = row.size();
  while (end > 0 && interp::is_white(row[end - 1].ch)) --end;
  const auto kept = row.first(end);
  const auto gaps = static_cast<double>(
      std::count_if(kept.begin(), kept.end(), [](const PreparedChar& c) { return c.ch == U' '; }));
  if (gaps == 0 || !(space > 0)) return 0;
  for (const auto& [key, run] : shaped.shaped)
    if (key.first == r) return 0;
  for (const PreparedChar& c : kept) {
    auto m = metrics.find(c.font);
    if (m == metrics.end() || !spacing_reaches_spaces(m->second)) return 0;
  }
  auto width = measure.row(kept);
  if (!width) return 0;
  const double extra = (right - x - *width) / gaps;
  if (!std::isfinite(extra) || extra < -kMostShrink * space - 0.5 / gaps || extra > kMostStretch * space) return 0;
  return extra;
}

double row_start(const blocks::TextBlock& block, const std::vector<TextLine>& lines, std::size_t r,
                 std::uint8_t alignment, bool width_requested, double width, double row_width, bool centred) {
  const auto [sx0, sx1] = source_row(block, lines, r);
  const bool laid_out = has_alignment(alignment) || width_requested;
  double x = laid_out ? block.rect[0] : sx0;
  const double slack = (laid_out ? width : sx1 - sx0) - row_width;
  const std::uint8_t code = has_alignment(alignment) ? alignment : centred ? 1 : 0;
  // Justification is refused before the rewrite starts.
  if (code == 2) x += slack;
  if (code == 1) x += slack * 0.5;
  // A row wider than the source row it is centred on would reach out of
  // the paragraph's room, even off the page: it stays within it.
  if (!laid_out && code == 1) {
    const double last = block.rect[0] + width - row_width;
    x = std::max(std::min(x, last), block.rect[0]);
  }
  return x;
}

}  // namespace

std::expected<std::vector<blocks::RangeStyle>, EditError> validated_ranges(
    std::string_view text, const std::vector<blocks::RangeStyle>& ranges) {
  std::vector<blocks::RangeStyle> sorted = ranges;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const blocks::RangeStyle& a, const blocks::RangeStyle& b) { return a.range.first < b.range.first; });
  auto boundary = [&](std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
  };
  const auto refused = std::unexpected(EditError(kBadRanges));
  for (const auto& r : sorted) {
    const auto [start, end] = r.range;
    if (!(start < end) || end > text.size() || !boundary(start) || !boundary(end)) return refused;
    if (r.size && !(std::isfinite(*r.size) && *r.size > 0 && *r.size <= kMaxRangeSize)) return refused;
    if (r.color)
      for (double v : *r.color)
        if (!(std::isfinite(v) && v >= 0 && v <= 1)) return refused;
    if (r.char_spacing && !std::isfinite(*r.char_spacing)) return refused;
    if (r.scale && !std::isfinite(*r.scale)) return refused;
  }
  if (sorted.size() > kMaxRanges) return refused;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].range.first < sorted[i - 1].range.second) return refused;
  return sorted;
}

std::expected<std::optional<std::string>, EditError> rewrite_styled_block(
    Document& document, std::size_t page, const blocks::TextBlock& block, const std::vector<TextLine>& lines,
    std::optional<std::string_view> new_text, const blocks::BlockStyle& style) {
  // Source runs and the text.
  if (block.lines.empty() || block.lines.front() >= lines.size())
    return std::unexpected(EditError(kNoSourceRuns));
  const TextLine& first = lines[block.lines.front()];
  // Without a text the rows stay as they are. A given text is taken as it
  // stands: its line feeds are the hard breaks, and a text whose soft row
  // breaks were joined is wrapped again to the paragraph's width.
  const std::string_view text = new_text ? *new_text : std::string_view(block.editor_text);
  if (text.size() > kMaxStyledText) return std::unexpected(EditError(kTextTooLarge));
  // Offsets of range styles, pieces and rows all count in the text's
  // characters; bytes that are no characters would shift them all.
  if (!quarn_platform::utf8::valid(text)) return std::unexpected(EditError(kTextNotUtf8));
  if (text == block.editor_text && style == blocks::BlockStyle{}) return std::optional<std::string>{};

  auto ranges = validated_ranges(text, style.ranges);
  if (!ranges) return std::unexpected(ranges.error());

  // Pieces and the extended lines.
  Cut cut = cut_pieces(block, lines, text, *ranges, style);
  const std::vector<TextLine>& extended = cut.extended;

  // The page, its fonts and the paragraph's geometry.
  auto page_entry = lines::page_dict(document, page);
  if (!page_entry) return std::unexpected(page_entry.error());
  Dict resources = place::resource_dict(document, page_entry->dict, "Resources");
  PageFonts page_fonts = page_font_metrics(document, resources, block.lines, extended);
  Dict& fonts = page_fonts.fonts;
  FontMetrics& metrics = page_fonts.metrics;
  auto geometry = paragraph_geometry(document, *page_entry, block, style);
  if (!geometry) return std::unexpected(geometry.error());

  // A font for every character.
  CharacterPreparation preparation{cut.pieces, document,   first, extended, text,
                                   style,      cut.ranges, fonts, metrics,  kFallbackGlyphsPerFont};
  auto prepared = preparation.prepare();
  if (!prepared) return std::unexpected(prepared.error());
  const std::vector<PreparedChar>& chars = prepared->chars;

  // Calibration and rows.
  SpaceCache spaces(document, fonts);
  Calibration calibration =
      calibration_factors(extended, metrics, style.font_resource.has_value(), cut.ranges, spaces);
  // Justified rows keep their justification only while the paragraph keeps
  // its own layout; an alignment or width of its own lays it out anew.
  const bool own_layout = !has_alignment(style.align) && !style.width;
  std::vector<bool> justified = own_layout ? justified_rows(block, lines, calibration) : std::vector<bool>{};
  for (std::size_t r = 0; r < justified.size(); ++r)
    if (justified[r])
      for (std::size_t i : block.rows[r])
        if (auto f = calibration.find(i); f != calibration.end()) f->second = 1;
  // A source line's drawn width carries its kerning and the rounding of
  // its positions: a factor this close to 1 changes nothing one can see,
  // but its horizontal scale would set the row apart from the rows that
  // stay, and the paragraph would read back in pieces.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto f = calibration.find(i); f != calibration.end() && std::fabs(f->second - 1) <= kUnseenCalibration)
      f->second = 1;
  const StyledMeasure measure{document,   fonts,   extended, first,      style,
                              cut.ranges, metrics, spaces,   calibration};
  std::vector<double> space_of(justified.size(), 0.0);
  std::vector<double> shrink(justified.size(), 0.0);
  for (std::size_t r = 0; r < justified.size(); ++r)
    if (justified[r]) {
      space_of[r] = row_space(measure, block, lines, r);
      shrink[r] = kMostShrink * space_of[r];
    }
  // A row that starts where its source row started (an indented first
  // line) has the room from there to the paragraph's right edge.
  std::vector<double> indents;
  if (!has_alignment(style.align) && !style.width) {
    indents.reserve(block.rows.size());
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      const double in = source_row(block, lines, r).first - block.rect[0];
      indents.push_back(std::isfinite(in) && in > 0 ? in : 0.0);
    }
  }
  auto wrapped = wrap_styled_rows(
      chars, geometry->width, [&](std::span<const PreparedChar> c) { return measure.row(c); }, indents, shrink);
  if (!wrapped) return std::unexpected(wrapped.error());
  const StyledRows& rows = *wrapped;
  const std::size_t row_count = rows.rows.size();

  // The page's operators.
  auto streams = lines::content_streams(document, page_entry->dict);
  if (!streams) return std::unexpected(streams.error());
  const quarn_content::Pieces joined = lines::join(*streams);
  const quarn_content::Parsed parsed = joined.parse();
  const std::vector<Op>& ops = parsed.ops;
  // Lines read from other content than this parse would be spliced blindly.
  for (std::size_t i : block.lines) {
    if (i >= lines.size()) continue;
    const TextLine& l = lines[i];
    if (l.object_op > ops.size() ||
        std::any_of(l.ops.begin(), l.ops.end(), [&](std::size_t o) { return o >= ops.size(); }))
      return std::unexpected(rewrite::content_changed());
  }

  // Rows that can keep their operators.
  std::vector<bool> untouched(row_count, false);
  blocks::BlockStyle bare = style;
  bare.ranges.clear();
  bare.aligns.clear();
  // The cover colour only paints behind text that was invisible; the editor
  // sends the paper's colour with every edit, and it changes no row's look.
  if (!block.invisible) bare.extra.reset();
  if (bare == blocks::BlockStyle{}) {
    const std::vector<bool> proposed = untouched_rows(block, text, rows.ranges);
    for (std::size_t r = 0; r < row_count && r < proposed.size(); ++r) {
      if (!proposed[r]) continue;
      const bool own_looks = std::all_of(rows.rows[r].begin(), rows.rows[r].end(),
                                         [&](const PreparedChar& c) { return c.slot < lines.size(); });
      const std::size_t segment = rows.segments[r];
      const bool own_alignment = segment < style.aligns.size() && has_alignment(style.aligns[segment]);
      untouched[r] = own_looks && !own_alignment;
    }
  }
  std::set<std::size_t> kept;
  for (std::size_t r = 0; r < row_count && r < block.rows.size(); ++r)
    if (untouched[r]) kept.insert(block.rows[r].begin(), block.rows[r].end());

  // The anchor.
  RewriteAnchor anchor = rewrite_anchor(block.lines, extended, first, ops, kept, untouched);
  std::size_t insertion = anchor.shows_before ? anchor.first_show : anchor.line.object_op;
  // The rows written anew must stand inside the paragraph's marker with the
  // rows that stay, or the paragraph reads back in pieces; where the marker
  // has to stay inside a text object that the new rows are written before,
  // the paragraph is written whole.
  if (std::any_of(untouched.begin(), untouched.end(), [](bool b) { return b; }))
    if (const ParagraphMarker marker = paragraph_marker(block.lines, extended, ops);
        marker && (insertion < marker->start || insertion >= marker->end)) {
      std::fill(untouched.begin(), untouched.end(), false);
      anchor = rewrite_anchor(block.lines, extended, first, ops, {}, untouched);
      insertion = anchor.shows_before ? anchor.first_show : anchor.line.object_op;
    }
  const interp::TextState& anchor_state = anchor.shows_before ? anchor.line.state : anchor.line.object_state;
  const Matrix& ctm = anchor.line.ctm;

  if (auto valid = validate_contextual_rows(rows.rows, untouched); !valid)
    return std::unexpected(valid.error());

  // Row widths, natural widths and shapings.
  std::vector<double> widths;
  widths.reserve(row_count);
  for (const auto& row : rows.rows) {
    auto w = measure.row(row);
    if (!w) return std::unexpected(w.error());
    widths.push_back(*w);
  }
  auto shaped = prepare_shaped_rows(document, fonts, rows.rows, untouched,
                                    [&](std::span<const PreparedChar> c) { return measure.advance(c); });
  if (!shaped) return std::unexpected(shaped.error());
  auto shaped_fonts = embed_shaped_resources(document, fonts, shaped->shaped);
  if (!shaped_fonts) return std::unexpected(shaped_fonts.error());

  // Prologue: the cover of invisible text and the paragraph move.
  std::vector<Op> out{op("q")};
  auto cover = rewrite::reveal_ops(block, lines, style, ctm);
  if (!cover) return std::unexpected(cover.error());
  for (Op& o : *cover) out.push_back(std::move(o));
  const auto linear_inverse = linear_part(ctm).invert();
  if (!linear_inverse) return std::unexpected(EditError(kUneditableSpace));
  const auto move = linear_inverse->apply(geometry->dx, geometry->dy);
  out.push_back(op("cm", {Object(1), Object(0), Object(0), Object(1), number(move[0]), number(move[1])}));
  const bool whole = std::none_of(untouched.begin(), untouched.end(), [](bool b) { return b; });
  push_whole_paragraph_marker(out, whole, "BMC");

  // Layout constants.
  const quarn_geom::Rect crop = page_entry->crop(document);
  const bool centred = grouping::is_centred(block, lines, (crop.x0 + crop.x1) * 0.5, first.size);
  const double pitch = source_pitch(block, lines, first);
  double largest = first.size;
  for (std::size_t i : block.lines)
    if (i < lines.size()) largest = std::max(largest, lines[i].size);
  for (const auto& r : *ranges)
    if (r.size) largest = std::max(largest, *r.size);
  const bool own_spacing = style.size.has_value() || style.line_spacing.has_value();
  const double factor = std::clamp(style.line_spacing.value_or(1.5), 0.5, 5.0);
  const double estimate = own_spacing ? std::max(pitch, style.size.value_or(largest) * factor) : pitch;
  place::Reach area;
  area.rect = block.rect;
  area.shift = {geometry->dx, geometry->dy};
  area.width = geometry->width;
  for (double w : widths) area.width = std::max(area.width, w);
  area.lines = row_count;
  area.pitch = std::max(estimate, 1.2 * largest);
  area.upright = true;
  const bool on_top = place::revealed_under_paint(document, page, block.invisible, area.bounds(),
                                                  std::span<const Op>(ops), insertion);

  // The rows.
  const auto inverse = ctm.invert();
  interp::TextState fresh;
  fresh.horizontal_scaling = 1.0;
  const Matrix identity;
  const RunWriter writer{document,
                         fonts,
                         metrics,
                         measure,
                         style,
                         cut.ranges,
                         cut.underlines,
                         calibration,
                         *shaped,
                         *shaped_fonts,
                         ctm,
                         inverse ? *inverse : identity,
                         *linear_inverse,
                         on_top ? fresh : anchor_state};
  double y = first.start.y;
  for (std::size_t r = 0; r < row_count; ++r) {
    const TextLine* source_first = nullptr;
    if (r < block.rows.size() && !block.rows[r].empty() && block.rows[r].front() < lines.size())
      source_first = &lines[block.rows[r].front()];
    const TextLine& look = source_first ? *source_first : first;
    if (!own_spacing && source_first) y = source_first->start.y;
    if (untouched[r]) {
      y -= pitch;
      continue;
    }
    const auto& chars_of_row = rows.rows[r];
    if (r > 0 && !chars_of_row.empty()) push_row_break_marker(out, rows.soft, rows.dropped, r);

    std::uint8_t alignment = style.align;
    const std::size_t segment = rows.segments[r];
    if (segment < style.aligns.size() && has_alignment(style.aligns[segment]))
      alignment = style.aligns[segment];
    double x =
        row_start(block, lines, r, alignment, style.width.has_value(), geometry->width, widths[r], centred);
    // A row written in place of a justified one ends where it ended, unless
    // it is the paragraph's last.
    double extra = 0;
    if (r < justified.size() && justified[r] && r + 1 < row_count && !has_alignment(alignment) && !centred)
      extra = justified_extra(measure, metrics, *shaped, chars_of_row, r, x, source_row(block, lines, r).second,
                              space_of[r]);

    for (const auto& [start, end] : styled_runs(chars_of_row)) {
      if (!inverse) return std::unexpected(EditError(kSingularTransform));
      auto w = writer.run(out, r, start,
                          std::span<const PreparedChar>(chars_of_row).subspan(start, end - start), x, y, extra);
      if (!w) return std::unexpected(w.error());
      x += *w;
    }
    y -= own_spacing ? style.size.value_or(look.size) * factor : pitch;
  }

  // Epilogue, the splice and the page changed in one step.
  push_whole_paragraph_marker(out, whole, "EMC");
  out.push_back(op("Q"));
  std::vector<Op> on_top_ops;
  if (on_top) on_top_ops = std::exchange(out, {});
  for (Op& o : anchor_state.ops()) out.push_back(std::move(o));
  if (anchor.shows_before) {
    out.insert(out.begin(), op("ET"));
    out.push_back(op("BT"));
    out.push_back(op("Tm", operands_of(anchor.line.line_matrix)));
  }
  const ParagraphMarker marker = whole ? ParagraphMarker{} : paragraph_marker(block.lines, extended, ops);
  const std::vector<std::string> contents =
      splice_with_marker(joined, ops, marker, insertion, std::move(out), anchor.removed);
  Object new_contents = lines::rewritten_contents(document, *streams, contents);
  resources.set("Font", Object(fonts));
  auto stored = document.update_dict(page_entry->id.num, page_entry->id.generation, [&](Dict& d) {
    d.set("Contents", std::move(new_contents));
    d.set("Resources", Object(resources));
  });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));
  if (!on_top_ops.empty()) {
    const std::array<double, 6> matrix{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    if (auto drawn = place::draw_on_top(document, page_entry->id, matrix, on_top_ops); !drawn)
      return std::unexpected(drawn.error());
  }
  return prepared->substitute;
}

}  // namespace quarn_edit::text::regions::styled
