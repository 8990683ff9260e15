// The Search view drawn headless over the view's find: hits per page
// against pdftotext on a generated document, the row cap with the full
// count, the status texts while pages are still being read, the options
// restarting the find, going to a hit, and the clamped snippet ranges.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/panels/search_ui.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace qd = quarn_desktop;
namespace search = quarn_desktop::panels::search_ui;
namespace tk = weft_ui::tk;
using quarn_render::text::PageText;

// A page of text lines, one glyph per character, words apart by one space.
std::shared_ptr<const PageText> lines(const std::vector<std::string>& rows) {
  // Glyphs sit on a fixed grid: each is 6 wide and 10 high, rows are 20 apart from y 100, and a
  // space moves x by 6 without making a glyph. "a b" gives a at x 50 and b at x 62, with spaces
  // {false, true}. The three vectors grow together, so one index means the same glyph in each.
  auto text = std::make_shared<PageText>();
  for (std::size_t l = 0; l < rows.size(); ++l) {
    float x = 50;
    // Starts afresh on every row, so a line break is told by the line number alone and not by a
    // space mark on the next row's first glyph.
    bool space = false;
    for (char c : rows[l]) {
      if (c == ' ') {
        // A run of spaces sets the flag once, so the next glyph carries a single mark however wide
        // the gap is.
        space = true;
        x += 6;
        continue;
      }
      quarn_render::text::TextGlyph g;
      g.text = std::string(1, c);
      const float y = 100.0f + 20.0f * static_cast<float>(l);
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

// Holds one app, one headless context and one clock per test. open() must come first; after that
// each run() draws the panel for one frame, and the helpers further down read the access nodes
// that frame left.
struct Search : testing::Test {
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();
  tk::Context ctx;
  double time = 0;
  qd::DocId doc{};

  // The ASSERT leaves only this helper, not the test that called it. The find is made here because
  // the panel draws nothing for a view that has none.
  void open(const std::vector<std::uint8_t>& bytes) {
    auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, bytes, true);
    ASSERT_TRUE(id) << id.error();
    doc = *id;
    view().find.emplace();
  }
  // The tests open a single document, so its view is the one at 0; at() throws if there is none.
  qd::canvas::DocView& view() { return app->view_state.views.at(0); }
  // Needs a view that has a find. Once view().find has been reset, look at view().find itself
  // instead.
  qd::canvas::find::Find& find() { return *view().find; }

  // Draws the panel alone, without the canvas or the rest of the window. What the panel asks for
  // through `out` ends with the frame, so the tests judge by the view's state and by the access
  // nodes.
  void run(std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    // The screen is far taller than a real one: 2000 rows could each take 100 units before the
    // list reached its lower edge.
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {420, 200000});
    // The clock goes on from frame to frame by a sixtieth of a second and is never set back within
    // a test.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    qd::panels::InspectorRequests out;
    std::optional<qd::editing::bookmarks::Renaming> renaming;
    const auto* d = app->docs.session.get(doc);
    const qd::theme::Tokens tokens = qd::theme::Tokens::light();
    qd::panels::InspectorContext ic{
        qd::state::RightPanel::Search, d->info(), *d, view(), tokens, false, true, false, false, renaming, out};
    search::panel(ui, ic);
    ctx.end_frame();
  }
  // Move, press and release each get a frame of their own. The point is taken by value, so it
  // stays good while the frames drawn here replace the nodes it was read from.
  void click_at(tk::Vec2 at) {
    run({tk::event::PointerMoved{at}});
    run({tk::event::PointerButton{at, tk::PointerButton::Primary, true}});
    run({tk::event::PointerButton{at, tk::PointerButton::Primary, false}});
  }

  // A hit row is a button that has a selected state at all: `selected` is an optional, so rows
  // holding false count too. Treat the pointers as good only until the next run().
  std::vector<const tk::AccessNode*> hit_rows() const {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::Button && n.selected) out.push_back(&n);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::Label) out.push_back(n.label);
    return out;
  }
  // Compares whole labels, so "1 instance" is not found inside a longer status, and an empty text
  // asks for a label that is there but blank.
  bool shows(std::string_view text) const {
    for (const auto& t : texts())
      if (t == text) return true;
    return false;
  }
  // The role is part of the search because a field and its caption may carry the same text. Gives
  // the first match, or null when there is none.
  const tk::AccessNode* node(std::string_view label, tk::Role role) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label && n.role == role) return &n;
    return nullptr;
  }
};

// Pages with a different number of "the" as a whole word among words that
// only hold it ("theme", "bathe") and capitals.
std::vector<std::uint8_t> text_pdf() {
  // Whole-word hits for "the" in any case are 3, 0, 3 and 4, ten in all. Page 2 has none on
  // purpose, so a heading for a page without hits would be noticed.
  const std::vector<std::vector<std::string>> pages = {
      {"the cat saw the theme", "THE end"},
      {"nothing to see here"},
      {"bathe in the sea", "The tide and the moon", "other themes"},
      {"The the THE tHe", "lathe"},
  };
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  for (const auto& rows : pages) {
    // "14 TL" sets the line step that each T* then moves down by, so every row becomes a text line
    // of its own. Rows go into the PDF strings unescaped and so must hold no parentheses or
    // backslashes.
    std::string content = "BT /F1 12 Tf 72 700 Td 14 TL\n";
    for (const auto& row : rows) content += "(" + row + ") Tj T*\n";
    content += "ET\n";
    b.add_page(content);
  }
  return b.build();
}

// `page` counts from zero while pdftotext counts from one, and giving the same number as first and
// last page limits the output to that page. `word` must be lower case, since only the text is
// lowered for the comparison.
std::size_t pdftotext_count(const std::filesystem::path& file, std::size_t page, const std::string& word) {
  quarn_platform::process::ToolRun run;
  const std::string k = std::to_string(page + 1);
  run.argv = {"pdftotext", "-f", k, "-l", k, file.string(), "-"};
  run.capture = true;
  run.max_output = 1 << 22;
  auto out = quarn_platform::process::system_runner()->run(run);
  // A bad exit status is recorded as a failure but what was printed is still counted; with no
  // output at all the count is 0.
  EXPECT_TRUE(out && out->status == 0);
  if (!out) return 0;
  // grep -o -i -w: case-blind whole words, letters, digits and "_" inside.
  const std::string text(out->out.begin(), out->out.end());
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::size_t n = 0;
  // The bound is written as a sum because text.size() - word.size() would wrap round for a text
  // shorter than the word.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = std::tolower(static_cast<unsigned char>(text[i + j])) == word[j];
    // In "theme" the m after the match rules it out, in "bathe" the a before it does. The start
    // and end of the text count as word edges.
    if (same && (i == 0 || !word_char(text[i - 1])) &&
        (i + word.size() == text.size() || !word_char(text[i + word.size()])))
      ++n;
  }
  return n;
}

TEST_F(Search, HitsPerPageMatchPdftotextAndAreGroupedUnderPageHeadings) {
  // The same bytes go to the app and to the file pdftotext reads, so both sides count one
  // document.
  const auto bytes = text_pdf();
  open(bytes);
  app_test::TempDir dir;
  const auto file = dir.write("text.pdf", bytes);
  // run() draws only the panel, so the page texts are read here and put into the view's cache by
  // hand.
  quarn_render::raster::PageRenderer renderer(std::make_shared<const quarn_cos::Contents>(bytes), {});
  for (std::size_t page = 0; page < 4; ++page) {
    auto text = renderer.filtered_text(page, {});
    ASSERT_TRUE(text) << text.error();
    view().cache.page_text[page] = *text;
  }
  find().query = "the";
  find().whole_words = true;
  run();
  run();

  std::map<std::size_t, std::size_t> per_page;
  for (const auto& m : find().matches) ++per_page[m.page];
  std::size_t total = 0;
  for (std::size_t page = 0; page < 4; ++page) {
    const std::size_t expected = pdftotext_count(file, page, "the");
    // Indexing the map makes a 0 for a page without hits, which is what page 2 needs to compare
    // equal.
    EXPECT_EQ(per_page[page], expected) << "page " << page + 1;
    EXPECT_EQ(shows("Page " + std::to_string(page + 1)), expected > 0) << "page " << page + 1;
    total += expected;
  }
  // Were every count 0, the comparisons above would hold without proving anything.
  ASSERT_GT(total, 0u);
  EXPECT_EQ(hit_rows().size(), total);
  EXPECT_TRUE(shows(std::to_string(total) + " instances"));
  EXPECT_TRUE(find().bar_hidden) << "the canvas hides its find bar";
}

TEST_F(Search, APageOfTwentyFiveHundredHitsListsTwoThousandRowsAndCountsThemAll) {
  open(open_support::pdf_bytes(1));
  // 50 rows of 50 single letters, each with a space or a row edge beside it, give 2500 whole words
  // on one page.
  std::vector<std::string> rows(50, std::string());
  for (auto& row : rows)
    for (int i = 0; i < 50; ++i) row += i ? " a" : "a";
  view().cache.page_text[0] = lines(rows);
  find().query = "a";
  find().whole_words = true;
  run();
  EXPECT_EQ(find().matches.size(), 2500u);
  // The cap is on the rows drawn; the matches and the status keep the full 2500.
  EXPECT_EQ(hit_rows().size(), search::kMaxRows);
  EXPECT_TRUE(shows("2500 instances"));
}

TEST_F(Search, TheStatusLineFollowsTheProgressOfTheReading) {
  open(open_support::pdf_bytes(10));
  // Three of the ten pages have a text, and that is where the 3 in the status below comes from.
  for (std::size_t page = 0; page < 3; ++page) view().cache.page_text[page] = lines({"nothing here"});
  run();
  EXPECT_TRUE(shows("")) << "an empty query has an empty status";
  find().query = "word";
  run();
  // The three bytes are an ellipsis in UTF-8. The space after them also ends the hex escape, which
  // would otherwise take in a digit that followed directly.
  EXPECT_TRUE(shows("Searching\xE2\x80\xA6 3 of 10 pages"));
  view().cache.page_text[3] = lines({"one word"});
  // A text that arrives while a query stands is handed to the find page by page. Index 3 is the
  // fourth page, so the status moves to 4 of 10 and takes the singular for one hit.
  view().refresh_find_page(3);
  run();
  EXPECT_TRUE(shows("1 instance (searching\xE2\x80\xA6 4 of 10 pages)"));
  for (std::size_t page = 4; page < 10; ++page) {
    view().cache.page_text[page] = lines({"more words"});
    view().refresh_find_page(page);
  }
  // All ten pages now have a text, so the new query is answered in full and the status drops its
  // searching part.
  find().query = "absent";
  run();
  EXPECT_TRUE(shows("0 instances"));
  EXPECT_TRUE(hit_rows().empty());
}

TEST_F(Search, AnOptionChangeRestartsTheFindAndAClickGoesToTheHit) {
  open(open_support::pdf_bytes(3));
  view().cache.page_text[0] = lines({"Word word"});
  // The middle page stays unread. The hits are "Word" and "word" on the first page and "word" on
  // the third, three in all.
  view().cache.page_text[2] = lines({"a word at the start"});
  find().query = "Word";
  run();
  ASSERT_EQ(hit_rows().size(), 3u);
  EXPECT_TRUE(shows("Page 1"));
  EXPECT_TRUE(shows("Page 3"));

  const tk::AccessNode* option = node("Case-sensitive", tk::Role::CheckBox);
  ASSERT_NE(option, nullptr);
  click_at(option->bounds.center());
  run();
  EXPECT_TRUE(find().case_sensitive);
  EXPECT_EQ(find().matches.size(), 1u);
  ASSERT_EQ(hit_rows().size(), 1u);

  // The node is looked up again because frames have been drawn since `option` was found. This
  // second click turns the option off and brings the three hits back.
  click_at(node("Case-sensitive", tk::Role::CheckBox)->bounds.center());
  run();
  ASSERT_EQ(hit_rows().size(), 3u);
  click_at(hit_rows()[2]->bounds.center());
  run();
  // The third hit happens to lie on the third page, so hit index and page index are both 2, each
  // counted from zero.
  EXPECT_EQ(find().current, 2u);
  EXPECT_EQ(view().current_page, 2u);
  EXPECT_TRUE(*hit_rows()[2]->selected) << "the current hit's row is drawn selected";
  EXPECT_FALSE(*hit_rows()[0]->selected);
}

TEST_F(Search, HitsOfPagesWhoseTextWentKeepTheirRowsAndContext) {
  open(open_support::pdf_bytes(3));
  view().cache.page_text[0] = lines({"a word here"});
  view().cache.page_text[1] = lines({"nothing here"});
  view().cache.page_text[2] = lines({"two word and word"});
  find().query = "word";
  run();
  ASSERT_EQ(find().matches.size(), 3u);
  // The view lets the texts of pages off screen go; the list stays whole.
  view().cache.page_text.erase(0);
  view().cache.page_text.erase(2);
  run();
  const auto rows = hit_rows();
  ASSERT_EQ(rows.size(), 3u);
  // The text this label was cut from is no longer in the cache, so the row's context must have
  // been kept from before the erase.
  EXPECT_EQ(rows[0]->label, "a word here");
  EXPECT_TRUE(shows("Page 1"));
  EXPECT_TRUE(shows("Page 3"));
  EXPECT_TRUE(shows("3 instances"));
}

TEST_F(Search, TheFindCommandAndOpeningThePanelFocusTheField) {
  open(open_support::pdf_bytes(1));
  find().refocus = true;
  run();
  run();
  // The request is used up once the field has taken the focus; left set, it would pull the focus
  // back on later frames.
  EXPECT_FALSE(find().refocus);
  const tk::AccessNode* field = node("Search", tk::Role::TextInput);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->focused);
  EXPECT_TRUE(field->labelled_by.has_value());

  // A view without a find (the panel chosen from the side panels menu)
  // shows nothing and makes no find: the find commands make one.
  view().find.reset();
  run();
  run();
  EXPECT_FALSE(view().find);
  EXPECT_EQ(node("Search", tk::Role::TextInput), nullptr);
}

TEST(SearchSnippet, RangesAreClampedAndWhiteSpaceIsOneSpace) {
  // 40 glyphs: "alphabeta" and "gamma" on line 0, "delta" and a word of 21
  // letters on line 1.
  const auto text = lines({"alphabeta gamma", "delta   epsilonzetaetathetaio"});
  // Ranges count glyphs, and spaces make none: "gamma" starts at 9, "delta" at 14 and the long
  // word at 19.
  const std::size_t len = text->glyphs.size();
  ASSERT_EQ(len, 9u + 5u + 5u + 21u);
  struct Case {
    std::size_t start, end;
    search::Snippet expected;
  };
  // The 36 glyphs of context are counted back from the start as given, before clamping. Start 38
  // gives 2, hence "phabeta"; start 50 gives 14, so "delta" onwards still shows; start 140 gives
  // 104, past all 40 glyphs, so nothing does. For the inverted hit the text after it goes on from
  // the start, 5.
  const Case cases[] = {
      {0, 5, {"", "alpha", "beta gamma delta epsilonzetaetathetaio"}},  // the very start
      {14, 19, {"alphabeta gamma", "delta", "epsilonzetaetathetaio"}},  // a line break is one space
      {len - 2, len + 50, {"phabeta gamma delta epsilonzetaetatheta", "io", ""}},  // 36 before, end clamped
      {len + 100, len + 105, {"", "", ""}},                                        // a start past the end
      {len + 10, len + 12, {"delta epsilonzetaetathetaio", "", ""}},
      {5, 3, {"alpha", "", "beta gamma delta epsilonzetaetathetaio"}},  // an inverted hit is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    EXPECT_EQ(search::snippet(*text, c.start, c.end), c.expected);
  }
  // Runs of white space shrink to one space and both ends are trimmed, so white space alone gives
  // an empty text.
  EXPECT_EQ(search::collapse_space("  a \n\t b  "), "a b");
  EXPECT_EQ(search::collapse_space(" \n "), "");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
