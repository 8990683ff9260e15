// The redaction record's stored form, page ranges and the pattern search's
// mapping back to glyphs.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/tools/redact_ui.hpp"

namespace QUARN_TEST_FILE {

namespace ru = quarn_desktop::tools::redact_ui;
using nlohmann::json;

TEST(RedactPrefs, EachKeyIsReadOnItsOwn) {
  EXPECT_FALSE(ru::RedactPrefs::from_json(json::array()));
  EXPECT_FALSE(ru::RedactPrefs::from_json(json("x")));
  EXPECT_FALSE(ru::RedactPrefs::from_json(json(nullptr)));

  struct Case {
    const char* text;
    std::function<bool(const ru::RedactPrefs&)> holds;
  };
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
  p.code_set = *quarn_redact::codes::CodeSet::from_id("privacy-act");
  p.codes = {"(k)(2)", "(d)(5)"};  // ticking order; the set's order comes back
  p.overlay = std::string(1500, 'x').replace(0, 2, "\u00e9");
  p.size = std::numeric_limits<double>::infinity();
  p.align = 2;
  const json j = p.to_json();
  EXPECT_EQ(j.size(), 14u);
  EXPECT_TRUE(j["size"].is_null());
  const auto back = ru::RedactPrefs::from_json(j);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->fill);
  EXPECT_EQ(back->codes, (std::vector<std::string>{"(d)(5)", "(k)(2)"}));
  EXPECT_EQ(back->size, 0);
  EXPECT_EQ(back->align, 2);
  // 1000 characters, the two-byte one counting once.
  EXPECT_EQ(back->overlay.size(), 1001u);
  EXPECT_EQ(back->overlay_text(), "(d)(5), (k)(2)");
  EXPECT_TRUE(back->use_overlay && back->use_code);
  ru::RedactPrefs none_ticked = *back;
  none_ticked.codes.clear();
  EXPECT_EQ(none_ticked.overlay_text(), "");
}

TEST(RedactPages, RangesAndCoveringQuads) {
  struct Case {
    ru::RedactPagesDraft draft;
    std::size_t current, count;
    std::vector<std::size_t> pages;
  };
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
  EXPECT_EQ(ru::page_quad(page), (ru::Quad{0, 792, 612, 792, 0, 0, 612, 0}));
}

TEST(RedactSearch, PatternMatchesMapBackToWholeGlyphs) {
  // "mail me: a@b.com" split over items of one line without a space flag,
  // then a second line.
  quarn_render::text::PageText text;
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
  EXPECT_EQ(ru::find_ranges(draft, {}, text), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}}));
  EXPECT_TRUE(ru::search_phrases(draft).empty());

  draft.mode = ru::SearchMode::Single;
  draft.text = "   ";
  EXPECT_TRUE(ru::search_phrases(draft).empty());
  draft.mode = ru::SearchMode::Multiple;
  draft.words = "one\n\n two \none\n";
  EXPECT_EQ(ru::search_phrases(draft), (std::vector<std::string>{"one", "two"}));
}

TEST(RedactPrefs, OnlyTheDefaultsAndTheStampsOutliveARestart) {
  auto app = quarn_desktop::QuarnApp::create();
  app->redact_defaults.use_overlay = true;
  app->redact_defaults.overlay = "WITHHELD";
  app->redact_current.repeat = true;  // in use until the program ends, never saved
  app->prefs.custom_stamps.push_back({"Office", "Seal", "seal.png", 0, "AAEC"});
  auto again = quarn_desktop::QuarnApp::create();
  again->restore(app->persist());
  for (const ru::RedactPrefs* p : {&again->redact_current, &again->redact_defaults}) {
    EXPECT_TRUE(p->use_overlay);
    EXPECT_EQ(p->overlay, "WITHHELD");
    EXPECT_FALSE(p->repeat);
  }
  EXPECT_EQ(again->prefs.custom_stamps, app->prefs.custom_stamps);
  // A stored value that is not an object keeps the built-in defaults.
  auto fresh = quarn_desktop::QuarnApp::create();
  fresh->restore(R"j({"redact_prefs": [1, 2]})j");
  EXPECT_FALSE(fresh->redact_current.use_overlay);
  EXPECT_EQ(fresh->redact_defaults.color, (ru::Colour{1, 0, 0}));
}

}  // namespace QUARN_TEST_FILE
