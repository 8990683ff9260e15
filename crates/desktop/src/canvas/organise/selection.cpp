// The page selection of a view: clicks with the Shift and Ctrl rules,
// replacing the set, the pages a page command acts on, and switching the
// view into organise mode.

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

void DocView::click_page(std::size_t page, weft_ui::tk::Modifiers mods, bool seed_current) {
  if (page >= page_count) return;
  if (mods.shift) {
    // Successive Shift-clicks all measure from the same end.
    // An anchor left over from a longer document reaches no further than
    // the last page: the set only ever holds pages that exist.
    const std::size_t a = std::min(selection_anchor.value_or(current_page), page_count - 1);
    selected_pages.clear();
    for (std::size_t p = std::min(a, page); p <= std::max(a, page); ++p) selected_pages.insert(p);
    return;
  }
  if (mods.command) {
    // A panel showing the current page as selected keeps it on a Ctrl-click.
    if (seed_current && selected_pages.empty() && page != current_page) selected_pages.insert(current_page);
    if (!selected_pages.erase(page)) selected_pages.insert(page);
    selection_anchor = page;
    return;
  }
  selected_pages = {page};
  selection_anchor = page;
}

void DocView::select_pages(std::span<const std::size_t> pages) {
  std::set<std::size_t> kept;
  for (std::size_t p : pages)
    if (p < page_count) kept.insert(p);
  selected_pages = std::move(kept);
  // The view goes there too: only setting the page would be undone by the
  // next frame, which takes the current page from what is on screen.
  if (!selected_pages.empty()) go_to_page(*selected_pages.begin());
}

std::vector<std::size_t> DocView::target_pages() const {
  if (!selected_pages.empty()) return {selected_pages.begin(), selected_pages.end()};
  return {current_page};
}

void DocView::open_organize() {
  organize = true;
  if (!selected_pages.empty() && !selected_pages.contains(current_page)) {
    selected_pages.clear();
    if (current_page < page_count)
      selection_anchor = current_page;
    else
      selection_anchor.reset();
  }
  grid_scroll_to = current_page;
}

bool DocView::select_all_pages() {
  selected_pages.clear();
  for (std::size_t p = 0; p < page_count; ++p) selected_pages.insert(p);
  if (page_count > 0)
    selection_anchor = current_page;
  else
    selection_anchor.reset();
  return !selected_pages.empty();
}

}  // namespace quarn_desktop::canvas
