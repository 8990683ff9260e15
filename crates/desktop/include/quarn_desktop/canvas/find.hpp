#pragma once
// The find state of one document view: the query, the options, every hit
// found so far and the current one, and where the search counts from.
//
// Hits arrive page by page as the render pool extracts page texts. Each hit
// keeps what painting and scrolling need of it (its line rectangles and the
// top of its first glyph), so the full page texts need not stay in memory
// for the whole document: the view may let them go and asks again only for
// pages whose hits are not yet known for the current query.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::canvas::find {

using TextRect = quarn_render::text::Rect;  // x0, y0, x1, y1 in the page's view units

// Characters of context on each side of a hit in a list of hits.
inline constexpr std::size_t kContext = 36;
// At most this many hits of one run keep their context.
inline constexpr std::size_t kContextBudget = 2000;
// Pages the notice of unread pages names before it breaks off.
inline constexpr std::size_t kListedUnread = 8;

// The three parts of a hit as a list shows it, each with its runs of white
// space made one space and trimmed.
struct Snippet {
  std::string before;
  std::string hit;
  std::string after;
  bool operator==(const Snippet&) const = default;
};

// The snippet of glyphs [start, end) of the text. Every range is clamped
// to the text at both ends, so a hit that no longer fits the text (a start
// past the end) shows as empty parts instead of reading out of bounds.
Snippet snippet(const quarn_render::text::PageText& text, std::size_t start, std::size_t end);

// Runs of white space (line breaks too) as one space, without leading or
// trailing white space.
std::string collapse_space(std::string_view text);

// One hit: glyphs [start, end) of its page's text. Its rectangles are
// `Find::rects[first_rect .. first_rect + rect_count)`. The context is
// taken while the page's text is at hand, since the view may let the text
// go; none once the run's budget is spent.
struct Match {
  std::uint32_t page = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  float top = 0;  // top edge of the start glyph's box
  std::uint32_t first_rect = 0;
  std::uint32_t rect_count = 0;
  std::shared_ptr<const Snippet> context;
  bool same_hit(const Match& o) const { return page == o.page && start == o.start && end == o.end; }
};

struct Find {
  std::string query;
  std::string searched;  // the query of the last run
  std::vector<Match> matches;  // by (page, start)
  std::optional<std::size_t> current;
  bool case_sensitive = false;
  bool whole_words = false;
  std::optional<std::size_t> anchor_page;
  std::optional<std::size_t> run_page;
  bool navigated = false;
  bool refocus = false;
  bool bar_hidden = false;
  std::size_t context_budget = kContextBudget;  // contexts this run may still keep

  // The line rectangles of all matches, grouped by page in match order.
  std::vector<TextRect> rects;
  // Per page: its hits for `searched` and the options are in `matches`
  // (or its text could not be extracted).
  std::vector<bool> page_done;
  std::size_t done_count = 0;
  // The searched pages whose text could not be read, in whole or in part:
  // a hit there may be missing, and the bar says so.
  std::set<std::size_t> unread;

  bool done(std::size_t page) const { return page < page_done.size() && page_done[page]; }
  void set_done(std::size_t page, bool on);
  void clear_done();
};

// Whether the text holds nothing but whitespace (or nothing).
bool blank(std::string_view text);

// While a find is open with a query, the canvas keeps extracting page texts.
bool wants_page_texts(const std::optional<Find>& find);

// Every explicit jump of the view: the next run counts from where the view
// is then.
void note_navigation(Find& find);
// The view's page content went away (an edit): the hits go, the query, the
// options and the anchor stay.
void content_dropped(Find& find);
// One page's text went away because the page changed; its hits stay until
// the page is searched again, but they are not painted meanwhile.
void page_dropped(Find& find, std::size_t page);

// The page's hits as matches (rectangles appended to `rects`).
// The page's hits as matches (rectangles appended to `rects`), the first
// `context_budget` of them with their context (the budget counts down).
std::vector<Match> search_page(const quarn_render::text::PageText& text, std::size_t page,
                               std::string_view searched, bool case_sensitive, bool whole_words,
                               std::vector<TextRect>& rects, std::size_t& context_budget);

// The status text of the bar: empty, "{c} of {n}{more}", "No matches" or
// "Searching… {s}/{p}".
std::string status_text(const Find& find, std::size_t searched_pages, std::size_t page_count);

// The bar's notice of the pages whose text could not be read in full:
// empty, or "Page 3's text could not be read in full: matches there may be
// missing" (and the like for several pages).
std::string unread_notice(const Find& find);

// Fills the page's match rectangles over the drawn page.
void paint_matches(const weft_ui::tk::Painter& painter, const Find& find, std::size_t page,
                   const xform::PageXform& xf, const weft_ui::tk::Rect& clip);

inline constexpr float kFlashMargin = 60.0f;

}  // namespace quarn_desktop::canvas::find
