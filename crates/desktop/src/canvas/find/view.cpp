// Find on a document view: a run over the page texts in memory, the merge
// of each page whose text arrives later, stepping with wrap-around and
// bringing the current hit into view.

#include <algorithm>
#include <vector>

#include "../view_parts.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

namespace {

using find::Match;

// The first match on or after `page`, else the first match.
std::optional<std::size_t> first_from(const std::vector<Match>& matches, std::size_t page) {
  if (matches.empty()) return std::nullopt;
  const auto it = std::lower_bound(matches.begin(), matches.end(), page,
                                   [](const Match& m, std::size_t p) { return m.page < p; });
  return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
}

const quarn_render::text::PageText* stored_text(const DocView& view, std::size_t page) {
  const auto it = view.cache.page_text.find(page);
  return it == view.cache.page_text.end() ? nullptr : it->second.get();
}

// Drops the rectangles no match refers to any more once they outnumber the
// live ones, so a long search does not keep growing the list.
void compact_rects(find::Find& f) {
  std::size_t live = 0;
  for (const Match& m : f.matches) live += m.rect_count;
  if (f.rects.size() <= 2 * live + 64) return;
  std::vector<find::TextRect> kept;
  kept.reserve(live);
  for (Match& m : f.matches) {
    const std::uint32_t first = static_cast<std::uint32_t>(kept.size());
    kept.insert(kept.end(), f.rects.begin() + m.first_rect, f.rects.begin() + m.first_rect + m.rect_count);
    m.first_rect = first;
  }
  f.rects = std::move(kept);
}

// Makes match `i` current and goes to its page as a page jump does.
void go_to(DocView& view, std::size_t i) {
  find::Find& f = *view.find;
  f.current = i;
  const std::size_t page = f.matches[i].page;
  view.go_to_page(page);
  view.dest_anchor.reset();
  view.flash_match(page);
}

}  // namespace

void DocView::rerun_find() {
  if (!find) return;
  find::Find& f = *find;
  f.searched = f.query;
  find::content_dropped(f);
  const bool keep = f.anchor_page && f.run_page && !f.navigated && *f.run_page == current_page;
  const std::size_t anchor = keep ? *f.anchor_page : current_page;
  f.anchor_page = anchor;
  f.run_page = current_page;
  f.navigated = false;
  if (find::blank(f.searched)) return;

  std::vector<std::size_t> pages;
  pages.reserve(cache.page_text.size());
  for (const auto& [page, text] : cache.page_text)
    if (text) pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  for (std::size_t page : pages) {
    std::vector<Match> hits =
        find::search_page(*cache.page_text.at(page), page, f.searched, f.case_sensitive, f.whole_words, f.rects,
                          f.context_budget);
    f.matches.insert(f.matches.end(), hits.begin(), hits.end());
    f.set_done(page, true);
    if (!cache.page_text.at(page)->notes.empty()) f.unread.insert(page);
  }
  for (std::size_t page : cache.text_failed) {
    f.set_done(page, true);
    f.unread.insert(page);
  }

  f.current = first_from(f.matches, anchor);
  if (f.current) {
    const std::size_t page = f.matches[*f.current].page;
    f.run_page = page;
    flash_match(page);
  }
}

void DocView::refresh_find_page(std::size_t page) {
  if (!find) return;
  find::Find& f = *find;
  const quarn_render::text::PageText* text = stored_text(*this, page);
  const bool failed = !text && cache.text_failed.contains(page);
  if (!text && !failed) return;  // neither arrived: nothing to merge
  if (text && find::blank(f.searched)) return;

  std::optional<Match> remembered;
  if (f.current && *f.current < f.matches.size()) remembered = f.matches[*f.current];
  const bool anchored = !f.navigated && f.anchor_page && f.run_page && *f.run_page == current_page;
  if (!anchored && !f.navigated && (f.anchor_page || f.run_page)) find::note_navigation(f);

  // The page's old hits go; its new ones take their place in page order.
  const auto lo = std::lower_bound(f.matches.begin(), f.matches.end(), page,
                                   [](const Match& m, std::size_t p) { return m.page < p; });
  const auto hi = std::upper_bound(lo, f.matches.end(), page,
                                   [](std::size_t p, const Match& m) { return p < m.page; });
  const auto at = f.matches.erase(lo, hi);
  if (text) {
    std::vector<Match> hits = find::search_page(*text, page, f.searched, f.case_sensitive, f.whole_words, f.rects,
                                                f.context_budget);
    f.matches.insert(at, hits.begin(), hits.end());
  }
  f.set_done(page, true);
  if (!text || !text->notes.empty()) f.unread.insert(page);
  else f.unread.erase(page);
  compact_rects(f);

  if (anchored) {
    f.current = first_from(f.matches, *f.anchor_page);
    // A page whose text could not be read lands the jump as well: the
    // first match from the target may lie beyond it.
    if (f.current && !(remembered && remembered->same_hit(f.matches[*f.current]))) {
      const std::size_t to = f.matches[*f.current].page;
      f.run_page = to;
      flash_match(to);
    }
    return;
  }
  f.current.reset();
  if (remembered) {
    const auto it = std::find_if(f.matches.begin(), f.matches.end(),
                                 [&](const Match& m) { return m.same_hit(*remembered); });
    if (it != f.matches.end()) f.current = static_cast<std::size_t>(it - f.matches.begin());
  }
  if (!f.current) f.current = first_from(f.matches, current_page);
}

void DocView::find_step(bool forward) {
  if (!find || find->matches.empty()) return;
  const std::size_t n = find->matches.size();
  const std::size_t c = std::min(find->current.value_or(0), n - 1);
  go_to(*this, forward ? (c + 1) % n : (c + n - 1) % n);
}

void DocView::go_to_match(std::size_t index) {
  if (!find || index >= find->matches.size()) return;
  go_to(*this, index);
}

void DocView::flash_match(std::size_t page) {
  float fraction = 0.0f;
  if (find && find->current && *find->current < find->matches.size() && page < page_count &&
      page < page_heights.size()) {
    const Match& m = find->matches[*find->current];
    // The hit's top is known while its page's hits are current.
    const float height = page_heights[page];
    if (find->done(m.page) && height > 0.0f)
      fraction = std::clamp((m.top - find::kFlashMargin) / height, 0.0f, 1.0f);
  }
  scroll_to = ScrollTo{page, fraction};
  current_page = page;
  reset_wheel_state(*this);
  stop_fling_and_glide(*this);
}

}  // namespace quarn_desktop::canvas
