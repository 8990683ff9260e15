// The thumbnail list's arithmetic: widths, cells, gaps, drops and deletions.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/panels/pages.hpp"

namespace quarn_desktop::panels::pages {

namespace edit = quarn_engine::edit;

float thumb_width(float available, float scale) {
  const float base = std::min(kMaxThumb, std::max(1.0f, available - 40.0f));
  return std::min(base * scale, std::max(1.0f, available - 16.0f));
}

ListLayout list_layout(std::span<const quarn_render::inspect::model::PageInfo> pages, float available_width,
                       float scale) {
  ListLayout out;
  out.width = available_width;
  out.thumb = thumb_width(available_width, scale);
  out.tops.reserve(pages.size());
  out.heights.reserve(pages.size());
  float y = 0.0f;
  for (const auto& p : pages) {
    // A page without width is sized as if it were one point wide.
    const float h = p.size[1] * out.thumb / std::max(p.size[0], 1.0f) + 2.0f * kCellPad;
    const float cell_h = std::isfinite(h) && h > 0.0f ? h : 2.0f * kCellPad;
    out.tops.push_back(y);
    out.heights.push_back(cell_h);
    y += cell_h + kLabelHeight + kCellGap;
  }
  out.height = y;
  return out;
}

Rect ListLayout::cell(std::size_t page) const {
  const float w = thumb + 2.0f * kCellPad;
  const float left = std::max(0.0f, (width - w) / 2.0f);
  return Rect::from_min_size({left, tops[page]}, {w, heights[page]});
}

Rect ListLayout::cell_with_label(std::size_t page) const {
  const Rect c = cell(page);
  return Rect::from_min_max(c.min, {c.max.x, c.max.y + kLabelHeight});
}

std::pair<std::size_t, std::size_t> ListLayout::range(float top, float bottom) const {
  // The first cell whose bottom reaches `top`, up to the first whose top is past `bottom`.
  std::size_t first = 0, end = tops.size();
  {
    std::size_t lo = 0, hi = tops.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (tops[mid] + heights[mid] < top)
        lo = mid + 1;
      else
        hi = mid;
    }
    first = lo;
  }
  end = static_cast<std::size_t>(std::upper_bound(tops.begin() + static_cast<std::ptrdiff_t>(first), tops.end(), bottom) -
                                 tops.begin());
  return {first, std::max(first, end)};
}

std::optional<std::size_t> ListLayout::gap_at(float y) const {
  if (tops.empty()) return std::nullopt;
  auto centre = [&](std::size_t i) { return tops[i] + heights[i] / 2.0f; };
  // Centres ascend: the nearest is the first at or below y or the one before it.
  std::size_t lo = 0, hi = tops.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (centre(mid) < y)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::size_t best = std::min(lo, tops.size() - 1);
  if (lo > 0 && (lo == tops.size() || std::abs(y - centre(lo - 1)) <= std::abs(centre(lo) - y))) best = lo - 1;
  return y >= centre(best) ? best + 1 : best;
}

weft_ui::tk::Id keyboard_id(DocId doc) { return weft_ui::tk::Id::from("pages-keyboard").with(doc.value); }

std::optional<PageDrop> drop_pages(std::span<const std::size_t> dragged, std::size_t gap, std::size_t current) {
  std::vector<std::size_t> moved(dragged.begin(), dragged.end());
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  // The grid's drop makes the same edit and selection; a drop on the pages'
  // own place makes none.
  auto grid = canvas::organize::drop_pages(moved, gap, false);
  if (!grid) return std::nullopt;
  const std::size_t target = grid->selection.front();
  std::size_t now = current;
  if (auto it = std::find(moved.begin(), moved.end(), current); it != moved.end()) {
    now = target + static_cast<std::size_t>(it - moved.begin());
  } else {
    const auto below = static_cast<std::size_t>(std::lower_bound(moved.begin(), moved.end(), current) - moved.begin());
    now = current - below;
    if (now >= target) now += moved.size();
  }
  return PageDrop{std::move(grid->edit), std::move(grid->selection), now};
}

void delete_pages(canvas::DocView& view, std::size_t page_count) {
  std::vector<std::size_t> targets = view.target_pages();
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  const std::size_t n = targets.size();
  // A document never loses its last page here.
  if (n == 0 || n >= page_count) return;
  const std::size_t c = view.current_page;
  const auto k = static_cast<std::size_t>(std::lower_bound(targets.begin(), targets.end(), c) - targets.begin());
  const std::size_t next = std::min(page_count - n - 1, c >= k ? c - k : 0);
  view.current_page = next;
  view.selected_pages.clear();
  view.selection_anchor.reset();
  view.requests.queue_edit(edit::DeletePages{std::move(targets)});
  // Scrolling views would otherwise keep their place and show whatever
  // page moved into it.
  view.requests.page_after_edit = next;
}

const std::array<PageTool, 6> kPageTools = {{
    {"page.insert_blank", "Insert a blank page after the selection"},
    {"page.insert", "Insert pages from a file after the selection…"},
    {"page.rotate_ccw", "Rotate the selected pages counterclockwise"},
    {"page.rotate", "Rotate the selected pages clockwise"},
    {"page.extract", "Extract the selected pages…"},
    {"page.delete", "Delete the selected pages"},
}};

}  // namespace quarn_desktop::panels::pages
