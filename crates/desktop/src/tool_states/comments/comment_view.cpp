/*
 * Keeps a view's comment selection consistent while the user clicks and while comments are
 * deleted. One key is the primary and further picks sit in also_selected; the click methods move
 * keys between the two. A key is a page and an index, so a deletion shifts the ones behind it:
 * follow_keys passes the view's keys through a mapping, which the after_delete overloads build
 * either from the removed indexes or by comparing the listings before and after.
 */
#include "quarn_desktop/tool_states/comments/comment_view.hpp"

#include <algorithm>
#include <unordered_map>

namespace quarn_desktop::tool_states::comments::state {

// Unpicking the primary promotes the extra added last: with primary C and extras A and B, toggling
// C leaves primary B and extra A. Picking a new key makes it the primary and moves the old one to
// the extras.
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

// An extra changes places with the primary. A key that was not picked replaces the primary, and
// the extras stay.
void CommentView::make_primary(CommentKey key) {
  if (selected == key) return;
  if (auto it = std::find(also_selected.begin(), also_selected.end(), key); it != also_selected.end()) {
    also_selected.erase(it);
    if (selected) also_selected.push_back(*selected);
  }
  selected = key;
}

// The primary is the fixed end and stays primary, so the next range starts from it again. With the
// order A B C D, primary D and key B, the extras become B and C.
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

namespace {

// Moves every key of the view through `moved`, dropping those it loses.
template <class Moved>
void follow_keys(CommentView& view, Moved moved) {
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

}  // namespace

void after_delete(CommentView& view, std::size_t page, std::span<const std::size_t> removed) {
  std::vector<std::size_t> gone(removed.begin(), removed.end());
  std::sort(gone.begin(), gone.end());
  // The count of removed indexes below a key is its shift, so a duplicate here would shift it once
  // too often. With 2 and 5 gone, index 6 becomes 4.
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // The key's new place, or none when its annotation went.
  follow_keys(view, [&](CommentKey k) -> std::optional<CommentKey> {
    if (k.first != page) return k;
    if (std::binary_search(gone.begin(), gone.end(), k.second)) return std::nullopt;
    auto before = static_cast<std::size_t>(std::lower_bound(gone.begin(), gone.end(), k.second) - gone.begin());
    return CommentKey{k.first, k.second - before};
  });
}

// The pointers lead into records, which must outlive the result. Sorting by index lets two
// listings be compared place by place.
std::vector<const Record*> on_page(std::span<const Record> records, std::size_t page) {
  std::vector<const Record*> out;
  for (const Record& r : records)
    if (r.page == page) out.push_back(&r);
  std::stable_sort(out.begin(), out.end(), [](const Record* a, const Record* b) { return a->index < b->index; });
  return out;
}

// Works out which old records outlast the deletion and pairs them by position with the new
// listing. If comment 1 of 0 to 3 goes together with its reply 2, old 3 is the second survivor and
// takes the index of the second new record.
std::optional<CommentKey> after_delete(std::span<const Record> old_records, std::span<const Record> new_records,
                                       CommentKey deleted, CommentKey selected) {
  if (selected == deleted) return std::nullopt;
  if (selected.first != deleted.first) return selected;
  const std::size_t page = deleted.first;
  const std::vector<const Record*> was = on_page(old_records, page);
  const std::vector<const Record*> now = on_page(new_records, page);
  // Replies to comments on this page, by the reply's index.
  std::unordered_map<std::size_t, std::size_t> parent;
  for (const Record* r : was)
    if (r->in_reply_to && r->in_reply_to->first == page) parent.emplace(r->index, r->in_reply_to->second);
  // A reply chain may loop; 64 steps is deeper than any real thread.
  auto goes = [&](std::size_t index) {
    for (int step = 0; step <= 64; ++step) {
      if (index == deleted.second) return true;
      auto up = parent.find(index);
      if (up == parent.end()) return false;
      index = up->second;
    }
    return false;
  };
  std::vector<const Record*> kept;
  for (const Record* r : was)
    if (!goes(r->index)) kept.push_back(r);
  // Unequal counts mean that the deletion took more or less than the reply chains foretell, so
  // positions no longer pair up and the key is dropped.
  if (kept.size() != now.size()) return std::nullopt;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (kept[k]->index != selected.second) continue;
    const Record& a = *kept[k];
    const Record& b = *now[k];
    if (a.subtype == b.subtype && a.name == b.name && a.author == b.author && a.contents == b.contents &&
        a.rect == b.rect)
      return CommentKey{page, b.index};
    return std::nullopt;
  }
  return std::nullopt;
}

void after_delete(CommentView& view, std::span<const Record> old_records, std::span<const Record> new_records,
                  CommentKey deleted) {
  follow_keys(view, [&](CommentKey k) { return after_delete(old_records, new_records, deleted, k); });
}

}  // namespace quarn_desktop::tool_states::comments::state
