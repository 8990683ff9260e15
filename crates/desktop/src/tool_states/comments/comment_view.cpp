#include "quarn_desktop/tool_states/comments/comment_view.hpp"

#include <algorithm>

namespace quarn_desktop::tool_states::comments::state {

void CommentView::toggle(CommentKey key) {
  if (selected == key) {
    selected.reset();
    if (!also_selected.empty()) {
      selected = also_selected.back();
      also_selected.pop_back();
    }
    return;
  }
  if (auto it = std::find(also_selected.begin(), also_selected.end(), key); it != also_selected.end()) {
    also_selected.erase(it);
    return;
  }
  if (selected) also_selected.push_back(*selected);
  selected = key;
}

void CommentView::make_primary(CommentKey key) {
  if (selected == key) return;
  if (auto it = std::find(also_selected.begin(), also_selected.end(), key); it != also_selected.end()) {
    also_selected.erase(it);
    if (selected) also_selected.push_back(*selected);
  }
  selected = key;
}

void CommentView::select_range(std::span<const CommentKey> order, CommentKey key) {
  // Without both ends in the panel's order there is no range: the click
  // picks just the one comment.
  if (!selected) return toggle(key);
  auto from = std::find(order.begin(), order.end(), *selected);
  auto to = std::find(order.begin(), order.end(), key);
  if (from == order.end() || to == order.end()) return toggle(key);
  if (from > to) std::swap(from, to);
  also_selected.clear();
  for (auto it = from; it <= to; ++it)
    if (*it != *selected) also_selected.push_back(*it);
}

bool CommentView::is_selected(CommentKey key) const {
  return selected == key || std::find(also_selected.begin(), also_selected.end(), key) != also_selected.end();
}

bool CommentView::any_filter() const {
  return !hidden_kinds.empty() || !hidden_authors.empty() || !hidden_statuses.empty() ||
         !hidden_colours.empty() || !hidden_checkmarks.empty();
}

void after_delete(CommentView& view, std::size_t page, std::span<const std::size_t> removed) {
  std::vector<std::size_t> gone(removed.begin(), removed.end());
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // The key's new place, or none when its annotation went.
  auto moved = [&](CommentKey k) -> std::optional<CommentKey> {
    if (k.first != page) return k;
    if (std::binary_search(gone.begin(), gone.end(), k.second)) return std::nullopt;
    auto before = static_cast<std::size_t>(std::lower_bound(gone.begin(), gone.end(), k.second) - gone.begin());
    return CommentKey{k.first, k.second - before};
  };
  auto fix = [&](std::optional<CommentKey>& k) {
    if (k) k = moved(*k);
  };
  fix(view.selected);
  std::vector<CommentKey> extras;
  for (const CommentKey& k : view.also_selected)
    if (auto m = moved(k)) extras.push_back(*m);
  view.also_selected = std::move(extras);
  if (view.editing) {
    if (auto m = moved(view.editing->first)) {
      view.editing->first = *m;
    } else {
      view.editing.reset();
      view.editor_focus = 2;
    }
  }
  fix(view.props_request);
  fix(view.default_request);
  if (view.attachment_request) {
    if (auto m = moved(view.attachment_request->key)) view.attachment_request->key = *m;
    else view.attachment_request.reset();
  }
  if (!view.selected) view.scroll_to_selected = false;
}

}  // namespace quarn_desktop::tool_states::comments::state
