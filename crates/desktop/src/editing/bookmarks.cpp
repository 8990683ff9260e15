/*
 * Works out the data for bookmark edits without changing the view or the outline. A move action
 * becomes an edit with a new parent and position, and a new bookmark gets a destination from
 * add_destination, which tries the text selection, then the top of the visible area, then the
 * plain current page. Paths are lists of child indices from the top level down, as title_at walks
 * them.
 */
#include "quarn_desktop/editing/bookmarks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::editing::bookmarks {

namespace edit = quarn_engine::edit;
using quarn_render::inspect::model::OutlineItem;
using quarn_render::inspect::model::PageInfo;

// Gives nullopt for other actions, an empty path, and an outdent at top level. For path {2, 1},
// moving up gives parent {2} and position 0, moving down {2} and 2, indenting parent {2, 0} at the
// end, and outdenting the top level at position 3.
std::optional<edit::MoveBookmark> move_for(const BookmarkAction& action) {
  return std::visit(
      [](const auto& a) -> std::optional<edit::MoveBookmark> {
        using T = std::decay_t<decltype(a)>;
        constexpr bool is_move = std::is_same_v<T, action::MoveUp> || std::is_same_v<T, action::MoveDown> ||
                                 std::is_same_v<T, action::Indent> || std::is_same_v<T, action::Outdent>;
        // Decided at compile time, so actions that aren't moves need no `path` member.
        if constexpr (!is_move) {
          return std::nullopt;
        } else {
          if (a.path.empty()) return std::nullopt;
          const std::size_t i = a.path.back();
          Path parent(a.path.begin(), a.path.end() - 1);
          edit::MoveBookmark move{a.path, parent, 0};
          if constexpr (std::is_same_v<T, action::MoveUp>) {
            // The first item stays at 0; i - 1 would wrap.
            move.position = i == 0 ? 0 : i - 1;
          } else if constexpr (std::is_same_v<T, action::MoveDown>) {
            move.position = i + 1;
          } else if constexpr (std::is_same_v<T, action::Indent>) {
            // Under the previous sibling, after its last child: a position
            // past the end appends.
            move.new_parent.push_back(i == 0 ? 0 : i - 1);
            move.position = std::numeric_limits<std::size_t>::max();
          } else {
            if (parent.empty()) return std::nullopt;
            // Right after its old parent, among that parent's siblings.
            move.position = parent.back() + 1;
            move.new_parent.pop_back();
          }
          return move;
        }
      },
      action);
}

// Uses the corner of the box around all rectangles that appears top-left on screen, converted to
// page coordinates. No rectangles or a non-finite one give nullopt, so the caller can try
// something else.
std::optional<Destination> selection_destination(std::size_t page, const std::vector<canvas::selection::TextRect>& rects,
                                                 std::uint16_t view_rotation, const PageInfo& page_info) {
  if (rects.empty()) return std::nullopt;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float left = kInf, top = kInf, right = -kInf, bottom = -kInf;
  for (const auto& r : rects) {
    // std::min would pass over a NaN; a box that is not finite points nowhere.
    if (!std::all_of(r.begin(), r.end(), [](float v) { return std::isfinite(v); })) return std::nullopt;
    // Both x values go into each bound, as do both y values below, so a rectangle may list its
    // corners in either order.
    left = std::min({left, r[0], r[2]});
    top = std::min({top, r[1], r[3]});
    right = std::max({right, r[0], r[2]});
    bottom = std::max({bottom, r[1], r[3]});
  }
  // The page's view coordinates already hold its own rotation; the view's
  // turn decides which corner of the box is shown top-left.
  float vx = left, vy = top;
  // For a box from (10, 20) to (110, 40), a quarter turn picks (10, 40), a half turn (110, 40) and
  // three quarters (110, 20).
  switch (view_rotation % 360) {
    case 90: vy = bottom; break;
    case 180: vx = right; vy = bottom; break;
    case 270: vx = right; break;
    default: break;
  }
  const auto [x, y] = page_info.xyz_for_view(vx, vy);
  Destination out{page, std::nullopt, std::nullopt};
  if (x) out.left = *x;
  if (y) out.top = *y;
  return out;
}

// Points at the place on a page that lies at the upper edge of the visible area, or nullopt if no
// frame reaches below it.
std::optional<Destination> top_of_view_destination(const std::vector<canvas::PageFrameRect>& frames, float top,
                                                   float pixel, std::uint16_t view_rotation,
                                                   const std::vector<PageInfo>& pages) {
  const canvas::PageFrameRect* found = nullptr;
  // The lowest-numbered page among those that pass, or the one whose top is
  // highest (lower page number on a tie).
  auto lowest = [&](auto&& pass) -> const canvas::PageFrameRect* {
    const canvas::PageFrameRect* best = nullptr;
    for (const auto& f : frames)
      if (pass(f) && (!best || f.page < best->page)) best = &f;
    return best;
  };
  auto highest = [&](auto&& pass) -> const canvas::PageFrameRect* {
    const canvas::PageFrameRect* best = nullptr;
    for (const auto& f : frames)
      if (pass(f) && (!best || f.rect.min.y < best->rect.min.y ||
                      (f.rect.min.y == best->rect.min.y && f.page < best->page)))
        best = &f;
    return best;
  };
  // The first two tries want more than `pixel` of the page below the edge, so that a sliver
  // doesn't win; the last two accept any remainder. With top 100 and pixel 1, a page ending at
  // 100.5 loses to the next one starting at 110.
  found = lowest([&](const auto& f) { return f.rect.min.y <= top && f.rect.max.y > top + pixel; });
  if (!found) found = highest([&](const auto& f) { return f.rect.max.y > top + pixel; });
  if (!found) found = lowest([&](const auto& f) { return f.rect.min.y <= top && f.rect.max.y > top; });
  if (!found) found = highest([&](const auto& f) { return f.rect.max.y > top; });
  if (!found || found->page >= pages.size()) return std::nullopt;
  const PageInfo& info = pages[found->page];
  const float page_top = found->rect.min.y;
  // The share of the page above the edge, 0 if the page starts below it. A frame from 100 to 900
  // with top 300 gives 0.25: on a page 800 high that is 200 unturned and 600 upside down. The
  // 0.001 avoids dividing by zero.
  const float f = (std::max(top, page_top) - page_top) / std::max(found->rect.max.y - page_top, 0.001f);
  const float w = info.size[0], h = info.size[1];
  // Only the axis that runs down the screen is set; the other stays empty.
  std::optional<float> vx, vy;
  switch (view_rotation % 360) {
    case 90: vx = std::clamp(f * w, 0.0f, w); break;
    case 180: vy = std::clamp((1 - f) * h, 0.0f, h); break;
    case 270: vx = std::clamp((1 - f) * w, 0.0f, w); break;
    default: vy = std::clamp(f * h, 0.0f, h); break;
  }
  const auto [x, y] = info.xyz_for_view(vx, vy);
  Destination out{found->page, std::nullopt, std::nullopt};
  if (x) out.left = *x;
  if (y) out.top = *y;
  return out;
}

Destination add_destination(const canvas::DocView& view, const std::vector<PageInfo>& pages, float pixel) {
  const canvas::selection::Selection& sel = view.selection.text_selection;
  if (!sel.is_none() && sel.page < pages.size()) {
    // Needs the page's text in the cache; without it the selection is passed over and the view
    // decides.
    if (auto it = view.cache.page_text.find(sel.page); it != view.cache.page_text.end() && it->second)
      if (auto d = selection_destination(sel.page, sel.rects(*it->second), view.rotation, pages[sel.page])) return *d;
  }
  if (view.viewport_is_real())
    if (auto d = top_of_view_destination(view.page_frames, view.viewport.min.y, pixel, view.rotation, pages))
      return *d;
  // Last resort: the page alone, with no position on it.
  return Destination{view.current_page, std::nullopt, std::nullopt};
}

std::size_t top_level_count(const std::vector<OutlineItem>& outline) { return outline.size(); }

// Path {1, 0} gives the title of the first child of the second top-level item. An index past the
// end of its level gives nullopt, as does an empty path, which would leave `item` null.
std::optional<std::string> title_at(const std::vector<OutlineItem>& outline, const Path& path) {
  if (path.empty()) return std::nullopt;
  const std::vector<OutlineItem>* level = &outline;
  const OutlineItem* item = nullptr;
  for (std::size_t i : path) {
    if (i >= level->size()) return std::nullopt;
    item = &(*level)[i];
    level = &item->children;
  }
  return item->title;
}

}  // namespace quarn_desktop::editing::bookmarks
