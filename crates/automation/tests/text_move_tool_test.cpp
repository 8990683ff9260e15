/*
 * Checks object_move on a one-page PDF with three text objects, one of them used for clipping.
 * Object listings taken before and after give the expected shift, and a second reader, pdftotext,
 * confirms it in the saved file when it is installed. The refused move comes first and must leave
 * the listing unchanged, because the successful move reuses the indexes read at the start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class TextMoveTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    // Mode 7 adds the glyphs to the clipping path. The mode outlasts ET, so this object comes
    // last; text after it would clip too.
    b.add_page(
        "BT /F1 24 Tf 72 700 Td (Moved words) Tj ET BT /F1 12 Tf 72 400 Td (Stays here) Tj ET "
        "BT /F1 12 Tf 7 Tr 72 200 Td (Clip) Tj ET");
    auto bytes = b.build();
    write("in.pdf", bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // The listed text objects by their text.
  std::map<std::string, Json> texts() {
    std::map<std::string, Json> out;
    const Json list = value("object_list", {{"doc", 1}, {"page", 1}});
    // Keyed by text, so two objects with the same text would collapse into one entry.
    for (const auto& o : list["objects"])
      if (o["kind"] == "text") out[o["text"].get<std::string>()] = o;
    return out;
  }

  // Where another reader finds the word's top-left corner in the saved document.
  std::optional<std::pair<double, double>> saved_corner(const std::string& word) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
    EXPECT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "out.pdf"}}));
    const std::string words =
        quarn_automation_test::run_command("pdftotext -q -bbox '" + (dir / "out.pdf").string() + "' -");
    // The -bbox output holds one element per word, with its corners as attributes before the text.
    // Searching backwards from the text reaches that word's own xMin and yMin, so the argument
    // must be a single word.
    auto at = words.find(">" + word + "<");
    EXPECT_NE(at, std::string::npos) << words;
    if (at == std::string::npos) return std::pair(-1.0, -1.0);
    return std::pair(std::stod(words.substr(words.rfind("xMin=\"", at) + 6)),
                     std::stod(words.substr(words.rfind("yMin=\"", at) + 6)));
  }
};

TEST_F(TextMoveTool, MovesAParagraphAndRefusesClippingText) {
  const auto before = texts();
  ASSERT_EQ(before.count("Moved words"), 1u);
  ASSERT_EQ(before.count("Clip"), 1u);
  auto ref = [&](const char* text) { return Json{{"kind", "text"}, {"index", before.at(text)["index"]}}; };

  auto refused =
      a.call("object_move",
             {{"doc", 1}, {"page", 1}, {"objects", {ref("Moved words"), ref("Clip")}}, {"offset", {10, 5}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "text used as a clipping path cannot be moved in a group");
  EXPECT_EQ(texts(), before);

  // Read before the move, since each call saves the document as it then stands over out.pdf.
  const auto moved_word = saved_corner("Moved"), kept_word = saved_corner("Stays");
  // Displayed points, right and down.
  Json moved =
      value("object_move", {{"doc", 1}, {"page", 1}, {"objects", {ref("Moved words")}}, {"offset", {10, 5}}});
  EXPECT_EQ(moved["moved"], 1);
  const auto after = texts();
  ASSERT_EQ(after.size(), before.size());
  // Even indexes of a rect are x and odd ones y: for the moved text, index 0 grows by 10 and index
  // 1 by 5.
  for (const auto& [text, o] : after)
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(o["rect"][i].get<double>(),
                  before.at(text)["rect"][i].get<double>() + (text != "Moved words" ? 0
                                                              : i % 2               ? 5
                                                                                    : 10),
                  0.02)
          << text << " " << i;
  if (moved_word) {
    const auto moved_now = saved_corner("Moved"), kept_now = saved_corner("Stays");
    EXPECT_NEAR(moved_now->first, moved_word->first + 10, 0.01);
    EXPECT_NEAR(moved_now->second, moved_word->second + 5, 0.01);
    EXPECT_EQ(kept_now, kept_word);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
