/*
 * Updates a view's page, display and page selection, and finds the active view. Methods that
 * affect the picture only set fields such as relayout and show_page_top; no layout is done here.
 */
#include "quarn_desktop/options/state.hpp"

#include <algorithm>

namespace quarn_desktop::options {

void ViewState::go_to_page(std::size_t index) {
  const std::size_t last = page_count == 0 ? 0 : page_count - 1;
  index = std::min(index, last);
  // Only a real move enters the history, but asking for the current page still shows its top and
  // stops the scrolling.
  if (index != page) {
    back_history.push_back(page);
    if (back_history.size() > kHistory) back_history.erase(back_history.begin());
    forward_history.clear();
    page = index;
  }
  show_page_top = true;
  scroll_motion = {0, 0};
}

void ViewState::set_display(prefs::Display d) {
  if (d == display) return;
  if (d.continuous != display.continuous) select_all = false;
  display = d;
  relayout = true;
}

void ViewState::reanchor() {
  show_page_top = true;
  scroll = {0, 0};
  scroll_motion = {0, 0};
  relayout = true;
}

void ViewState::open_organize() { organize = true; }

// Keeps the given order: with 10 pages, {4, 1, 4, 99} selects {4, 1}.
void ViewState::select_pages(const std::vector<std::size_t>& pages) {
  selected_pages.clear();
  for (std::size_t p : pages)
    if (p < page_count && std::find(selected_pages.begin(), selected_pages.end(), p) == selected_pages.end())
      selected_pages.push_back(p);
}

ViewState* AppState::current_view() {
  if (!active_tab || *active_tab >= views.size()) return nullptr;
  return &views[*active_tab];
}

}  // namespace quarn_desktop::options
