// The accessibility workflow's rules apart from the window: the pages a
// check covers, the toast and summary a report gives, the comparison of
// two reports, the report's file name and the edits alternate text makes.

#include <gtest/gtest.h>

#include "quarn_desktop/workflows/a11y_ui.hpp"

namespace QUARN_TEST_FILE {

namespace au = quarn_desktop::workflows::a11y_ui;
namespace edit = quarn_engine::edit;
using quarn_a11y::Rule;
using quarn_a11y::Status;

namespace {

// A report of every rule passed except those given.
quarn_a11y::Report report(std::vector<std::tuple<Rule, Status, std::size_t>> changed) {
  quarn_a11y::Report r;
  for (Rule rule : quarn_a11y::all_rules()) r.results.push_back({{}, Status::Passed, rule});
  for (auto [rule, status, findings] : changed) {
    auto& result = r.results[static_cast<std::size_t>(rule)];
    result.status = status;
    result.findings.assign(findings, quarn_a11y::Finding::make(0, "x", {}));
  }
  return r;
}

}  // namespace

TEST(A11yWorkflow, TheRangeIsLimitedToTheDocument) {
  struct Case {
    bool all;
    std::size_t from, to, pages;
    std::optional<std::vector<std::size_t>> want;
  };
  const Case cases[] = {
      {true, 2, 3, 5, std::nullopt},
      {false, 1, 1, 5, std::vector<std::size_t>{0}},
      {false, 2, 9, 4, std::vector<std::size_t>{1, 2, 3}},  // beyond the end: up to the last page
      {false, 1, 0, 4, std::vector<std::size_t>{0}},        // 0 checks the first page only
      {false, 4, 2, 5, std::vector<std::size_t>{1}},        // from after to starts at to
      {false, 3, 3, 0, std::vector<std::size_t>{0}},        // no pages count as one
  };
  for (const Case& c : cases) {
    au::CheckerOptions o;
    o.all_pages = c.all;
    o.from_page = c.from;
    o.to_page = c.to;
    const auto options = au::check_options(o, c.pages);
    EXPECT_EQ(options.pages, c.want) << c.from << ".." << c.to << " of " << c.pages;
    EXPECT_EQ(options.rules.size(), 31u);
    EXPECT_FALSE(options.rules.contains(Rule::ColorContrast));
  }
  au::CheckerOptions shown;
  shown.from_page = 7;
  shown.to_page = 9;
  au::clamp_range(shown, 0);
  EXPECT_EQ(shown.from_page, 1u);
  EXPECT_EQ(shown.to_page, 1u);
}

TEST(A11yWorkflow, ToastAndSummaryCountRulesNotFindings) {
  struct Case {
    std::vector<std::tuple<Rule, Status, std::size_t>> changed;
    std::string toast, summary;
  };
  const Case cases[] = {
      {{}, "The checker found no problems in this document.", "No issues found"},
      {{{Rule::TaggedPdf, Status::Failed, 3}},
       "The checker found 1 problem which may prevent the document from being fully accessible.",
       "1 issue"},
      {{{Rule::TaggedPdf, Status::Failed, 1}, {Rule::Title, Status::Failed, 1}, {Rule::Scripts, Status::Manual, 0}},
       "The checker found 2 problems which may prevent the document from being fully accessible.",
       "2 issues"},
      {{{Rule::Scripts, Status::Manual, 0}, {Rule::Title, Status::Skipped, 0}}, "Needs manual check: 1",
       "Needs manual check: 1"},
      {{{Rule::ColorContrast, Status::Skipped, 0}}, "Skipped: 1", "Skipped: 1"},
  };
  for (const Case& c : cases) {
    const auto r = report(c.changed);
    EXPECT_EQ(au::check_toast(r), c.toast);
    EXPECT_EQ(au::summary_label(r), c.summary);
  }
  EXPECT_EQ(au::category_label(quarn_a11y::RuleCategory::Tables, 0), "Tables");
  EXPECT_EQ(au::category_label(quarn_a11y::RuleCategory::Tables, 1), "Tables (1 issue)");
  EXPECT_EQ(au::category_label(quarn_a11y::RuleCategory::Forms, 2), "Forms (2 issues)");
}

TEST(A11yWorkflow, ComparisonListsOnlyTheRulesThatChanged) {
  const auto before = report({{Rule::TaggedPdf, Status::Failed, 1}, {Rule::Title, Status::Failed, 2}});
  const auto now = report({{Rule::Title, Status::Failed, 1}});
  const std::vector<std::string> want = {
      "Passed: 30 \u2192 31",
      "Failed: 2 \u2192 1",
      "Needs manual check: 0 \u2192 0",
      "Skipped: 0 \u2192 0",
      "Tagged PDF: Failed (1) \u2192 Passed (0)",
      "Title: Failed (2) \u2192 Failed (1)",
  };
  EXPECT_EQ(au::compare_lines(before, now), want);
}

TEST(A11yWorkflow, ReportNamesDropLowerThenUpperCaseExtensions) {
  for (auto [name, want] : {std::pair{"a.pdf.pdf", "a Accessibility Report.html"},
                            std::pair{"b.PDF", "b Accessibility Report.html"},
                            std::pair{"c.pdf.PDF", "c.pdf Accessibility Report.html"},
                            std::pair{"notes", "notes Accessibility Report.html"}})
    EXPECT_EQ(au::report_file_name(name), want) << name;
}

TEST(A11yWorkflow, AlternateTextSavesOnlyWhatChangedAsOneBatch) {
  using quarn_a11y::alt::Figure;
  au::AltDraft draft;
  draft.figures = {Figure{{4, 0}, 0, {}, "A cat"}, Figure{{5, 0}, 0, {}, std::nullopt},
                   Figure{{6, 0}, 0, {}, "Logo"}, Figure{{7, 0}, 0, {}, "A dog"}};
  // Only white space added; typed for the first time; decorative whatever
  // was typed; cleared.
  draft.texts = {"  A cat ", "A tree", "typed anyway", ""};
  draft.decorative = {false, false, true, false};
  const auto change = au::alt_edit(draft);
  ASSERT_TRUE(change);
  const auto& batch = std::get<edit::Batch>(change->value);
  EXPECT_EQ(batch.label, "Set alternate text");
  ASSERT_EQ(batch.edits.size(), 3u);
  const auto& typed = std::get<edit::SetAltText>(batch.edits[0].value);
  EXPECT_EQ(typed.figure, 5u);
  EXPECT_EQ(typed.text, "A tree");
  EXPECT_EQ(std::get<edit::MarkDecorative>(batch.edits[1].value).figure, 6u);
  const auto& cleared = std::get<edit::SetAltText>(batch.edits[2].value);
  EXPECT_EQ(cleared.figure, 7u);
  EXPECT_EQ(cleared.text, "");

  draft.texts = {"A cat", "", "Logo", "A dog"};
  draft.decorative.assign(4, false);
  EXPECT_FALSE(au::alt_edit(draft));
}

TEST(A11yWorkflow, APreviewDrawsTheFigureAsThePageIsShown) {
  using quarn_render::raster::Tile;
  quarn_render::inspect::model::PageInfo upright;
  // Sides of powers of two keep the turn exact in floats.
  upright.bbox = {0, 0, 512, 1024};
  upright.size = {512, 1024};
  quarn_render::inspect::model::PageInfo turned = upright;
  turned.rotation = 90;
  turned.size = {1024, 512};
  struct Case {
    const quarn_render::inspect::model::PageInfo* page;
    quarn_a11y::Box rect;
    std::optional<Tile> tile;  // at scale 4 when drawn
  };
  const Case cases[] = {
      {&upright, {100, 900, 195, 950}, Tile{400, 296, 380, 200}},
      // Turned a quarter, the figure's height runs across the shown page.
      {&turned, {100, 768, 155, 863}, Tile{3072, 400, 380, 220}},
      {&upright, {700, 1100, 750, 1150}, std::nullopt},  // off the page
  };
  for (const Case& c : cases) {
    const auto request = au::preview_request(*c.page, 2, c.rect, 1.0f);
    ASSERT_EQ(request.has_value(), c.tile.has_value());
    if (!request) continue;
    EXPECT_EQ(request->page, 2u);
    EXPECT_FLOAT_EQ(request->scale, 4.0f);
    EXPECT_EQ(request->tile, c.tile);
  }
  // On a denser screen the figure is drawn with more pixels; a screen of
  // fewer pixels than points still gets one pixel a point, and the scale
  // stays within 32.
  for (auto [ppp, scale] : {std::pair{2.0f, 8.0f}, {0.5f, 4.0f}, {10.0f, 32.0f}}) {
    const auto request = au::preview_request(upright, 2, {100, 900, 195, 950}, ppp);
    ASSERT_TRUE(request) << ppp;
    EXPECT_FLOAT_EQ(request->scale, scale) << ppp;
  }
}

}  // namespace QUARN_TEST_FILE
