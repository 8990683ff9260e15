// Find on a document view: the options, runs and their anchor, pages whose
// text arrives in any order, stepping with wrap-around, bringing a hit into
// view, the bar's status text and the page texts the view keeps and asks
// for while a find is open.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/canvas/view_options.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::canvas;
using quarn_render::text::PageText;

PageInfo page_info() {
  PageInfo p;
  p.bbox = {0, 0, 612, 792};
  p.size = {612, 792};
  return p;
}

DocView view_of(std::size_t pages) {
  std::vector<PageInfo> list(pages, page_info());
  return DocView::create(quarn_desktop::DocId{1}, list, {});
}

// A page of text lines, one glyph per character, 6 points wide and 10 high,
// each line 20 points below the one before from `top`.
std::shared_ptr<const PageText> lines(std::vector<std::string> rows, float top = 100) {
  auto text = std::make_shared<PageText>();
  for (std::size_t l = 0; l < rows.size(); ++l) {
    float x = 50;
    bool space = false;
    for (char c : rows[l]) {
      if (c == ' ') {
        space = true;
        x += 6;
        continue;
      }
      quarn_render::text::TextGlyph g;
      g.text = std::string(1, c);
      const float y = top + 20.0f * static_cast<float>(l);
      g.rect = {x, y, x + 6, y + 10};
      text->glyphs.push_back(g);
      text->lines.push_back(static_cast<std::uint32_t>(l));
      text->spaces.push_back(space);
      space = false;
      x += 6;
    }
  }
  return text;
}

// The page's text arrives in the view as the render pool hands it over.
void arrive(DocView& v, std::size_t page, std::shared_ptr<const PageText> text) {
  v.cache.page_text[page] = std::move(text);
  v.refresh_find_page(page);
}

void fail(DocView& v, std::size_t page) {
  v.cache.text_failed.insert(page);
  v.refresh_find_page(page);
}

void open(DocView& v, std::string query) {
  v.find.emplace();
  v.find->query = std::move(query);
  v.rerun_find();
}

std::vector<std::size_t> pages_of(const find::Find& f) {
  std::vector<std::size_t> out;
  for (const auto& m : f.matches) out.push_back(m.page);
  return out;
}

TEST(CanvasFind, OptionsAndQueryWhitespace) {
  const auto text = lines({"The theme of the", "other Theatre"});
  struct Case {
    const char* query;
    bool case_sensitive;
    bool whole_words;
    std::size_t hits;
  } cases[] = {
      {"the", false, false, 5},        {"the", true, false, 3},   {"the", false, true, 2},
      {"the", true, true, 1},          {"  the   theme ", false, false, 1},
      {"of the other", false, false, 1},  // across a line change
      {"   ", false, false, 0},        {"", false, false, 0},
  };
  for (const Case& c : cases) {
    DocView v = view_of(1);
    v.cache.page_text[0] = text;
    v.find.emplace();
    v.find->query = c.query;
    v.find->case_sensitive = c.case_sensitive;
    v.find->whole_words = c.whole_words;
    v.rerun_find();
    SCOPED_TRACE(c.query);
    EXPECT_EQ(v.find->matches.size(), c.hits);
    EXPECT_EQ(v.find->current.has_value(), c.hits > 0);
    EXPECT_EQ(v.find->searched, c.query);
  }
}

TEST(CanvasFind, RunCountsFromTheAnchorUntilTheViewMoves) {
  DocView v = view_of(4);
  v.cache.page_text[0] = lines({"the theme"});
  v.cache.page_text[1] = lines({"nothing here"});
  v.cache.page_text[3] = lines({"then theme"});
  v.current_page = 1;
  open(v, "the");
  ASSERT_EQ(pages_of(*v.find), (std::vector<std::size_t>{0, 0, 3, 3}));
  EXPECT_EQ(v.find->current, 2u);  // the first at or after page 1
  EXPECT_EQ(v.current_page, 3u);   // brought there
  EXPECT_EQ(v.find->anchor_page, 1u);
  EXPECT_EQ(v.find->run_page, 3u);

  // Refining while the view stays where the run put it keeps the anchor.
  v.find->query = "them";
  v.rerun_find();
  EXPECT_EQ(v.find->anchor_page, 1u);
  EXPECT_EQ(v.find->current, 1u);  // page 3's "theme"
  EXPECT_EQ(v.find->matches[*v.find->current].page, 3u);

  // Only hits before the anchor: the first of the document.
  v.find->query = "the theme";
  v.rerun_find();
  ASSERT_EQ(pages_of(*v.find), (std::vector<std::size_t>{0}));
  EXPECT_EQ(v.find->current, 0u);
  EXPECT_EQ(v.current_page, 0u);

  // After an explicit jump the next run counts from the page shown.
  v.go_to_page(2);
  EXPECT_TRUE(v.find->navigated);
  v.find->query = "the";
  v.rerun_find();
  EXPECT_EQ(v.find->anchor_page, 2u);
  EXPECT_EQ(v.find->matches[*v.find->current].page, 3u);
  EXPECT_FALSE(v.find->navigated);

  // An option change empties `searched`, so the next frame runs again.
  v.find->case_sensitive = true;
  v.find->searched.clear();
  v.rerun_find();
  EXPECT_EQ(v.find->matches.size(), 4u);
}

TEST(CanvasFind, PagesArrivingOutOfOrder) {
  DocView v = view_of(5);
  open(v, "ab");
  EXPECT_TRUE(v.find->matches.empty());
  EXPECT_EQ(find::status_text(*v.find, v.find->done_count, 5), "Searching… 0/5");

  arrive(v, 3, lines({"ab ab"}));
  EXPECT_EQ(v.find->current, 0u);
  EXPECT_EQ(v.current_page, 3u);  // the first hit at or after page 0 so far
  EXPECT_EQ(find::status_text(*v.find, v.find->done_count, 5), "1 of 2+");

  // A page between the anchor and the current hit moves the view to it.
  arrive(v, 1, lines({"x ab"}));
  EXPECT_EQ(pages_of(*v.find), (std::vector<std::size_t>{1, 3, 3}));
  EXPECT_EQ(v.find->current, 0u);
  EXPECT_EQ(v.current_page, 1u);

  // A page without hits changes nothing.
  v.scroll_to.reset();
  arrive(v, 2, lines({"none"}));
  EXPECT_FALSE(v.scroll_to);
  EXPECT_EQ(v.find->current, 0u);

  // After a step the current hit stays the same entry and the view stays.
  v.find_step(true);
  EXPECT_EQ(v.find->current, 1u);
  EXPECT_EQ(v.current_page, 3u);
  v.scroll_to.reset();
  arrive(v, 0, lines({"ab ab ab"}));
  EXPECT_EQ(pages_of(*v.find), (std::vector<std::size_t>{0, 0, 0, 1, 3, 3}));
  EXPECT_EQ(v.find->current, 4u);  // page 3's first hit, moved by the inserted ones
  EXPECT_FALSE(v.scroll_to);
  EXPECT_EQ(v.current_page, 3u);

  // A failed page still counts as searched.
  EXPECT_EQ(find::status_text(*v.find, v.find->done_count, 5), "5 of 6+");
  fail(v, 4);
  EXPECT_EQ(v.find->done_count, 5u);
  EXPECT_EQ(find::status_text(*v.find, v.find->done_count, 5), "5 of 6");

  // The matches stay sorted by page, then start.
  EXPECT_TRUE(std::is_sorted(v.find->matches.begin(), v.find->matches.end(),
                             [](const find::Match& a, const find::Match& b) {
                               return std::pair(a.page, a.start) < std::pair(b.page, b.start);
                             }));

  // An edit empties the hits; they come back page by page.
  cache::invalidate_content(v);
  EXPECT_TRUE(v.find->matches.empty());
  EXPECT_FALSE(v.find->current);
  EXPECT_EQ(v.find->done_count, 0u);
  EXPECT_EQ(v.find->searched, "ab");
  arrive(v, 1, lines({"ab"}));
  EXPECT_EQ(v.find->matches.size(), 1u);
}

// A page whose text can no longer be read takes its hits away; a jump
// still waiting to land on the first hit from its page lands on the next.
TEST(CanvasFind, AFailedPageLandsAWaitingJump) {
  struct Case {
    const char* what;
    std::vector<std::size_t> arrivals;  // pages with one hit, in order
    std::optional<std::size_t> moved_to;
    std::size_t failed;
    std::optional<std::size_t> current;  // the current hit's page
    std::size_t shown;
    bool flashed;
  };
  for (const Case c : {
           Case{"the failed page held the current hit", {3, 1}, {}, 1, 3, 3, true},
           Case{"the failed page held no hit", {3}, {}, 2, 3, 3, false},
           Case{"no hit is left", {1}, {}, 1, {}, 1, false},
           Case{"the view was moved: the jump is given up", {3, 1}, 2, 1, 3, 2, false},
       }) {
    SCOPED_TRACE(c.what);
    DocView v = view_of(5);
    open(v, "ab");
    for (std::size_t page : c.arrivals) arrive(v, page, lines({"ab"}));
    if (c.moved_to) v.go_to_page(*c.moved_to);
    v.scroll_to.reset();
    // An edit of the page lets its text go; reading it again fails.
    cache::page_changed(v, c.failed);
    fail(v, c.failed);
    ASSERT_EQ(v.find->current.has_value(), c.current.has_value());
    if (c.current) EXPECT_EQ(v.find->matches[*v.find->current].page, *c.current);
    EXPECT_EQ(v.current_page, c.shown);
    EXPECT_EQ(v.scroll_to.has_value(), c.flashed);
    if (c.flashed) EXPECT_EQ(v.find->run_page, c.shown);
  }
}

TEST(CanvasFind, StepsWrapAndBringTheHitIntoView) {
  DocView v = view_of(2);
  v.cache.page_text[0] = lines({"aa", "x", "aa"}, 30);  // hits at tops 30 and 70
  v.cache.page_text[1] = lines({"aa"}, 400);
  open(v, "aa");
  ASSERT_EQ(v.find->matches.size(), 3u);
  EXPECT_EQ(v.scroll_to, (ScrollTo{0, 0.0f}));  // within 60 points of the top

  v.find_step(false);  // Previous on the first: the last
  EXPECT_EQ(v.find->current, 2u);
  EXPECT_EQ(v.current_page, 1u);
  EXPECT_EQ(v.scroll_to, (ScrollTo{1, (400.0f - 60.0f) / 792.0f}));
  EXPECT_EQ(v.back_history, (std::vector<std::size_t>{0}));
  v.find_step(true);  // Next on the last: the first
  EXPECT_EQ(v.find->current, 0u);
  EXPECT_EQ(v.current_page, 0u);

  v.go_to_match(1);
  EXPECT_EQ(v.find->current, 1u);
  EXPECT_EQ(v.scroll_to, (ScrollTo{0, (70.0f - 60.0f) / 792.0f}));
  v.go_to_match(3);  // out of range
  EXPECT_EQ(v.find->current, 1u);

  DocView one = view_of(1);
  one.cache.page_text[0] = lines({"solo"});
  open(one, "solo");
  one.find_step(true);
  EXPECT_EQ(one.find->current, 0u);
  one.find_step(false);
  EXPECT_EQ(one.find->current, 0u);

  DocView none = view_of(1);
  open(none, "zz");
  none.find_step(true);  // nothing to step to
  EXPECT_FALSE(none.find->current);
}

// Pages whose text could not be read, in whole or in part, are named under
// the hits until they are read again in full.
TEST(CanvasFind, PagesReadInPartOrNotAtAllAreNamed) {
  DocView v = view_of(4);
  open(v, "ab");
  EXPECT_EQ(find::unread_notice(*v.find), "");
  arrive(v, 0, lines({"ab"}));
  auto partial = std::make_shared<PageText>(*lines({"ab ab"}));
  partial->notes = {"text in font X was skipped: 2 glyphs map to no characters"};
  arrive(v, 1, partial);
  EXPECT_EQ(v.find->matches.size(), 3u);  // what was read is searched
  EXPECT_EQ(find::unread_notice(*v.find),
            "Page 2: the page's text could not be read in full, so matches there may be missing");
  fail(v, 3);
  EXPECT_EQ(find::unread_notice(*v.find),
            "Pages 2, 4: the pages' text could not be read in full, so matches there may be missing");
  arrive(v, 1, lines({"ab"}));
  EXPECT_EQ(find::unread_notice(*v.find),
            "Page 4: the page's text could not be read in full, so matches there may be missing");
  // A new run names the unread pages it searched again.
  v.cache.page_text[2] = partial;
  v.find->query = "b";
  v.rerun_find();
  EXPECT_EQ(find::unread_notice(*v.find),
            "Pages 3, 4: the pages' text could not be read in full, so matches there may be missing");
}

// Every opening puts a fresh record in a closed view and only asks for the
// keyboard in an open one; the "find" view option opens and searches at once.
TEST(CanvasFind, OpeningAndTheFindOption) {
  DocView v = view_of(3);
  v.cache.page_text[0] = lines({"ab"});
  v.cache.page_text[2] = lines({"ab ab"});
  v.current_page = 1;
  const auto applied = apply_view_option(v, "find", "ab");
  ASSERT_TRUE(applied && *applied);
  ASSERT_TRUE(v.find);
  EXPECT_EQ(v.find->query, "ab");
  EXPECT_EQ(v.find->searched, "ab");
  EXPECT_EQ(pages_of(*v.find), (std::vector<std::size_t>{0, 2, 2}));
  EXPECT_EQ(v.find->current, 1u);  // the first hit from the view's page on
  EXPECT_TRUE(v.find->refocus);

  v.find->refocus = false;
  v.find->whole_words = true;
  find::open_find(v);  // already open: the record stays
  EXPECT_EQ(v.find->query, "ab");
  EXPECT_TRUE(v.find->whole_words);
  EXPECT_TRUE(v.find->refocus);

  v.find.reset();  // closed, then opened again: nothing of the last one
  find::open_find(v);
  ASSERT_TRUE(v.find);
  EXPECT_EQ(v.find->query, "");
  EXPECT_EQ(v.find->searched, "");
  EXPECT_TRUE(v.find->matches.empty());
  EXPECT_FALSE(v.find->whole_words);
  EXPECT_FALSE(v.find->case_sensitive);
  EXPECT_TRUE(v.find->refocus);
}

TEST(CanvasFind, StatusText) {
  find::Find f;
  EXPECT_EQ(find::status_text(f, 0, 3), "");
  f.query = "  ";
  EXPECT_EQ(find::status_text(f, 3, 3), "");
  f.query = "x";
  EXPECT_EQ(find::status_text(f, 1, 3), "Searching… 1/3");
  EXPECT_EQ(find::status_text(f, 3, 3), "No matches");
  f.matches.resize(12);
  f.current = 9;
  EXPECT_EQ(find::status_text(f, 2, 3), "10 of 12+");  // still searching
  EXPECT_EQ(find::status_text(f, 3, 3), "10 of 12");
}

// While a query is open every page text stays, whatever the store's usual
// limit: a page whose hits are known is not asked for again, and a new
// query searches every page at once. Closed, the store is trimmed again.
TEST(CanvasFind, KeepsEveryPageTextWhileAQueryIsOpen) {
  constexpr std::size_t kPages = 40;
  std::vector<PageInfo> list(kPages, page_info());
  DocView v = DocView::create(quarn_desktop::DocId{1}, list, {});
  open(v, "page");
  for (std::size_t p = 0; p < kPages; ++p) arrive(v, p, lines({"page " + std::to_string(p)}));
  ASSERT_EQ(v.find->matches.size(), kPages);
  const std::size_t current = *v.find->current;

  cache::PlanFrame frame;
  frame.on_screen = {30};  // far from the current page
  cache::plan_renders(v, list, frame);
  EXPECT_TRUE(std::none_of(v.cache.planned.begin(), v.cache.planned.end(),
                           [](const auto& r) { return cache::text_only(r); }));
  (void)cache::prepare_render_queue(v, list, 1.0f);
  EXPECT_EQ(v.cache.page_text.size(), kPages);
  EXPECT_TRUE(v.cache.page_text.contains(39));

  EXPECT_EQ(v.find->matches.size(), kPages);
  EXPECT_EQ(v.find->current, current);
  EXPECT_EQ(v.find->done_count, kPages);
  const find::Match& last = v.find->matches.back();
  EXPECT_EQ(last.rect_count, 1u);
  EXPECT_FLOAT_EQ(v.find->rects[last.first_rect][1], 100.0f);
  v.go_to_match(kPages - 1);
  EXPECT_EQ(v.scroll_to, (ScrollTo{kPages - 1, 40.0f / 792.0f}));

  // A new query finds its hits on every page without asking for any text.
  v.find->query = "page 3";
  v.rerun_find();
  EXPECT_EQ(v.find->matches.size(), 11u);  // pages 3 and 30 to 39
  cache::plan_renders(v, list, frame);
  EXPECT_TRUE(std::none_of(v.cache.planned.begin(), v.cache.planned.end(),
                           [](const auto& r) { return cache::text_only(r); }));

  // A changed page is searched again and not painted meanwhile.
  cache::page_changed(v, 30);
  EXPECT_FALSE(v.find->done(30));

  v.find.reset();
  (void)cache::prepare_render_queue(v, list, 1.0f);
  EXPECT_LE(v.cache.page_text.size(), cache::kMaxAdmittedPages + 1);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
