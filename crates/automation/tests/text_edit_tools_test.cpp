#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// A paragraph of two rows and a line far below it, in a standard font.
quarn_testkit::Bytes fixture_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(
      "BT /F1 12 Tf 72 700 Td (first row of text) Tj ET "
      "BT /F1 12 Tf 72 686 Td (second row) Tj ET "
      "BT /F1 12 Tf 72 500 Td (far below) Tj ET");
  return b.build();
}

class TextEditTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write("text.pdf", fixture_pdf());
    doc = open_doc("text.pdf");
  }
  Json paragraph(Json extra) {
    Json args{{"doc", doc}, {"page", 1}, {"paragraph", 1}};
    args.update(extra);
    return args;
  }
  int doc = 0;
};

}  // namespace

// Every refusal of an argument comes before the document is touched.
TEST_F(TextEditTools, ArgumentsAreRefusedWithTheirSentences) {
  struct Case {
    Json args;
    const char* message;
  };
  const Case cases[] = {
      {{{"doc", 0}, {"page", 1}, {"line", 0}, {"text", "x"}}, nullptr},
      {paragraph({{"ranges", Json::array({Json{{"range", {5}}}})}}), "range must be [start,end] UTF-8 byte offsets"},
      {paragraph({{"ranges", Json::array({Json{{"range", {-1, 3}}}})}}), "range must be nonnegative byte offsets"},
      {paragraph({{"ranges", Json::array({Json{{"range", {0, 3}}, {"font", "arial"}}})}}),
       "font must be helvetica, times or courier"},
      {paragraph({{"ranges", Json::array({Json{{"range", {0, 3}}, {"size", "big"}}})}}), "size must be a number"},
      {paragraph({{"ranges", Json::array({Json{{"range", {0, 3}}, {"font", "times"}, {"bold", 1}}})}}),
       "bold must be true or false"},
      {paragraph({{"ranges", Json::array({Json{{"range", {0, 3}}, {"color", 7}}})}}), "color must be a string"},
      {paragraph({{"ranges", Json(std::vector<Json>(1025, Json{{"range", {0, 1}}}))}}),
       "ranges must be an array of at most 1024 style objects"},
      {paragraph({{"font", "arial"}}), "unknown font \"arial\" (helvetica, times, courier)"},
      {paragraph({{"align", "middle"}}), "align must be one of left, center, right, justify"},
      {paragraph({{"paragraph", 9}}), nullptr},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    if (args["doc"] == 0) args["doc"] = doc;
    const std::string message = refused("text_edit", args);
    if (c.message) {
      EXPECT_EQ(message, c.message) << args.dump();
    }
  }
  EXPECT_EQ(refused("text_edit", {{"doc", doc}, {"page", 1}, {"line", 0}, {"text", "x"}}),
            "line 0 is out of range: page 1 has 3 lines");
  EXPECT_EQ(refused("text_edit", {{"doc", doc}, {"page", 1}, {"line", 4}, {"text", "x"}}),
            "line 4 is out of range: page 1 has 3 lines");
  EXPECT_EQ(refused("text_edit", paragraph({{"paragraph", 9}})), "paragraph 9 is out of range: page 1 has 2 paragraphs");
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);
}

TEST_F(TextEditTools, ParagraphEditIsOneStepAndFindsTheParagraphAgain) {
  value("text_paragraphs", {{"doc", doc}, {"page", 1}});
  Json laid = value("text_edit_layout", paragraph({{"text", "first row of words second row"}}));
  ASSERT_TRUE(laid.is_object());
  EXPECT_EQ(laid["paragraph"], 1);
  EXPECT_EQ(laid["source_rect"].size(), 4u);
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false) << "measuring changes nothing";

  Json out = value("text_edit", paragraph({{"text", "first row of words second row"}}));
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["paragraph"]["text"], "first row of words second row") << out.dump();
  EXPECT_FALSE(out.contains("stale_paragraphs")) << out.dump();
  Json lines = value("text_lines", {{"doc", doc}, {"page", 1}});
  EXPECT_EQ(lines["lines"].back()["text"], "far below");
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["undo"], "Edit text");
}

TEST_F(TextEditTools, LineEditReportsTheLineNowThere) {
  Json out = value("text_edit", {{"doc", doc}, {"page", 1}, {"line", 3}, {"text", "far above"}});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["line"]["text"], "far above") << out.dump();
  EXPECT_EQ(out["line"]["font"], "Helvetica");
}

}  // namespace QUARN_TEST_FILE
