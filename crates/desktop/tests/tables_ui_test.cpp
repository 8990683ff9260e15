// The scanned-table screen's rules: the Range text, the page list, the zone
// line, the progress line, the output base and the draft's page ticks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_desktop/workflows/tables_ui.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace tu = quarn_desktop::workflows::tables_ui;
namespace fs = std::filesystem;

namespace {

std::set<std::size_t> pages(std::initializer_list<std::size_t> one_based) {
  std::set<std::size_t> out;
  for (std::size_t p : one_based) out.insert(p - 1);
  return out;
}

// An invalid text says what is wrong in the range parser's words, quoting
// the part as typed.
TEST(TablesRange, TextsOfATwelvePageDocument) {
  struct Case {
    const char* text;
    std::optional<std::set<std::size_t>> want;
    const char* fault = "";
  };
  const Case cases[] = {
      {"2-4, 7", pages({2, 3, 4, 7})},
      {"5-", pages({5, 6, 7, 8, 9, 10, 11, 12})},
      {" 2 - 4 ", pages({2, 3, 4})},
      {",,5,,", pages({5})},
      {"+3", pages({3})},
      {"10-20", pages({10, 11, 12})},
      {"15-20, 2", pages({2})},
      {"", std::set<std::size_t>{}},
      {"3-1", std::nullopt, "\"3-1\" is not a page number or label"},
      {"0", std::nullopt, "page 0 is out of range (1\u201312)"},
      {"-3", std::nullopt, "\"-3\" is not a page number or label"},
      {"1,x", std::nullopt, "\"x\" is not a page number or label"},
      {"4-y", std::nullopt, "\"y\" is not a page number or label"},
      {" 3 - 1", std::nullopt, "\"3 - 1\" is not a page number or label"},
      {"4- y ,", std::nullopt, "\"y\" is not a page number or label"},
      {"+", std::nullopt, "\"+\" is not a page number or label"},
      {"99999999999999999999", std::nullopt, "\"99999999999999999999\" is not a page number or label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = tu::range_pages(c.text, 12);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got)
      EXPECT_EQ(*got, *c.want);
    else
      EXPECT_EQ(got.error().message(), c.fault);
  }
}

TEST(TablesRange, MarkAddsAllReplacesAndAnInvalidTextChangesNothing) {
  tu::Draft d;
  const tu::DocId doc{1};
  d.remember(doc, 6000);
  d.set_page(doc, 6000, 0, true);
  d.range = "3-4";
  EXPECT_TRUE(d.mark_range(6000));
  EXPECT_EQ(d.pages, pages({1, 3, 4}));
  d.range = "5, x";
  EXPECT_FALSE(d.mark_range(6000));
  EXPECT_EQ(d.pages, pages({1, 3, 4}));
  d.tick_all(6000);
  EXPECT_EQ(d.pages.size(), 5000u);
  EXPECT_EQ(*d.pages.rbegin(), 4999u);
  // Either order of a range ticks the same pages; a tick clears "found".
  d.pages.clear();
  d.found = 3;
  d.add_range(doc, 6000, 9, 6);
  EXPECT_EQ(d.pages, (std::set<std::size_t>{6, 7, 8, 9}));
  EXPECT_FALSE(d.found);
  // Another document resets ticks and outcome but keeps the options.
  d.xlsx = false;
  d.language = "es";
  d.zone = tu::Zone{1, 2, 3, 4};
  d.result = std::string("old");
  d.remember(tu::DocId{2}, 3);
  EXPECT_TRUE(d.pages.empty());
  EXPECT_FALSE(d.zone);
  EXPECT_FALSE(d.result);
  EXPECT_FALSE(d.xlsx);
  EXPECT_EQ(d.language, "es");
  EXPECT_FALSE(d.can_start());
}

TEST(TablesScreen, LinesItShows) {
  EXPECT_EQ(tu::pages_text(pages({1, 2, 3, 7, 9, 10})), "1\u20133, 7, 9\u201310");
  EXPECT_EQ(tu::pages_text({}), "");
  EXPECT_EQ(tu::zone_text({36, 120, 560, 410}, std::nullopt), "Page zone 36, 120 \u2013 560, 410");
  EXPECT_EQ(tu::zone_text({36.6f, 119.4f, 560, 410}, 2), "Page zone 3: 37, 119 \u2013 560, 410");
  EXPECT_EQ(tu::page_of_text(0, 5), "page 1 of 5");
  EXPECT_EQ(tu::page_of_text(7, 5), "page 5 of 5");
  EXPECT_EQ(tu::page_of_text(0, 0), "");
  EXPECT_EQ(tu::stage_text("ocr-2"), "Pass 2 of 3");
  EXPECT_EQ(tu::stage_text("tables"), "Building the sheet");
  EXPECT_EQ(tu::stage_text("something"), "Working\u2026");
  EXPECT_EQ(tu::stage_text(""), "Working\u2026");
}

TEST(TablesScreen, OutputBaseIsNumberedPastEveryWorkbookOfTheName) {
  quarn_testkit::TempDir dir;
  const std::string doc = (dir.path() / "report.pdf").string();
  const fs::path fallback = dir.path() / "private";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables");
  std::ofstream(dir.path() / "report-tables.ods") << "x";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables-2");
  std::ofstream(dir.path() / "report-tables-2.xlsx") << "x";
  EXPECT_EQ(tu::output_base(doc, "report.pdf", fallback), dir.path() / "report-tables-3");
  EXPECT_EQ(tu::output_base(doc, "archive.tar.pdf", fallback), dir.path() / "archive.tar-tables");
  EXPECT_EQ(tu::output_base(std::nullopt, "Untitled", fallback), fallback / "Untitled-tables");
  EXPECT_EQ(tu::output_base(std::nullopt, ".hidden", fallback), fallback / ".hidden-tables");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
