// The font tools of paragraph editing: listing the faces a page offers and
// loading a font file into a page as one undoable step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class TextFontTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "root");
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
    write(dir / "root" / "in.pdf", b.build());
    write(dir / "root" / "face.ttf", quarn_fonts::weft::INTER_REGULAR_FACE.program);
    a.root = fs::canonical(dir / "root");
    auto opened = a.call("doc_open", {{"path", "in.pdf"}});
    ASSERT_TRUE(opened) << opened.error().message();
  }
  std::size_t undo_steps() { return a.session.get(a.session.documents.front().id())->undo_steps(); }
  Json fonts() { return value("text_fonts", {{"doc", 1}, {"page", 1}})["fonts"]; }
  Json import(const std::string& path) { return {{"doc", 1}, {"page", 1}, {"path", path}}; }
};

}  // namespace

TEST_F(TextFontTools, AnImportedFaceIsListedAsAFullFace) {
  EXPECT_EQ(fonts(), Json::array());

  Json imported = value("text_font_import", import("face.ttf"));
  EXPECT_EQ(imported["resource"], "TQFull0");
  EXPECT_EQ(imported["font"], "Inter-Regular");
  EXPECT_EQ(undo_steps(), 1u);

  EXPECT_EQ(fonts(), Json::parse(R"([{"font":"Inter-Regular","full_face":true,"preview_only":false,"resource":"TQFull0"}])"));
}

TEST_F(TextFontTools, RefusedFilesLeaveTheDocumentAlone) {
  std::vector<std::uint8_t> bytes(16777216, 0);
  write(dir / "root" / "limit.ttf", bytes);
  bytes.push_back(0);
  write(dir / "root" / "over.ttf", bytes);
  write(dir / "root" / "garbage.ttf", std::vector<std::uint8_t>(100, 1));

  EXPECT_EQ(refused("text_font_import", import("over.ttf")), "font input exceeds 16 MiB");
  // A file of exactly 16 MiB is read, and refused by the font checks.
  const std::string at_limit = refused("text_font_import", import("limit.ttf"));
  EXPECT_FALSE(at_limit.empty());
  EXPECT_NE(at_limit, "font input exceeds 16 MiB");
  EXPECT_FALSE(refused("text_font_import", import("garbage.ttf")).empty());
  EXPECT_NE(refused("text_font_import", import("absent.ttf")).find("not found"), std::string::npos);
  fs::create_directories(dir / "root" / "folder.ttf");
  EXPECT_NE(refused("text_font_import", import("folder.ttf")).find("is not a regular file"), std::string::npos);
  EXPECT_NE(refused("text_font_import", import("../face.ttf")).find("is outside the allowed directory"),
            std::string::npos);
  EXPECT_FALSE(refused("text_font_import", {{"doc", 1}, {"page", 2}, {"path", "face.ttf"}}).empty());

  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_EQ(fonts(), Json::array());
}

// The faces a page of a real file offers: its embedded TrueType programs,
// under their resource names and base names without the subset tag. Type 1
// programs are drawn but never written in, so a page of Type 1 subsets
// offers none; the shipped catalogue holds no approved face that matches
// these names.
TEST_F(TextFontTools, RealFilesOfferTheirEmbeddedTrueTypeFaces) {
  const auto face = [](const char* font, const char* resource) {
    return Json{{"font", font}, {"full_face", false}, {"preview_only", false}, {"resource", resource}};
  };
  const std::pair<const char*, Json> cases[] = {
      {"002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", Json::array({face("DejaVuSans", "F1")})},
      {"011-google-doc-document/google-doc-document.pdf",
       Json::array({face("ArialMT", "F5"), face("Arial-ItalicMT", "F6"), face("Arial-BoldMT", "F7")})},
      {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", Json::array()},
  };
  a.root.reset();
  for (const auto& [file, want] : cases) {
    const fs::path path = quarn_testkit::corpus_dir() / file;
    if (!fs::exists(path)) GTEST_SKIP() << "needs the corpus";
    const Json opened = value("doc_open", {{"path", path.string()}});
    EXPECT_EQ(value("text_fonts", {{"doc", opened["doc"]}, {"page", 1}})["fonts"], want) << file;
  }
}

// A document open for viewing only has no fonts the tool can read: the call
// fails with the reason, never an empty list. A page it lacks is refused.
TEST_F(TextFontTools, AViewOnlyDocumentFailsToListFonts) {
  auto* d = a.session.get_mut(a.session.documents.front().id());
  TestHook::editor(*d).reset();
  TestHook::read_only_reason(*d) = "it is damaged";
  EXPECT_NE(refused("text_fonts", {{"doc", 1}, {"page", 1}}).find("it is damaged"), std::string::npos);
  EXPECT_EQ(refused("text_fonts", {{"doc", 1}, {"page", 9}}), "page 9 is out of range: the document has 1 pages");
}

}  // namespace QUARN_TEST_FILE
