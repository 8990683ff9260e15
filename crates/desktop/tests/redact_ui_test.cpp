// The redaction record's stored form, page ranges, the pattern search's
// mapping back to glyphs, and the search over the document's page text.

#include <gtest/gtest.h>

#include "quarn_cos/bytes.hpp"

#include <functional>
#include <limits>
#include <string>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "open_support.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/redact_ui.hpp"
#include "quarn_desktop/tools/redact_ui_canvas.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/hostile.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

// A custom stamp's shared bytes.
std::shared_ptr<const quarn_cos::Contents> stamp_bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const quarn_cos::Contents>(b);
}

namespace ru = quarn_desktop::tools::redact_ui;
using nlohmann::json;

TEST(RedactPrefs, EachKeyIsReadOnItsOwn) {
  // Only an object is read at all; any other JSON value gives no preferences, so the caller can
  // keep its own.
  EXPECT_FALSE(ru::RedactPrefs::from_json(json::array()));
  EXPECT_FALSE(ru::RedactPrefs::from_json(json("x")));
  EXPECT_FALSE(ru::RedactPrefs::from_json(json(nullptr)));

  struct Case {
    const char* text;
    std::function<bool(const ru::RedactPrefs&)> holds;
  };
  // A value of the wrong type or out of range falls back for its own key only. Colours are not
  // clamped: one component of 1.5 discards the whole colour. Null means "no fill" for `fill`, but
  // for `color` it gives the default red. Codes are kept only if they belong to the chosen set,
  // once each and in the set's order, so the same four entries give two codes under "privacy-act"
  // and just "(b)(6)" without a set.
  const Case cases[] = {
      {R"j({})j", [](const auto& p) { return p.fill == ru::Colour{0, 0, 0} && p.align == 1 && p.size == 0 && p.make_default; }},
      {R"j({"fill": null})j", [](const auto& p) { return !p.fill; }},
      {R"j({"fill": [1, 0, 0]})j", [](const auto& p) { return p.fill == ru::Colour{1, 0, 0}; }},
      {R"j({"fill": [1.5, 0, 0]})j", [](const auto& p) { return p.fill == ru::Colour{0, 0, 0}; }},
      {R"j({"fill": [1, 0]})j", [](const auto& p) { return p.fill == ru::Colour{0, 0, 0}; }},
      {R"j({"color": null})j", [](const auto& p) { return p.color == ru::Colour{1, 0, 0}; }},
      {R"j({"code_set": "privacy-act", "codes": ["(k)(2)", "(d)(5)", "(b)(6)", "(d)(5)"]})j",
       [](const auto& p) { return p.codes == std::vector<std::string>{"(d)(5)", "(k)(2)"}; }},
      {R"j({"codes": ["(k)(2)", "(d)(5)", "(b)(6)", "(d)(5)"]})j",
       [](const auto& p) { return p.codes == std::vector<std::string>{"(b)(6)"}; }},
      {R"j({"size": 400})j", [](const auto& p) { return p.size == 400; }},
      {R"j({"size": 400.5})j", [](const auto& p) { return p.size == 0; }},
      {R"j({"size": -1})j", [](const auto& p) { return p.size == 0; }},
      {R"j({"align": 2})j", [](const auto& p) { return p.align == 2; }},
      {R"j({"align": 3})j", [](const auto& p) { return p.align == 1; }},
      {R"j({"align": -1})j", [](const auto& p) { return p.align == 1; }},
      {R"j({"align": 1.0})j", [](const auto& p) { return p.align == 1; }},
      {R"j({"font": "Times-Roman"})j", [](const auto& p) { return p.font == ru::OverlayFont::TimesRoman; }},
      {R"j({"font": "Cour"})j", [](const auto& p) { return p.font == ru::OverlayFont::Courier; }},
      {R"j({"font": "courier"})j", [](const auto& p) { return p.font == ru::OverlayFont::Helvetica; }},
      {R"j({"font": 7})j", [](const auto& p) { return p.font == ru::OverlayFont::Helvetica; }},
      {R"j({"opacity": 1.2})j", [](const auto& p) { return p.opacity == 1.0; }},
  };
  for (const Case& c : cases) {
    const auto p = ru::RedactPrefs::from_json(json::parse(c.text));
    ASSERT_TRUE(p) << c.text;
    EXPECT_TRUE(c.holds(*p)) << c.text;
  }
}

TEST(RedactPrefs, WrittenFormReadsBack) {
  ru::RedactPrefs p;
  p.fill.reset();
  p.use_overlay = p.use_code = true;
  // The lookup result is dereferenced unchecked, so the id must be one that the code sets know.
  p.code_set = *quarn_redact::codes::CodeSet::from_id("privacy-act");
  p.codes = {"(k)(2)", "(d)(5)"};  // ticking order; the set's order comes back
  // Two of the 1500 bytes are replaced by one two-byte character, leaving 1499 characters. Cutting
  // by characters keeps 1 + 999 of them, which is 2 + 999 = 1001 bytes; cutting by bytes would
  // keep only 1000.
  p.overlay = std::string(1500, 'x').replace(0, 2, "\u00e9");
  // JSON has no number for infinity, so the size is written as null and read back as the default
  // 0.
  p.size = std::numeric_limits<double>::infinity();
  p.align = 2;
  const json j = p.to_json();
  // Pins the number of stored keys, so a field added to or dropped from the written form must be
  // changed here as well.
  EXPECT_EQ(j.size(), 14u);
  EXPECT_TRUE(j["size"].is_null());
  const auto back = ru::RedactPrefs::from_json(j);
  ASSERT_TRUE(back);
  // An absent fill has to survive the round trip; if its key were left out, reading would bring
  // back the default black.
  EXPECT_FALSE(back->fill);
  EXPECT_EQ(back->codes, (std::vector<std::string>{"(d)(5)", "(k)(2)"}));
  EXPECT_EQ(back->size, 0);
  EXPECT_EQ(back->align, 2);
  // 1000 characters, the two-byte one counting once.
  EXPECT_EQ(back->overlay.size(), 1001u);
  // With codes in use the text is the ticked codes joined by commas, although a long overlay text
  // is set too.
  EXPECT_EQ(back->overlay_text(), "(d)(5), (k)(2)");
  EXPECT_TRUE(back->use_overlay && back->use_code);
  ru::RedactPrefs none_ticked = *back;
  none_ticked.codes.clear();
  // With nothing ticked the result is empty and does not fall back to the typed overlay.
  EXPECT_EQ(none_ticked.overlay_text(), "");
}

TEST(RedactPages, RangesAndCoveringQuads) {
  struct Case {
    ru::RedactPagesDraft draft;
    std::size_t current, count;
    std::vector<std::size_t> pages;
  };
  // Drafts count pages from 1 and results from 0, so 2 to 4 gives {1, 2, 3}. With the flag set the
  // range is ignored and the current page is taken. An end past the document is clipped, so 9 to
  // 40 of 10 pages gives {8, 9}; a reversed range gives nothing, and a start of 0 is treated as
  // the first page.
  const Case cases[] = {
      {{1, 1, true}, 2, 10, {2}},
      {{2, 4, false}, 0, 10, {1, 2, 3}},
      {{9, 40, false}, 0, 10, {8, 9}},
      {{5, 3, false}, 0, 10, {}},
      {{0, 1, false}, 0, 10, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ru::draft_pages(c.draft, c.current, c.count), c.pages);

  quarn_render::inspect::model::PageInfo page;
  page.bbox = {612, 792, 0, 0};  // corners reversed
  // The corners are sorted first, then listed as top left, top right, bottom left, bottom right,
  // with y growing upwards.
  EXPECT_EQ(ru::page_quad(page), (ru::Quad{0, 792, 612, 792, 0, 0, 612, 0}));
}

TEST(RedactSearch, PatternMatchesMapBackToWholeGlyphs) {
  // "mail me: a@b.com" split over items of one line without a space flag,
  // then a second line.
  quarn_render::text::PageText text;
  // The three arrays run in step, one entry for each item. A space flag stands for a space before
  // its item, so "a@b" and ".com" join into one address while "me:" stays apart from it.
  const char* items[] = {"mail", "me:", "a@b", ".com", "x\t1"};
  const std::uint32_t lines[] = {0, 0, 0, 0, 1};
  const bool spaces[] = {false, true, true, false, false};
  for (std::size_t i = 0; i < 5; ++i) {
    text.glyphs.push_back({items[i], {static_cast<float>(i * 10), 0, static_cast<float>(i * 10 + 9), 10}, {}, {1, 0}});
    text.lines.push_back(lines[i]);
    text.spaces.push_back(spaces[i]);
  }
  ru::SearchDraft draft;
  draft.mode = ru::SearchMode::Patterns;
  draft.pattern = 1;  // e-mail addresses
  // The range is half open: {2, 4} covers items 2 and 3, the two that the address is split over.
  EXPECT_EQ(ru::find_ranges(draft, {}, text), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}}));
  EXPECT_TRUE(ru::search_phrases(draft).empty());

  draft.mode = ru::SearchMode::Single;
  // Blank goes beyond ASCII: the no-break space and the ideographic space count as well, so none
  // of these texts may start a search.
  for (const char* blank : {"   ", " \t\n", "\u00a0\u3000 "}) {
    draft.text = blank;
    EXPECT_TRUE(ru::search_phrases(draft).empty()) << blank;
  }
  draft.text = " a ";
  EXPECT_EQ(ru::search_phrases(draft), (std::vector<std::string>{" a "})) << "kept as typed";
  draft.mode = ru::SearchMode::Multiple;
  // Unlike the single phrase above, each line is trimmed here; empty lines are dropped and a
  // repeated word is searched once.
  draft.words = "one\n\n two \none\n";
  EXPECT_EQ(ru::search_phrases(draft), (std::vector<std::string>{"one", "two"}));
}

// "Secret" once on each of `pages` pages.
std::vector<std::uint8_t> secrets(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // One match on each page makes the number of marks equal to the number of pages that could be
  // read.
  for (int i = 0; i < pages; ++i) b.add_page("BT /F1 24 Tf 72 600 Td (Keep the Secret safe) Tj ET");
  return b.build();
}

TEST(RedactSearch, PagesWhoseTextCannotBeReadAreNamedAndTheRestIsStillMarked) {
  using quarn_engine::document::TestHook;
  struct Case {
    const char* name;
    std::optional<int> shown_pages;  // the pages the shown bytes hold (none: no PDF at all)
    std::size_t marked;
    std::vector<std::size_t> unread;
    std::string toast;
    std::string result_line;
  };
  // Each case opens the same three-page document, so the marked and unread pages add up to three.
  // Unread pages are indexes from 0, while the messages count from 1 and merge neighbours: {1, 2}
  // becomes "Pages 2-3".
  const Case cases[] = {
      {"every page read", 3, 3, {}, "", "3 match(es) marked for redaction."},
      {"the last page unread", 2, 2, {2}, "Page 3: the page's text could not be read, so it was not searched",
       "2 match(es) marked for redaction."},
      {"two pages unread", 1, 1, {1, 2}, "Pages 2-3: the pages' text could not be read, so they were not searched",
       "1 match(es) marked for redaction."},
      {"nothing read", std::nullopt, 0, {0, 1, 2},
       "Pages 1-3: the pages' text could not be read, so they were not searched", "Nothing was marked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = quarn_desktop::QuarnApp::create();
    auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "plans.pdf", std::nullopt, secrets(3), true);
    ASSERT_TRUE(id) << id.error();
    auto* doc = app->docs.session.get_mut(*id);
    ASSERT_NE(doc, nullptr);
    // The bytes the document is shown from, which its page text is read
    // from, hold fewer pages than the document: the rest can't be read.
    const std::string nothing = "%PDF-1.7\nnot a PDF\n";
    // Swapped only after opening, so the document still counts three pages while its text comes
    // from bytes that hold fewer.
    TestHook::display_bytes(*doc) = std::make_shared<const quarn_cos::Contents>(
        c.shown_pages ? secrets(*c.shown_pages) : std::vector<std::uint8_t>(nothing.begin(), nothing.end()));
    app->parts().redaction().search_draft.text = "Secret";
    const auto result = app->parts().redaction().search();
    // The dialog body takes its result line from the draft, so the count is stored there before
    // the body is drawn.
    app->parts().redaction().search_draft.result = result;
    // Finding nothing is still a result: the last case expects a count of 0, not an empty
    // optional.
    EXPECT_EQ(result, std::optional<std::size_t>(c.marked));
    EXPECT_EQ(doc->redaction_marks(), c.marked);
    EXPECT_EQ(app->parts().redaction().search_draft.unread, c.unread);
    EXPECT_EQ(app->docs.notices.toast ? app->docs.notices.toast->text : std::string(), c.toast);
    // The dialog says what was marked and which pages were not searched.
    weft_ui::testing::Harness h;
    h.frame([&](weft_ui::tk::Ui& ui) { ru::search_body(ui, app->parts().redaction().search_draft); });
    // The accessibility nodes carry the text that was drawn, so the wording can be checked without
    // looking at pixels.
    std::vector<std::string> labels;
    for (const auto& n : h.ctx.access().nodes()) labels.push_back(n.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.result_line), labels.end());
    if (!c.toast.empty()) { EXPECT_NE(std::find(labels.begin(), labels.end(), c.toast), labels.end()); }
  }
}

// A page whose text was read only in part is searched as far as it was
// read, and the dialog says matches there may be missing, as the find bar
// says it: finding nothing there is no all-clear.
TEST(RedactSearch, PagesReadInPartAreNamedAsTheFindBarNamesThem) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The broken syntax sits between two words of one page. Text before it is read and text after it
  // is not, which is why "After" marks nothing although the page contains it.
  b.add_page("BT /F1 20 Tf 72 700 Td (Before) Tj ET\n" + quarn_testkit::hostile::syntax_errors() +
             "\nBT /F1 20 Tf 72 600 Td (After) Tj ET");
  b.add_page("BT /F1 20 Tf 72 700 Td (Whole) Tj ET");
  const std::string partial = "Page 1: the page's text could not be read in full, so matches there may be missing";
  struct Case {
    const char* word;
    std::size_t marked;
    std::string result_line;
  } cases[] = {
      {"Before", 1, "1 match(es) marked for redaction."},
      {"After", 0, "Nothing was marked."},
      {"Whole", 1, "1 match(es) marked for redaction."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto app = quarn_desktop::QuarnApp::create();
    auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "part.pdf", std::nullopt, b.build(), true);
    ASSERT_TRUE(id) << id.error();
    app->parts().redaction().search_draft.text = c.word;
    const auto result = app->parts().redaction().search();
    app->parts().redaction().search_draft.result = result;
    EXPECT_EQ(result, std::optional<std::size_t>(c.marked));
    EXPECT_TRUE(app->parts().redaction().search_draft.unread.empty());
    // The first page is named whichever word is searched, even when the only match is on the
    // second. A page read in part is listed here and not among the unread ones.
    EXPECT_EQ(app->parts().redaction().search_draft.partial, std::vector<std::size_t>{0});
    weft_ui::testing::Harness h;
    h.frame([&](weft_ui::tk::Ui& ui) { ru::search_body(ui, app->parts().redaction().search_draft); });
    std::vector<std::string> labels;
    for (const auto& n : h.ctx.access().nodes()) labels.push_back(n.label);
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.result_line), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), partial), labels.end());
  }
}

TEST(RedactSearch, ReadsTheDocumentsOwnPageText) {
  auto app = quarn_desktop::QuarnApp::create();
  auto id = quarn_desktop::open::open_bytes_with_focus(app->docs, "plans.pdf", std::nullopt, secrets(2), true);
  ASSERT_TRUE(id) << id.error();
  const auto* doc = app->docs.session.get(*id);
  app->parts().redaction().search_draft.text = "Secret";
  EXPECT_EQ(app->parts().redaction().search(), std::optional<std::size_t>(2));
  // The text read is the document's own, kept in its cache for find and
  // copy.
  EXPECT_EQ(doc->page_text_reader().kept(), 2u);
  EXPECT_TRUE(app->parts().redaction().search_draft.unread.empty());
}

TEST(RedactPrefs, OnlyTheDefaultsAndTheStampsOutliveARestart) {
  auto app = quarn_desktop::QuarnApp::create();
  app->parts().redaction().defaults.use_overlay = true;
  app->parts().redaction().defaults.overlay = "WITHHELD";
  app->parts().redaction().current.repeat = true;  // in use until the program ends, never saved
  app->prefs.custom_stamps.push_back({"Office", "Seal", "seal.png", 0, stamp_bytes({0, 1, 2})});
  auto again = quarn_desktop::QuarnApp::create();
  again->restore(app->persist());
  // Restoring fills both sets from the saved defaults, so the set in use starts out equal to them.
  // `repeat` was switched on only in the old current set and must therefore come back off in both.
  for (const ru::RedactPrefs* p : {&again->parts().redaction().current, &again->parts().redaction().defaults}) {
    EXPECT_TRUE(p->use_overlay);
    EXPECT_EQ(p->overlay, "WITHHELD");
    EXPECT_FALSE(p->repeat);
  }
  EXPECT_EQ(again->prefs.custom_stamps, app->prefs.custom_stamps);
  // A stored value that is not an object keeps the built-in defaults.
  auto fresh = quarn_desktop::QuarnApp::create();
  // The array is valid JSON but not an object, so restoring goes on and leaves both sets as they
  // were built.
  fresh->restore(R"j({"redact_prefs": [1, 2]})j");
  EXPECT_FALSE(fresh->parts().redaction().current.use_overlay);
  EXPECT_EQ(fresh->parts().redaction().defaults.color, (ru::Colour{1, 0, 0}));
}

TEST(RedactHoverPreview, ColourBytesArePremultipliedAndClamped) {
  using weft_ui::tk::Color32;
  // Components become bytes before alpha is applied. In the second case green and alpha are both
  // 127.5, cut to 127, and 127 × 127/255 = 63.25 gives 63.
  const struct {
    std::array<double, 4> rgba;
    Color32 colour;
  } cases[] = {
      {{0.89, 0.13, 0.13, 1.0}, Color32::premultiplied(226, 33, 33, 255)},  // 226.95 truncates
      {{1.0, 0.5, 0.0, 0.5}, Color32::premultiplied(127, 63, 0, 127)},     // 255 × 127/255, 127 × 127/255 rounded
      {{2.0, -1.0, 0.0, 0.0}, Color32::premultiplied(0, 0, 0, 0)},         // no alpha: nothing shows
  };
  for (const auto& c : cases) EXPECT_EQ(ru::hover_colour(c.rgba), c.colour) << c.rgba[0];
}

TEST(RedactHoverPreview, QuadsOneByOneElseTheBoxTurnedForNoRotateMarks) {
  using Rects = std::vector<std::array<float, 4>>;
  quarn_render::inspect::model::Annotation mark;
  mark.subtype = "Redact";
  mark.rect = {100, 200, 140, 190};  // 40 wide, 10 high, corners in any order
  // Each quad is reduced to its bounds, lowest x and y first: the first one spans x 10 to 50 and y
  // 20 to 30. While quads exist, neither the rectangle nor the rotation of 90 has an effect here.
  mark.quads = {{10, 30, 50, 30, 10, 20, 50, 20}, {60, 80, 90, 80, 60, 70, 90, 70}};
  EXPECT_EQ(ru::hover_rects(mark, 90), (Rects{{10, 20, 50, 30}, {60, 70, 90, 80}}));
  mark.quads.clear();
  // Without quads the rectangle is used with its corners sorted. The rotation is still ignored,
  // because the mark has not asked to stay upright.
  EXPECT_EQ(ru::hover_rects(mark, 90), (Rects{{100, 190, 140, 200}}));
  mark.no_rotate = true;
  // The top-left corner (100, 200) stays fixed and the box swings round it. At 180 it reaches 40
  // to the left and 10 up, giving {60, 200, 100, 210}; at 270 it reaches 10 to the left and 40
  // down, giving {90, 160, 100, 200}. Width and height change places at 90 and 270.
  const struct {
    std::uint16_t rotation;
    std::array<float, 4> rect;
  } turned[] = {
      {0, {100, 190, 140, 200}},
      {90, {100, 200, 110, 240}},  // 10 wide and 40 high from the top-left corner
      {180, {60, 200, 100, 210}},
      {270, {90, 160, 100, 200}},
  };
  for (const auto& t : turned) EXPECT_EQ(ru::hover_rects(mark, t.rotation), (Rects{t.rect})) << t.rotation;
}

}  // namespace QUARN_TEST_FILE
