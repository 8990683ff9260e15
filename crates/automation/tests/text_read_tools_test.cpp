#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Page 1: a paragraph of two rows and a line far below it; page 2: no text;
// page 3: one line near the top of a page shown turned by 90 degrees; page 4:
// a title, then one row drawn by two text objects in two colours, the first
// ending where the second starts.
quarn_testkit::Bytes fixture_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(
      "BT /F1 12 Tf 72 700 Td (first row of text) Tj ET "
      "BT /F1 12 Tf 72 686 Td (second row) Tj ET "
      "BT /F1 11.999 Tf 72 500 Td (far below) Tj ET");
  b.add_page("");
  b.add_page("BT /F1 12 Tf 72 760 Td (near the top) Tj ET", 612, 792, "/Rotate 90");
  b.add_page(
      "BT /F1 20 Tf 72 720 Td (Title) Tj ET "
      "BT /F1 12 Tf 72 600 Td (left part ) Tj ET "
      "BT 1 0 0 rg /F1 12 Tf 115.356 600 Td (right) Tj ET");
  return b.build();
}

class TextReadTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write("text.pdf", fixture_pdf());
    doc = open_doc("text.pdf");
  }
  std::string error(const char* tool, const Json& args) { return refused(tool, args); }
  int doc = 0;
};

}  // namespace

TEST_F(TextReadTools, LinesAreNumberedWithDisplayedBoxes) {
  Json lines = value("text_lines", {{"doc", doc}, {"page", 1}});
  ASSERT_EQ(lines["count"], 3);
  EXPECT_EQ(lines["page"], 1);
  const Json& first = lines["lines"][0];
  EXPECT_EQ(first["line"], 1);
  EXPECT_EQ(first["text"], "first row of text");
  EXPECT_EQ(first["font"], "Helvetica");
  EXPECT_EQ(first["size"], 12.0);
  // y runs down from the top of the displayed page.
  EXPECT_EQ(first["rect"], Json::parse("[72.0, 81.2, 150.02, 95.0]"));
  EXPECT_EQ(lines["lines"][2]["size"], 12.0);  // 11.999 to two decimals
  EXPECT_EQ(lines["lines"][2]["line"], 3);
}

TEST_F(TextReadTools, RotatedPageBoxesFollowTheDisplay) {
  Json lines = value("text_lines", {{"doc", doc}, {"page", 3}});
  ASSERT_EQ(lines["count"], 1);
  // Near the top of the unturned page is near the right edge of the shown
  // one (792 wide), still with left <= right and top <= bottom.
  EXPECT_EQ(lines["lines"][0]["rect"], Json::parse("[757.0, 72.0, 770.8, 136.04]"));
}

TEST_F(TextReadTools, ParagraphsGroupRowsAndRecordTheListing) {
  Json paragraphs = value("text_paragraphs", {{"doc", doc}, {"page", 1}});
  ASSERT_EQ(paragraphs["count"], 2);
  EXPECT_EQ(paragraphs["page"], 1);
  const Json& first = paragraphs["paragraphs"][0];
  EXPECT_EQ(first["paragraph"], 1);
  EXPECT_EQ(first["lines"], Json::parse("[1, 2]"));
  EXPECT_EQ(first["rows"], Json::parse("[[1], [2]]"));
  EXPECT_EQ(first["editor_text"], "first row of text\nsecond row");
  EXPECT_EQ(first["text"], "first row of text second row");
  EXPECT_EQ(first["size"], 12.0);
  EXPECT_EQ(first["rect"], Json::parse("[72.0, 81.2, 150.02, 109.0]"));
  EXPECT_EQ(paragraphs["paragraphs"][1]["lines"], Json::parse("[3]"));
  EXPECT_EQ(paragraphs["paragraphs"][1]["paragraph"], 2);

  const auto key = std::pair<std::uint64_t, std::size_t>(doc, 0);
  ASSERT_TRUE(a.listings.pages.contains(key));
  EXPECT_EQ(a.listings.pages.at(key).size(), 2u);
  EXPECT_EQ(a.listings.pages.at(key)[0].text, "first row of text second row");
  // Listing the page again replaces its listing rather than adding one.
  value("text_paragraphs", {{"doc", doc}, {"page", 1}});
  EXPECT_EQ(a.listings.pages.size(), 1u);
}

TEST_F(TextReadTools, OneRowOfTwoSourceLines) {
  Json lines = value("text_lines", {{"doc", doc}, {"page", 4}});
  ASSERT_EQ(lines["count"], 3);
  EXPECT_EQ(lines["lines"][2]["text"], "right");
  Json paragraphs = value("text_paragraphs", {{"doc", doc}, {"page", 4}});
  ASSERT_EQ(paragraphs["count"], 2);
  const Json& row = paragraphs["paragraphs"][1];
  EXPECT_EQ(row["lines"], Json::parse("[2, 3]"));
  EXPECT_EQ(row["rows"], Json::parse("[[2, 3]]"));
  EXPECT_EQ(row["editor_text"], "left part right");
}

TEST_F(TextReadTools, PageWithoutTextListsNothing) {
  EXPECT_EQ(value("text_lines", {{"doc", doc}, {"page", 2}}),
            Json::parse(R"({"count": 0, "lines": [], "page": 2})"));
  EXPECT_EQ(value("text_paragraphs", {{"doc", doc}, {"page", 2}}),
            Json::parse(R"({"count": 0, "page": 2, "paragraphs": []})"));
  // The empty listing is still recorded: numbers on that page are now checked against it.
  EXPECT_TRUE(a.listings.pages.contains({static_cast<std::uint64_t>(doc), 1}));
}

TEST_F(TextReadTools, RefusalsAreErrorsNotEmptyLists) {
  for (const char* tool : {"text_lines", "text_paragraphs"}) {
    EXPECT_EQ(error(tool, {{"doc", doc}, {"page", 5}}), "page 5 is out of range: the document has 4 pages")
        << tool;
    EXPECT_NE(error(tool, {{"doc", doc + 1}, {"page", 1}}).find("no open document with id"),
              std::string::npos)
        << tool;
  }
  // A document opened without an object layer has no text to read: that is
  // reported, never answered with an empty page.
  TestHook::editor(a.session.documents.front()).reset();
  for (const char* tool : {"text_lines", "text_paragraphs"})
    EXPECT_EQ(error(tool, {{"doc", doc}, {"page", 1}}),
              "this document can't be edited: the document can't be read")
        << tool;
  EXPECT_TRUE(a.listings.pages.empty());
}

}  // namespace QUARN_TEST_FILE
