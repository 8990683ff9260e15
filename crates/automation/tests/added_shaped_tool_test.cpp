// page_add_text with Arabic: drawn with shaped Type 3 fonts when this build
// carries an Arabic face, otherwise refused with the face's message and
// nothing added.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_fonts/shaping.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TEST(AddedShapedTool, ArabicTextIsDrawnOrRefusedWithTheFacesMessage) {
  const fs::path dir = fs::temp_directory_path() / ("quarn_automation_shaped_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto bytes = b.build();
  std::ofstream(dir / "in.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  quarn_automation::Automation a;
  a.root = fs::canonical(dir);
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));

  const std::string salam = "\u0633\u0644\u0627\u0645";
  auto added = a.call("page_add_text", {{"doc", 1}, {"page", 1}, {"text", salam}, {"at", {72, 100}}});
  const auto& doc = a.session.documents.front();
  if (quarn_fonts::shaping::arabic_has(U'\u0633')) {
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(doc.added().items.size(), 1u);
    ASSERT_TRUE(a.call("doc_save", {{"doc", 1}, {"path", "out.pdf"}}));
    const std::string saved =
        run("qpdf --qdf --object-streams=disable '" + (dir / "out.pdf").string() + "' -");
    EXPECT_NE(saved.find("/Subtype /Type3"), std::string::npos);
    EXPECT_NE(saved.find("/ActualText"), std::string::npos);
  } else {
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(),
              "Arabic text needs QUARN's Arabic font, which this build doesn't include (to build it in, set "
              "WEFT_FONTS_DIR to a weft-fonts checkout that has an Arab face)");
    EXPECT_TRUE(doc.added().items.empty());
    EXPECT_TRUE(doc.editor->undo.empty());
  }
  fs::remove_all(dir);
}

}  // namespace
