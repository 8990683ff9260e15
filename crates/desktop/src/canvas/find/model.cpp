// The find record's own bookkeeping: which pages are searched, the hits of
// one page with their rectangles, the bar's status text and the painting
// of the hits over a drawn page.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/find.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::canvas::find {

namespace tk = weft_ui::tk;

namespace {

// Premultiplied fills of a hit and of the current hit.
constexpr tk::Color32 kMatchFill = tk::Color32::premultiplied(90, 76, 0, 90);
constexpr tk::Color32 kCurrentFill = tk::Color32::premultiplied(110, 60, 0, 110);

// Only ASCII white space counts, so the bytes of a wider character such as a no-break space make a
// text non-blank.
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Keeps done_count equal to the number of set flags: giving a flag the value it already has
// changes nothing, so merging a page twice counts it once.
void Find::set_done(std::size_t page, bool on) {
  if (page >= page_done.size()) {
    // A page past the end already counts as not done, so clearing it need not grow the list.
    if (!on) return;
    page_done.resize(page + 1, false);
  }
  if (page_done[page] == on) return;
  page_done[page] = on;
  if (on)
    ++done_count;
  else
    --done_count;
}

void Find::clear_done() {
  page_done.clear();
  done_count = 0;
}

// An empty text is blank too, since all_of holds for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_space(static_cast<unsigned char>(c)); });
}

// Goes by the text last searched, not the one being typed, so an open bar without a search asks
// for no page texts.
bool wants_page_texts(const std::optional<Find>& find) { return find && !blank(find->searched); }

// With both pages gone and the flag set, the next rerun_find anchors at the page then current
// instead of at the old anchor.
void note_navigation(Find& find) {
  find.anchor_page.reset();
  find.run_page.reset();
  find.navigated = true;
}

// Matches hold indices into the rectangles and current is an index into the matches, so the three
// must go together. The searched text and the options stay.
void content_dropped(Find& find) {
  find.context_budget = kContextBudget;
  find.matches.clear();
  find.rects.clear();
  find.current.reset();
  find.clear_done();
  find.unread.clear();
}

// The page's matches stay in the list: paint_matches skips them while the page is not done, and
// refresh_find_page replaces them once the text is back.
void page_dropped(Find& find, std::size_t page) {
  find.set_done(page, false);
  find.unread.erase(page);
}

std::string collapse_space(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A gap is only noted here and written before the next visible character, so leading and
      // trailing space vanish: "  a   b " gives "a b".
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(ch);
  }
  return out;
}

Snippet snippet(const quarn_render::text::PageText& text, std::size_t start, std::size_t end) {
  const std::size_t len = text.glyphs.size();
  const std::size_t s = std::min(start, len);
  const std::size_t e = std::clamp(end, s, len);
  // A start past the last glyph would put this beyond s; the cap keeps the range from running
  // backwards.
  const std::size_t from = std::min(start > kContext ? start - kContext : 0, s);
  // Since e is at most len, the subtraction cannot wrap, and the sum is formed only when it stays
  // inside the text.
  const std::size_t to = len - e > kContext ? e + kContext : len;
  return {collapse_space(text.text_of(from, s)), collapse_space(text.text_of(s, e)),
          collapse_space(text.text_of(e, to))};
}

// Appends the page's rectangles to the caller's list and gives each match its slice by index. The
// context budget runs on across pages: each match takes one, and matches found after it reaches
// zero carry no snippet.
std::vector<Match> search_page(const quarn_render::text::PageText& text, std::size_t page, std::string_view searched,
                               bool case_sensitive, bool whole_words, std::vector<TextRect>& rects,
                               std::size_t& context_budget) {
  std::vector<Match> out;
  const auto hits =
      text.find_opts_limited(searched, case_sensitive, whole_words, std::numeric_limits<std::size_t>::max());
  out.reserve(hits.size());
  for (const auto& [start, end] : hits) {
    Match m;
    m.page = static_cast<std::uint32_t>(page);
    m.start = static_cast<std::uint32_t>(start);
    m.end = static_cast<std::uint32_t>(end);
    if (start < text.glyphs.size()) {
      const TextRect& box = text.glyphs[start].rect;
      m.top = std::min(box[1], box[3]);
    }
    m.first_rect = static_cast<std::uint32_t>(rects.size());
    for (const TextRect& r : text.line_rects(start, end)) rects.push_back(r);
    m.rect_count = static_cast<std::uint32_t>(rects.size() - m.first_rect);
    if (context_budget > 0) {
      --context_budget;
      m.context = std::make_shared<const Snippet>(snippet(text, start, end));
    }
    out.push_back(std::move(m));
  }
  return out;
}

// With current at 2 and 12 matches this gives "3 of 12", and "3 of 12+" while pages remain to be
// searched.
std::string status_text(const Find& find, std::size_t searched_pages, std::size_t page_count) {
  if (blank(find.query)) return {};
  if (!find.matches.empty()) {
    const std::size_t c = find.current ? *find.current + 1 : 0;
    return i18n::fmt(i18n::t("{c} of {n}{more}"), {{"c", std::to_string(c)},
                                                   {"n", std::to_string(find.matches.size())},
                                                   {"more", searched_pages < page_count ? "+" : ""}});
  }
  if (searched_pages >= page_count) return i18n::t("No matches");
  return i18n::fmt(i18n::t("Searching… {s}/{p}"),
                   {{"s", std::to_string(searched_pages)}, {"p", std::to_string(page_count)}});
}

std::string unread_notice(const Find& find) {
  if (find.unread.empty() || blank(find.searched)) return {};
  std::string pages;
  std::size_t listed = 0;
  for (std::size_t page : find.unread) {
    // Once kListedUnread page numbers are written, a single ellipsis stands for the rest.
    if (listed == kListedUnread) {
      pages += "…";
      break;
    }
    if (listed++ > 0) pages += ", ";
    pages += std::to_string(page + 1);
  }
  if (find.unread.size() == 1)
    return i18n::fmt(
        i18n::t("Page {pages}: the page's text could not be read in full, so matches there may be missing"),
        {{"pages", pages}});
  return i18n::fmt(
      i18n::t("Pages {pages}: the pages' text could not be read in full, so matches there may be missing"),
      {{"pages", pages}});
}

void paint_matches(const tk::Painter& painter, const Find& find, std::size_t page, const xform::PageXform& xf,
                   const tk::Rect& clip) {
  // Hits of a page that changed since it was searched are not shown until
  // the page is searched again.
  if (!find.done(page)) return;
  // The binary search needs the matches in page order, which rerun_find and refresh_find_page
  // keep.
  const auto first = std::lower_bound(find.matches.begin(), find.matches.end(), page,
                                      [](const Match& m, std::size_t p) { return m.page < p; });
  const tk::Painter clipped = painter.with_clip(painter.clip_rect().intersect(clip.expand(2.0f)));
  for (auto it = first; it != find.matches.end() && it->page == page; ++it) {
    const bool current = find.current && *find.current == static_cast<std::size_t>(it - find.matches.begin());
    const std::size_t end = std::min<std::size_t>(it->first_rect + it->rect_count, find.rects.size());
    for (std::size_t i = it->first_rect; i < end; ++i) {
      const TextRect& r = find.rects[i];
      const tk::Vec2 a = xf.view_to_screen({r[0], r[1]});
      const tk::Vec2 b = xf.view_to_screen({r[2], r[3]});
      // The transform may swap the corners, so they are put in order again before filling.
      const tk::Rect shown =
          tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
      clipped.rect_filled(shown.expand(1.0f), 2.0f, current ? kCurrentFill : kMatchFill);
    }
  }
}

}  // namespace quarn_desktop::canvas::find
