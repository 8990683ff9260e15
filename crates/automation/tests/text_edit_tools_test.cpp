#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/corpus.hpp"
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
      {paragraph({{"align", "middle"}}), "unknown align \"middle\""},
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
  // A no-break space is shown as a plain one, and the paragraph is still
  // found again under its number.
  out = value("text_edit", paragraph({{"text", "first\u00A0row of words second row"}}));
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["paragraph"]["text"], "first row of words second row") << out.dump();
  EXPECT_FALSE(out.contains("stale_paragraphs")) << out.dump();
  Json lines = value("text_lines", {{"doc", doc}, {"page", 1}});
  EXPECT_EQ(lines["lines"].back()["text"], "far below");
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["undo"], "Edit text");
}

// A width alone rewraps the paragraph's flowing text: a row that ended only
// because the old row was full joins the next, while a row ended by a line
// feed (here a short row) still begins a row of its own, and is read back as
// a hard break, so a second rewrap keeps it too.
TEST_F(TextEditTools, AWidthAloneRewrapsTheSoftRowsAndKeepsTheHardBreak) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(
      "BT /F1 12 Tf 1 0 0 1 72 720 Tm (The quick brown fox jumps over) Tj "
      "1 0 0 1 72 706 Tm (the lazy dog and then keeps) Tj "
      "1 0 0 1 72 692 Tm (running far away from here.) Tj ET");
  write("rows.pdf", b.build());
  const int rows = open_doc("rows.pdf");
  const std::string flowing = "The quick brown fox jumps over the lazy dog and then keeps running far away from here.";
  struct Case {
    double width;
    const char* rows;  // the paragraph's rows when they are known whole
  };
  const Case cases[] = {
      // Everything would fit on one row but for the line feed.
      {540, "The quick brown fox jumps over the lazy dog and then keeps\nrunning far away from here."},
      {100, nullptr},  // narrower than the old rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      value("text_paragraphs", {{"doc", rows}, {"page", 1}});
      Json out = value("text_edit", {{"doc", rows}, {"page", 1}, {"paragraph", 1}, {"width", c.width}});
      ASSERT_TRUE(out.is_object()) << out.dump();
      EXPECT_EQ(out["paragraph"]["text"], flowing) << out.dump();
      Json listed = value("text_paragraphs", {{"doc", rows}, {"page", 1}});
      ASSERT_EQ(listed["count"], 1) << listed.dump();
      const Json& p = listed["paragraphs"][0];
      const std::string editor = p["editor_text"];
      EXPECT_LE(p["rect"][2].get<double>() - p["rect"][0].get<double>(), c.width + 0.5) << editor;
      EXPECT_NE(editor.find("keeps\nrunning"), std::string::npos) << editor;
      if (c.rows) {
        EXPECT_EQ(editor, c.rows);
      }
    }
    value("edit_undo", {{"doc", rows}});
    value("edit_undo", {{"doc", rows}});
  }
}

TEST_F(TextEditTools, LineEditReportsTheLineNowThere) {
  Json out = value("text_edit", {{"doc", doc}, {"page", 1}, {"line", 3}, {"text", "far above"}});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["line"]["text"], "far above") << out.dump();
  EXPECT_EQ(out["line"]["font"], "Helvetica");
}

namespace {

// The runs of inked columns (a channel below 160) of a page picture inside
// a box in pixels: one per letter where letters stand apart.
std::size_t ink_runs(const quarn_automation::dispatch::Image& image, const std::array<double, 4>& box) {
  auto decoded = quarn_filters::codec::png::decode(image.png, std::uint64_t{1} << 28);
  if (!decoded || decoded->pixels.channels < 3) return 0;
  const auto& px = decoded->pixels;
  std::size_t runs = 0;
  bool in_run = false;
  const auto x1 = std::min<std::uint32_t>(static_cast<std::uint32_t>(box[2]), px.width);
  const auto y1 = std::min<std::uint32_t>(static_cast<std::uint32_t>(box[3]), px.height);
  for (auto x = static_cast<std::uint32_t>(box[0]); x < x1; ++x) {
    bool ink = false;
    for (auto y = static_cast<std::uint32_t>(box[1]); y < y1 && !ink; ++y) {
      const auto* p = &px.data[(static_cast<std::size_t>(y) * px.width + x) * px.channels];
      ink = std::min({p[0], p[1], p[2]}) < 160;
    }
    runs += ink && !in_run;
    in_run = ink;
  }
  return runs;
}

}  // namespace

// A subset font holds only the glyphs its document used, whatever its
// encoding maps: letters it lacks would be drawn as nothing. An edit that
// needs them shows the text in a font that has them, a line alike with a
// paragraph, and every new letter inks the page.
TEST_F(TextEditTools, LettersASubsetFontLacksAreShownInAFontThatHasThem) {
  const quarn_testkit::CorpusFile* chapter = nullptr;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name == "003-pdflatex-image/pdflatex-image.pdf") chapter = &f;
  if (!chapter) GTEST_SKIP() << "the sample file 003 is not present";
  write("chapter.pdf", quarn_testkit::read_file(chapter->path));
  for (const char* mode : {"line", "paragraph"}) {
    const int id = open_doc("chapter.pdf");
    Json lines = value("text_lines", {{"doc", id}, {"page", 1}});
    ASSERT_EQ(lines["lines"][0]["text"], "1 Your Chapter");
    const std::string subset = lines["lines"][0]["font"];
    ASSERT_EQ(subset, "XXLAWB+CMSSBX10");
    Json out = value("text_edit", {{"doc", id}, {"page", 1}, {mode, 1}, {"text", "1 Edited Chapter"}});
    const Json& now = out.contains("line") ? out["line"] : out["paragraph"];
    EXPECT_EQ(now["text"], "1 Edited Chapter") << mode << ": " << out.dump();
    // A line goes to one font; a paragraph keeps the subset for the letters
    // it has.
    if (std::string_view(mode) == "line") EXPECT_NE(now["font"], subset);
    Json found = value("text_find", {{"doc", id}, {"query", "Edited"}});
    ASSERT_EQ(found["matches"].size(), 1u) << mode << ": " << found.dump();
    const Json& rect = found["matches"][0]["rects"][0];
    auto image = a.call("page_render", {{"doc", id}, {"page", 1}, {"dpi", 144}});
    ASSERT_TRUE(image) << image.error().message();
    const std::array<double, 4> box{rect[0].get<double>() * 2 - 2, rect[1].get<double>() * 2,
                                    rect[2].get<double>() * 2 + 2, rect[3].get<double>() * 2};
    EXPECT_GE(ink_runs(*image->front().as_image(), box), 6u) << mode << ": six letters, each inked";
    ASSERT_TRUE(a.call("doc_close", {{"doc", id}, {"discard_changes", true}}));
  }
  // Letters the page already shows in the subset stay in it.
  const int id = open_doc("chapter.pdf");
  Json kept = value("text_edit", {{"doc", id}, {"page", 1}, {"line", 1}, {"text", "1 Your Chapter C"}});
  EXPECT_EQ(kept["line"]["font"], "XXLAWB+CMSSBX10") << kept.dump();
}

}  // namespace QUARN_TEST_FILE
