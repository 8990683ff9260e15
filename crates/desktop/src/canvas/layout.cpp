/*
 * Places every page in one scrollable plane and tells which pages share a row. layout_pages
 * settles the content width first, then sets one or two rectangles to a row from top to bottom, in
 * page order, so that rects[i] belongs to pages[i]. shown_row works out the same pairing by
 * arithmetic alone, so a change to how rows are formed has to be made in both.
 */
#include "quarn_desktop/canvas/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn_desktop::canvas::layout {

namespace {

struct Turned {
  float w = 0.0f;
  float h = 0.0f;
};

Turned turned(const quarn_render::inspect::model::PageInfo& page, std::uint16_t rotation) {
  Turned t{page.size[0], page.size[1]};
  if (rotation == 90 || rotation == 270) std::swap(t.w, t.h);
  return t;
}

// Whole device pixels, at least one, so that touching pages meet on a pixel
// boundary; a size beyond what 32 bits hold saturates.
float snapped(float side, float zoom, float ppp) {
  // The 0.01 absorbs rounding noise: a side that comes to 800.005 pixels stays 800 instead of
  // growing to 801.
  double px = std::ceil(static_cast<double>(side) * zoom * kPointsToScreen * ppp - 0.01);
  if (!(px >= 1.0)) px = 1.0;  // also catches NaN
  px = std::min(px, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  return static_cast<float>(static_cast<double>(static_cast<std::uint32_t>(px)) / ppp);
}

}  // namespace

Layout layout_pages(std::span<const quarn_render::inspect::model::PageInfo> pages, const LayoutParams& p,
                    float area_width, float ppp) {
  Layout out;
  const float room = std::isfinite(p.left_room) ? std::max(p.left_room, 0.0f) : 0.0f;
  const float left = kSideMargin + room;
  if (pages.empty()) {
    out.content_width = std::isnan(area_width) ? 2 * kSideMargin + room : std::max(area_width, 2 * kSideMargin + room);
    return out;
  }
  float reference = 0.0f;
  // All pages get rectangles in this mode too, but just the current one decides the width.
  if (!p.two_up && !p.continuous) {
    reference = turned(pages[std::min(p.current_page, pages.size() - 1)], p.rotation).w;
  } else {
    for (const auto& page : pages) reference = std::max(reference, turned(page, p.rotation).w);
  }
  const float columns = p.two_up ? 2.0f : 1.0f;
  const float needed = reference * p.zoom * kPointsToScreen * columns + 2 * kSideMargin + room;
  const float C = std::isnan(area_width) ? needed : std::max(area_width, needed);
  out.content_width = C;
  const float gap = p.page_gaps ? kGap : 0.0f;

  auto size_of = [&](std::size_t i) -> weft_ui::tk::Vec2 {
    Turned t = turned(pages[i], p.rotation);
    if (p.page_gaps) return {t.w * p.zoom * kPointsToScreen, t.h * p.zoom * kPointsToScreen};
    return {snapped(t.w, p.zoom, ppp), snapped(t.h, p.zoom, ppp)};
  };

  out.rects.reserve(pages.size());
  float y = kTopMargin;
  if (!p.two_up) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      weft_ui::tk::Vec2 s = size_of(i);
      // With room kept on the left, centring alone would put a page that fills the width at
      // kSideMargin + room / 2; the bound moves it to kSideMargin + room.
      float x = std::max((C - s.x) / 2, left);
      out.rects.push_back(weft_ui::tk::Rect::from_min_size({x, y}, s));
      y += s.y + gap;
    }
    return out;
  }

  // The cover sits where the right page of a row of two equal widths starts, at C / 2 + gap / 2.
  const float right_start = std::max(C / 2 + gap / 2, left);
  std::size_t i = 0;
  bool first = true;
  while (i < pages.size()) {
    // Five pages make the rows 0-1, 2-3, 4 without a cover, and 0, 1-2, 3-4 with one.
    std::size_t n = (first && p.cover) ? 1 : std::min<std::size_t>(2, pages.size() - i);
    weft_ui::tk::Vec2 sizes[2];
    float row_w = 0.0f, row_h = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      sizes[k] = size_of(i + k);
      row_w += sizes[k].x;
      row_h = std::max(row_h, sizes[k].y);
    }
    row_w += gap * static_cast<float>(n - 1);
    float x = (first && p.cover) ? right_start : std::max((C - row_w) / 2, left);
    for (std::size_t k = 0; k < n; ++k) {
      float top = y + (row_h - sizes[k].y) / 2;
      out.rects.push_back(weft_ui::tk::Rect::from_min_size({x, top}, sizes[k]));
      x += sizes[k].x + gap;
    }
    y += row_h + gap;
    i += n;
    first = false;
  }
  return out;
}

std::vector<std::size_t> shown_row(bool two_up, bool cover, std::size_t current_page,
                                   std::size_t page_count) {
  if (page_count == 0) return {};
  std::size_t c = std::min(current_page, page_count - 1);
  if (!two_up) return {c};
  std::size_t s = 0;
  if (cover) {
    if (c == 0) return {0};
    // Behind a cover the pairs start at odd indices: pages 3 and 4 both give {3, 4}.
    s = (c % 2 == 1) ? c : c - 1;
  } else {
    s = c - c % 2;
  }
  if (s + 1 < page_count) return {s, s + 1};
  return {s};
}

}  // namespace quarn_desktop::canvas::layout
