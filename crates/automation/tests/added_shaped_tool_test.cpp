// page_add_text with Arabic: drawn with shaped Type 3 fonts when this build
// carries an Arabic face, otherwise refused with the face's message and
// nothing added.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using quarn_automation_test::run_command;

// Runs the tools by name on a one-page file, then checks the session's record of additions and,
// where the text is drawn, the saved PDF as well.
class AddedShapedTool : public quarn_automation_test::ToolFixture {};

TEST_F(AddedShapedTool, ArabicTextIsDrawnOrRefusedWithTheFacesMessage) {
  quarn_testkit::PdfBuilder b;
  // The page starts empty, so the markers searched for after saving can't come from the input.
  b.add_page("");
  const auto bytes = b.build();
  write("in.pdf", bytes);
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));

  // Seen, lam, alef, meem: neighbouring letters join, so one fixed glyph per letter would not do.
  const std::string salam = "\u0633\u0644\u0627\u0645";
  auto added = a.call("page_add_text", {{"doc", 1}, {"page", 1}, {"text", salam}, {"at", {72, 100}}});
  const auto& doc = a.session.documents.front();
  // Asking at run time lets the same test hold in either build.
  if (quarn_fonts::shaping::arabic_has(U'\u0633')) {
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(doc.added().items.size(), 1u);
    ASSERT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "out.pdf"}}));
    // QDF mode uncompresses streams, and without object streams each dictionary is plain text that
    // find can match.
    const std::string saved =
        run_command("qpdf --qdf --object-streams=disable '" + (dir / "out.pdf").string() + "' -");
    EXPECT_NE(saved.find("/Subtype /Type3"), std::string::npos);
    EXPECT_NE(saved.find("/ActualText"), std::string::npos);
  } else {
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(),
              "Arabic text needs QUARN's Arabic font, which this build doesn't include (to build it in, set "
              "WEFT_FONTS_DIR to a weft-fonts checkout that has an Arab face)");
    EXPECT_TRUE(doc.added().items.empty());
    // A refused call must not leave an undo step behind.
    EXPECT_EQ(doc.undo_steps(), 0u);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
