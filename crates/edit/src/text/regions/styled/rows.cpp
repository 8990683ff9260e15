/*
 * Measures and wraps paragraph text whose characters may differ in font and source line. Each
 * character carries a slot, the index of the source line whose matrices and state it is measured
 * by, and a font resource name. Character widths come from font metrics in text space, are scaled
 * to user space and corrected by a per-slot calibration factor; text that needs shaping is
 * measured a whole run at a time instead. Wrapping knows nothing of fonts: it takes widths from
 * the measure function it is given. The finished rows are then split into the same runs again, to
 * store widths and shaped glyphs under row and run start.
 */
#include "quarn_edit/text/regions/rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/linebreak.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::regions::styled {

namespace {

// Style scales are percentages; what reaches the text state is a ratio
// held to 0.1..10 (a value that is no number takes the lower bound).
double scale_ratio(double percent) {
  const double r = percent / 100.0;
  if (!(r >= 0.1)) return 0.1;
  return std::min(r, 10.0);
}

double per_scale(double value, double scale) {
  // Turns a user-space length into text-space units: 12 points on a line with scale 2 become 6.
  // The floor keeps a zero or negative scale from dividing by zero or flipping the sign.
  return value / std::max(scale, 1e-6);
}

// The user-space length of the line's text-space x unit, or its scale when
// that length is unusable.
double device_factor(const TextLine& l) {
  const auto& t = l.text_matrix;
  const auto& m = l.ctm;
  // The x unit vector is carried through the text matrix and then the CTM, and its length is
  // taken, so rotation does not matter: t.a = 2 with m.b = 3 and the other terms zero gives (0,
  // 6), a factor of 6.
  const double d = std::hypot(t.a * m.a + t.b * m.c, t.a * m.b + t.b * m.d);
  return std::isfinite(d) && d > 1e-9 ? d : l.y_scale;
}

const blocks::RangeStyle* range_of(const SlotRanges& ranges, std::size_t slot) {
  auto it = ranges.find(slot);
  return it == ranges.end() ? nullptr : &it->second;
}

}  // namespace

// The resource name alone is the key: once a name is kept, later calls get the first answer
// whatever metrics they pass.
double SpaceCache::get(const std::string& resource, const quarn_fonts::pdf::Metrics& metrics) {
  if (auto it = kept_.find(resource); it != kept_.end()) return it->second;
  const double space = fallback::source_space(document_, fonts_.entries(), metrics);
  kept_.emplace(resource, space);
  return space;
}

// Gives the same answer as get but stores nothing, so a miss is computed anew on every call.
double SpaceCache::peek(const std::string& resource, const quarn_fonts::pdf::Metrics& metrics) const {
  if (auto it = kept_.find(resource); it != kept_.end()) return it->second;
  return fallback::source_space(document_, fonts_.entries(), metrics);
}

std::vector<std::pair<std::size_t, std::size_t>> styled_runs(std::span<const PreparedChar> chars) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = 0;
  // The index runs one past the end so that the last run is closed too, and the size test must
  // come first to keep chars[i] in bounds. Pairs are half-open: slots 0, 0, 1 in one font give (0,
  // 2) and (2, 3). Empty input gives no runs.
  for (std::size_t i = 1; i <= chars.size(); ++i)
    if (i == chars.size() || chars[i].slot != chars[start].slot || chars[i].font != chars[start].font) {
      out.emplace_back(start, i);
      start = i;
    }
  return out;
}

std::string chars_text(std::span<const PreparedChar> chars) {
  std::string out;
  out.reserve(chars.size());
  for (const auto& c : chars) quarn_platform::utf8::append(out, c.ch);
  return out;
}

const TextLine& StyledMeasure::slot_line(std::size_t slot) const {
  return slot < lines.size() ? lines[slot] : default_line;
}

// A value set on the slot's range wins over the paragraph style, which wins over the source line.
// Chosen sizes and spacings are in user space and are divided by the line's scale; the line's own
// spacings are already in text space and pass unchanged.
SlotLook StyledMeasure::look(std::size_t slot) const {
  const TextLine& l = slot_line(slot);
  const blocks::RangeStyle* r = range_of(ranges, slot);
  SlotLook look;
  look.scale = l.y_scale;
  const double points = r && r->size ? *r->size : style.size ? *style.size : l.size;
  look.text_size = per_scale(std::max(points, 0.1), l.y_scale);
  if (r && r->char_spacing)
    look.char_spacing = per_scale(*r->char_spacing, l.y_scale);
  else if (style.char_spacing)
    look.char_spacing = per_scale(*style.char_spacing, l.y_scale);
  else
    look.char_spacing = l.state.char_spacing;
  look.word_spacing = l.state.word_spacing;
  if (r && r->scale)
    look.horizontal_scale = scale_ratio(*r->scale);
  else if (style.scale)
    look.horizontal_scale = scale_ratio(*style.scale);
  else
    look.horizontal_scale = l.state.horizontal_scaling;
  look.device_factor = device_factor(l);
  return look;
}

double StyledMeasure::advance(const PreparedChar& c) const {
  auto m = metrics.find(c.font);
  // A font without metrics measures as zero, so its characters take no room in a sum of advances.
  if (m == metrics.end()) return 0;
  const SlotLook k = look(c.slot);
  const double space = spaces.get(c.font, m->second);
  const double width = fallback::source_width(m->second, quarn_platform::utf8::encode(c.ch), k.text_size,
                                              space, k.char_spacing, k.word_spacing);
  double advance = width * k.horizontal_scale * k.device_factor;
  if (auto f = calibration.find(c.slot); f != calibration.end()) advance *= f->second;
  return advance;
}

double StyledMeasure::advance(std::span<const PreparedChar> chars) const {
  double sum = 0;
  for (const auto& c : chars) sum += advance(c);
  return sum;
}

std::expected<double, EditError> StyledMeasure::row(std::span<const PreparedChar> chars) const {
  double width = 0;
  for (const auto& [start, end] : styled_runs(chars)) {
    const auto run = chars.subspan(start, end - start);
    const std::string text = chars_text(run);
    auto shaped = shape_source(document, fonts, run.front().font, text);
    if (!shaped) return std::unexpected(shaped.error());
    // An empty result means the text needs no shaping, so plain advances are summed. Text that
    // needs it but finds no usable face is an error and ends the whole measurement.
    if (!*shaped) {
      width += advance(run);
      continue;
    }
    // The shaping decides the run's width; calibration was made for the
    // font's own widths and does not apply to shaped glyphs.
    const SlotLook k = look(run.front().slot);
    const double spaces_in = static_cast<double>(std::count(text.begin(), text.end(), ' '));
    // The shaped advance is per unit of text size, and character spacing counts characters, not
    // glyphs. Three characters with one space, spacing 0.5, advance 1.2, size 10, word spacing 1,
    // horizontal scale 1 and scale 2 give (1.5 + 12 + 1) * 2 = 29.
    width += k.horizontal_scale *
             (k.char_spacing * static_cast<double>(run.size()) + (*shaped)->shaped.advance * k.text_size +
              k.word_spacing * spaces_in) *
             k.scale;
  }
  return width;
}

Calibration calibration_factors(std::span<const TextLine> lines, const FontMetrics& metrics,
                                bool paragraph_font, const SlotRanges& ranges, SpaceCache& spaces) {
  Calibration out;
  for (std::size_t s = 0; s < lines.size(); ++s) {
    const TextLine& l = lines[s];
    auto m = metrics.find(l.font_resource);
    if (m == metrics.end()) continue;
    const double size = l.state.font ? l.state.size : 1.0;
    const double computed =
        fallback::source_width(m->second, l.text, size, spaces.get(l.font_resource, m->second),
                               l.state.char_spacing, l.state.word_spacing) *
        l.state.horizontal_scaling * device_factor(l);
    const blocks::RangeStyle* r = range_of(ranges, s);
    double factor = 1;
    // A chosen font or face has widths of its own that the source line's
    // drawing says nothing about. A font that can't show all of the line's
    // text measures only the part it can (often just the spaces), which
    // says nothing of how wide the line is drawn.
    if (!paragraph_font && !(r && (r->font || r->font_resource)) && computed > 0 &&
        fallback::source_encodes(m->second, l.text)) {
      const double ratio = (l.rect[2] - l.rect[0]) / computed;
      // Clamping would let NaN through and spoil every width multiplied by it, so the factor then
      // stays 1. A line drawn 110 wide but computed as 100 gets 1.1, if the limits allow it.
      if (!std::isnan(ratio)) factor = std::clamp(ratio, kMinCalibration, kMaxCalibration);
    }
    out[s] = factor;
  }
  return out;
}

std::expected<StyledRows, EditError> wrap_styled_rows(std::span<const PreparedChar> chars, double width,
                                                      const RowMeasureFn& measure, std::span<const double> indents,
                                                      std::span<const double> shrink) {
  StyledRows out;
  std::vector<PreparedChar> row;
  double row_width = 0;
  std::size_t row_spaces = 0;
  bool soft = false;
  std::size_t dropped = 0, start = 0, segment = 0;

  // Closes the row with its first kept characters. The soft flag and dropped count pushed here
  // describe how this row began, so callers set the values for the next row only after this call.
  auto finish = [&](std::size_t kept) {
    out.rows.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(kept));
    out.ranges.emplace_back(start, start + kept);
    out.soft.push_back(soft);
    out.dropped.push_back(dropped);
    out.segments.push_back(segment);
    row.clear();
    row_width = 0;
    row_spaces = 0;
  };

  const std::size_t n = chars.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t ch = chars[i].ch;
    if (ch == U'\n') {
      // A newline closes the row even when it is empty, so "a\n\nb" gives three rows, the middle
      // one empty.
      finish(row.size());
      if (segment != std::numeric_limits<std::size_t>::max()) ++segment;
      start = i + 1;
      soft = false;
      dropped = 0;
      ++i;
      continue;
    }
    if (ch == U'\r') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool white = interp::is_white(ch);
    if (!white)
      while (j < n && !interp::is_white(chars[j].ch) && !linebreak::between(chars[j - 1].ch, chars[j].ch))
        ++j;
    const auto seg = chars.subspan(i, j - i);
    auto seg_width = measure(seg);
    if (!seg_width) return std::unexpected(seg_width.error());
    const std::size_t r = out.rows.size();
    const double tighten = r < shrink.size() ? shrink[r] * static_cast<double>(row_spaces) : 0.0;
    const double room = width - (r < indents.size() ? indents[r] : 0.0) + tighten;
    // With width 100, indent 10 and shrink 0.5 over four spaces, room is 92: a row of 80 takes a
    // piece of 12 but not one of 13. White space does not start a new row, it hangs past the edge,
    // and an empty row accepts a piece of whatever width, so a long word is not split here.
    if (!row.empty() && !white && room + 0.5 < row_width + *seg_width) {
      std::size_t kept = row.size();
      while (kept > 0 && interp::is_white(row[kept - 1].ch)) --kept;
      // Counted before finish, which clears the row.
      const std::size_t d = row.size() - kept;
      finish(kept);
      soft = true;
      dropped = d;
      start = i;
    }
    row.insert(row.end(), seg.begin(), seg.end());
    row_width += *seg_width;
    row_spaces += static_cast<std::size_t>(
        std::count_if(seg.begin(), seg.end(), [](const PreparedChar& c) { return c.ch == U' '; }));
    i = j;
  }
  if (!row.empty()) finish(row.size());
  return out;
}

std::expected<ShapedRows, EditError> prepare_shaped_rows(const quarn_cos::document::Document& document,
                                                         const quarn_cos::object::Dict& fonts,
                                                         std::span<const std::vector<PreparedChar>> rows,
                                                         const std::vector<bool>& untouched,
                                                         const AdvanceFn& advance) {
  ShapedRows out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Rows beyond the end of the flag list count as changed and are prepared.
    if (r < untouched.size() && untouched[r]) continue;
    const std::span<const PreparedChar> row(rows[r]);
    for (const auto& [start, end] : styled_runs(row)) {
      const auto run = row.subspan(start, end - start);
      const RunKey key{r, start};
      // Every run of a prepared row gets a width, but only runs that needed shaping get a shaped
      // entry. The key holds the run's start within its row, so a lookup must split the row by the
      // same slot and font boundaries.
      out.widths[key] = advance(run);
      auto shaped = shape_source(document, fonts, run.front().font, chars_text(run));
      if (!shaped) return std::unexpected(shaped.error());
      if (*shaped) out.shaped.emplace(key, std::move(**shaped));
    }
  }
  return out;
}

}  // namespace quarn_edit::text::regions::styled
