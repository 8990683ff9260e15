/*
 * Turns the page's drawing events into positioned glyphs with text. Marked-content nesting is
 * tracked as a depth, and two pieces of state refer to it: the depth where skipping began and the
 * open replacement-text span. While a span is open its glyphs gather in the span; closing it folds
 * them into one glyph through merge, hands back the printable ones, or drops them when exclusions
 * touched the span. A span still open after the last event has to be closed before the results are
 * read.
 */
#include "text/device.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "quarn_cos/object.hpp"
#include "quarn_platform/quote.hpp"
#include "text/float.hpp"
#include "text/unicode.hpp"

namespace quarn_render::text {

namespace {

// The environment is read once, on the first call, so a later change to the variable has no
// effect.
bool debug_enabled() {
  static const bool on = std::getenv("QUARN_TEXT_DEBUG") != nullptr;
  return on;
}

std::string matrix_text(const Matrix& m) {
  return fmt::format("[{},{},{},{},{},{}]", m.a, m.b, m.c, m.d, m.e, m.f);
}

struct Vec {
  double x, y;
};

Vec apply(const Matrix& m, double x, double y) {
  auto [u, v] = m.apply(x, y);
  return {u, v};
}
// Maps a direction rather than a point, so the matrix's translation is left out.
Vec linear(const Matrix& m, double x, double y) {
  return {m.a * x + m.c * y, m.b * x + m.d * y};
}

}  // namespace

std::string glyph_debug_line(const GlyphEvent& ev, std::string_view text) {
  // Escaped, so that a quote or a line break in the text keeps the line one line.
  return fmt::format("{} {} transform={} glyph_transform={}", ev.type3 ? "t3" : "ol", quarn_platform::quote::quoted(text),
                     matrix_text(ev.transform), matrix_text(ev.glyph_transform));
}

std::string pdf_string_text(std::string_view bytes) {
  return quarn_cos::object::PdfString{std::string(bytes), false}.to_text();
}

TextDevice::TextDevice(TextFilter filter, std::array<double, 4> page_box)
    : filter_(std::move(filter)), page_box_(page_box) {}

// Depth is counted inside skipped content too, so that each end pairs with its own begin. Only the
// outermost excluded sequence sets skip_depth_: a TD inside a skipped Table returns early, and
// skipping lasts until the Table ends.
void TextDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
  if (depth_ < std::numeric_limits<std::size_t>::max()) ++depth_;
  if (skip_depth_) return;
  const bool table = tag == "TD" || tag == "TH" || tag == "TR" || tag == "TBody" || tag == "TFoot" ||
                     tag == "THead" || tag == "Table";
  if ((filter_.exclude_tables && table) || (filter_.exclude_code && tag == "Code") ||
      (filter_.exclude_images && tag == "Figure") ||
      (mcid && !filter_.excluded_mcids.empty() && filter_.excluded_mcids.contains(*mcid)))
    skip_depth_ = depth_;
}

void TextDevice::end_marked_content() {
  // Both comparisons need the depth of the sequence being closed, so the decrement comes last.
  if (span_ && span_->depth == depth_) end_actual_text();
  if (skip_depth_ == depth_) skip_depth_.reset();
  if (depth_ > 0) --depth_;
}

void TextDevice::actual_text(std::string_view bytes) {
  // Replacement texts do not nest: the outer one stands for everything drawn inside it. The span
  // takes the current depth, so the sequence it belongs to must already have begun.
  if (span_ || skip_depth_) return;
  span_ = ActualTextSpan{depth_, pdf_string_text(bytes), {}};
}

void TextDevice::draw_glyph(const GlyphEvent& ev) {
  if (skip_depth_ || (filter_.exclude_images && ev.mode == DrawMode::Invisible)) {
    if (span_) span_excluded_ = true;
    return;
  }
  std::string text;
  if (!ev.unicode) {
    // Inside a span a glyph without text goes on, because its box still counts toward the folded
    // glyph.
    if (!span_) {
      if (!ev.text_map) count_unmapped(ev.font);
      if (debug_enabled())
        std::fprintf(stderr, "NOUNICODE %s %s\n", ev.type3 ? "t3" : "ol", matrix_text(ev.m).c_str());
      return;
    }
  } else {
    text = *ev.unicode;
    if (!span_ && !unicode::has_printable(text)) {
      // Control characters are no text either.
      if (!ev.text_map) count_unmapped(ev.font);
      return;
    }
  }
  if (debug_enabled()) std::fprintf(stderr, "%s\n", glyph_debug_line(ev, text).c_str());

  const Matrix& m = ev.m;
  const Vec X = linear(m, 1, 0), Y = linear(m, 0, 1);
  const double w = ev.advance;
  Vec d;
  Vec corners[4];
  // Both branches order the corners alike: 0 to 1 runs along the writing direction, and 3 lies
  // across from 0. With advance 500 and a matrix scaling by 0.012, y flipped, at (100, 200), a
  // horizontal glyph spans x 100 to 106 and y 190.4 to 202.4.
  if (ev.vertical) {
    d = {-Y.x, -Y.y};
    corners[0] = apply(m, 0, 800);
    corners[1] = apply(m, 0, -200);
    corners[2] = apply(m, w, -200);
    corners[3] = apply(m, w, 800);
  } else {
    d = X;
    corners[0] = apply(m, 0, -200);
    corners[1] = apply(m, w, -200);
    corners[2] = apply(m, w, 800);
    corners[3] = apply(m, 0, 800);
  }
  std::size_t quadrant;
  // An exact diagonal counts as horizontal.
  if (std::fabs(d.x) >= std::fabs(d.y)) quadrant = d.x >= 0 ? 0 : 2;
  else quadrant = d.y > 0 ? 1 : 3;

  // fp::min and fp::max ignore NaN, so the first corner simply replaces these starting values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double x0 = nan, y0 = nan, x1 = nan, y1 = nan;
  for (const auto& c : corners) {
    x0 = fp::min(x0, c.x);
    y0 = fp::min(y0, c.y);
    x1 = fp::max(x1, c.x);
    y1 = fp::max(y1, c.y);
  }
  const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
  const bool oversized = !finite || x1 - x0 > 10000 || y1 - y0 > 10000;
  const bool overlaps = fp::max(x0, page_box_[0]) < fp::min(x1, page_box_[2]) &&
                        fp::max(y0, page_box_[1]) < fp::min(y1, page_box_[3]);
  if (oversized || !overlaps) {
    // An oversized glyph that still overlaps the page is dropped without marking the span.
    if (span_ && !overlaps) span_offpage_ = true;
    return;
  }
  const double len = std::hypot(d.x, d.y);
  CollectedGlyph& g = (span_ ? span_->glyphs : glyphs).emplace_back();
  g.quadrant = quadrant;
  // A direction without a usable length keeps the default (1, 0), so no division by zero happens.
  if (len > 0 && std::isfinite(len)) {
    g.direction[0] = d.x / len;
    g.direction[1] = d.y / len;
  }
  g.glyph.text = std::move(text);
  g.glyph.rect = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
  for (int i = 0; i < 4; ++i) g.glyph.quad[i] = {static_cast<float>(corners[i].x), static_cast<float>(corners[i].y)};
  g.glyph.dir = {static_cast<float>(g.direction[0]), static_cast<float>(g.direction[1])};
}

void TextDevice::count_unmapped(std::string_view font) {
  for (auto& u : unmapped)
    if (u.font == font) {
      ++u.glyphs;
      return;
    }
  // With eight fonts named, a ninth adds the unnamed entry at 0 and raises it to 1; a tenth font
  // raises the same entry to 2.
  if (unmapped.size() < kUnmappedFonts) {
    unmapped.push_back({std::string(font), 1});
    return;
  }
  // Past the fonts named, one unnamed entry counts the rest.
  if (unmapped.size() == kUnmappedFonts) unmapped.push_back({{}, 0});
  ++unmapped.back().glyphs;
}

std::vector<std::string> unmapped_notes(const std::vector<Unmapped>& unmapped) {
  std::vector<std::string> notes;
  for (const auto& u : unmapped) {
    const std::string_view glyphs = u.glyphs == 1 ? "glyph maps" : "glyphs map";
    notes.push_back(u.font.empty() ? fmt::format("text was skipped: {} {} to no characters", u.glyphs, glyphs)
                                   : fmt::format("text in font {} was skipped: {} {} to no characters", u.font,
                                                 u.glyphs, glyphs));
  }
  return notes;
}

void TextDevice::end_actual_text() {
  if (!span_) return;
  // The span and its flags are taken and cleared first, so every return below leaves the device
  // ready for the next span, and a second call does nothing.
  ActualTextSpan span = std::move(*span_);
  span_.reset();
  const bool excluded = span_excluded_, offpage = span_offpage_;
  span_excluded_ = span_offpage_ = false;
  if (excluded) {
    // Some glyphs were excluded and others kept, so the replacement text fits neither part;
    // extraction fails the page on this flag.
    if (!span.glyphs.empty()) mixed_span = true;
    return;
  }
  auto keep_own = [&] {
    for (auto& g : span.glyphs)
      if (unicode::has_printable(g.glyph.text)) glyphs.push_back(std::move(g));
  };
  // Part of the span was drawn off the page, so the glyphs keep their own text instead of text
  // that also covers the unseen part.
  if (offpage) {
    keep_own();
    return;
  }
  auto folded = merge(span.glyphs, span.text);
  if (!folded) {
    keep_own();
    return;
  }
  Replaced rec;
  for (const auto& g : span.glyphs)
    if (unicode::has_printable(g.glyph.text)) rec.originals.emplace_back(g.glyph.text, g.glyph.rect);
  // A replacement without printable text removes its glyphs from the page, yet is still recorded,
  // with merged left false.
  if (unicode::has_printable(span.text)) {
    rec.merged = true;
    rec.index = glyphs.size();
    glyphs.push_back(std::move(*folded));
  }
  rec.text = std::move(span.text);
  replaced.push_back(std::move(rec));
}

// Works in a frame turned to the first glyph's direction, along and across the line, then turns
// the enclosing box back into page space.
std::optional<CollectedGlyph> merge(const std::vector<CollectedGlyph>& run, std::string text) {
  if (run.empty()) return std::nullopt;
  const auto& g0 = run.front();
  const double bx = g0.direction[0], by = g0.direction[1];
  const double nx = -by, ny = bx;
  auto along = [&](Point p) { return bx * p.x + by * p.y; };
  auto across = [&](Point p) { return nx * p.x + ny * p.y; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double amin = nan, amax = nan, cmin = nan, cmax = nan;
  for (const auto& g : run) {
    const double dx = g.direction[0], dy = g.direction[1];
    // For unit vectors the cross product is the sine of the angle, so 0.15 allows about 8.6
    // degrees. The negated tests also reject NaN.
    if (!(bx * dx + by * dy > 0) || !(std::fabs(bx * dy - by * dx) <= 0.15)) return std::nullopt;
    for (const auto& p : g.glyph.quad) {
      amin = fp::min(amin, along(p));
      amax = fp::max(amax, along(p));
      cmin = fp::min(cmin, across(p));
      cmax = fp::max(cmax, across(p));
    }
  }
  const double t = across(g0.glyph.quad[0]) - across(g0.glyph.quad[3]);
  if (!std::isfinite(amin) || !std::isfinite(amax) || !std::isfinite(cmin) || !std::isfinite(cmax) ||
      !(2 * std::fabs(t) >= cmax - cmin))
    return std::nullopt;
  const double base = t >= 0 ? cmax : cmin, top = t >= 0 ? cmin : cmax;
  auto point = [&](double a, double c) {
    return Point{static_cast<float>(a * bx + c * nx), static_cast<float>(a * by + c * ny)};
  };
  CollectedGlyph out;
  out.quadrant = g0.quadrant;
  out.direction[0] = bx;
  out.direction[1] = by;
  out.glyph.dir = g0.glyph.dir;
  out.glyph.text = std::move(text);
  out.glyph.quad = {point(amin, base), point(amax, base), point(amax, top), point(amin, top)};
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  Rect r{fnan, fnan, fnan, fnan};
  for (const auto& p : out.glyph.quad) {
    r[0] = fp::min(r[0], p.x);
    r[1] = fp::min(r[1], p.y);
    r[2] = fp::max(r[2], p.x);
    r[3] = fp::max(r[3], p.y);
  }
  out.glyph.rect = r;
  return out;
}

}  // namespace quarn_render::text
