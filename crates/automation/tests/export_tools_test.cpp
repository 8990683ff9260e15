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

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    // Three small pages sharing resources that hold one 4 x 2 RGB image.
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              std::string(4 * 2 * 3, '\x80'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    b.add_page("BT /F1 12 Tf 10 50 Td (First page) Tj ET", 144, 72);
    b.add_page("q 40 0 0 20 10 10 cm /Im1 Do Q BT /F1 12 Tf 10 50 Td (Second) Tj ET", 144, 72);
    b.add_page("q 40 0 0 20 10 10 cm /Im1 Do Q", 144, 72);
    auto bytes = b.build();
    write("Report.PDF.pdf", bytes);
    EXPECT_TRUE(a.call("doc_open", {{"path", "Report.PDF.pdf"}}));
  }
  Json value(const char* tool, Json args) {
    args["doc"] = 1;
    return ToolFixture::value(tool, args);
  }
};

}  // namespace

TEST_F(ExportTools, TextOfPagesInTheOrderGiven) {
  Json out = value("doc_export_text", {{"path", "t/out.txt"}, {"pages", {2, 1}}});
  EXPECT_EQ(out["pages"], 2);
  const std::string text = read(dir / "t" / "out.txt");
  EXPECT_EQ(out["bytes"], text.size());
  EXPECT_EQ(text, "Second\n\fFirst page\n");
}

TEST_F(ExportTools, PageImagesInEachFormat) {
  // A value outside the schema is refused before the folder is made.
  for (Json wrong : {Json{{"format", "PNG"}}, Json{{"dpi", 1e9}}, Json{{"quality", 250}}}) {
    wrong["doc"] = 1;
    wrong["folder"] = "img";
    auto bad = a.call("doc_export_images", wrong);
    ASSERT_FALSE(bad) << wrong.dump();
    EXPECT_EQ(bad.error().kind(), quarn_automation::error::ToolError::Kind::InvalidArgument);
  }
  EXPECT_EQ(a.call("doc_export_images", {{"doc", 1}, {"folder", "img"}, {"format", "PNG"}}).error().message(),
            "format must be one of png, jpeg, tiff");
  EXPECT_FALSE(fs::exists(dir / "img"));

  Json png = value("doc_export_images", {{"folder", "img"}, {"dpi", 72}});
  ASSERT_EQ(png["count"], 3);
  EXPECT_EQ(fs::path(png["files"][0].get<std::string>()).filename(), "Report_page_1.png");
  EXPECT_FALSE(png.contains("lower_dpi"));
  EXPECT_TRUE(read(dir / "img" / "Report_page_3.png").starts_with("\x89PNG"));

  Json jpeg = value("doc_export_images", {{"folder", "img"}, {"format", "jpeg"}, {"quality", 100}, {"pages", {3, 1}}});
  EXPECT_EQ(fs::path(jpeg["files"][0].get<std::string>()).filename(), "Report_page_3.jpg");
  EXPECT_TRUE(read(dir / "img" / "Report_page_1.jpg").starts_with("\xFF\xD8"));
  Json tiff = value("doc_export_images", {{"folder", "img"}, {"format", "tiff"}, {"pages", {2}}});
  EXPECT_EQ(fs::path(tiff["files"][0].get<std::string>()).filename(), "Report_page_2.tif");

  // A folder standing where a page's file goes is found before any page is
  // drawn: nothing is written.
  fs::create_directories(dir / "w" / "Report_page_2.png");
  auto blocked = a.call("doc_export_images", {{"doc", 1}, {"folder", "w"}});
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message().find("is a folder"), std::string::npos) << blocked.error().message();
  EXPECT_FALSE(fs::exists(dir / "w" / "Report_page_1.png"));

  // An existing page file is never replaced: the export is refused whole.
  const std::string before = read(dir / "img" / "Report_page_3.png");
  std::ofstream(dir / "img" / "Report_page_2.png", std::ios::trunc) << "mine";
  auto again = a.call("doc_export_images", {{"doc", 1}, {"folder", "img"}, {"dpi", 96}});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message().find("output already exists; refusing to replace it: "), std::string::npos)
      << again.error().message();
  EXPECT_EQ(read(dir / "img" / "Report_page_2.png"), "mine");
  EXPECT_EQ(read(dir / "img" / "Report_page_3.png"), before);
}

TEST_F(ExportTools, ImagesUsedByPagesOnceEach) {
  Json out = value("doc_export_all_images", {{"folder", "all"}});
  // Every page can use the image; it is written once, as the first page's.
  ASSERT_EQ(out["count"], 1);
  EXPECT_EQ(out["files"][0]["page"], 1);
  EXPECT_EQ(out["files"][0]["width"], 4);
  EXPECT_EQ(fs::path(out["files"][0]["path"].get<std::string>()).filename(), "Report_Page_1_Image_1.png");
  EXPECT_TRUE(out["skipped"].empty());
  EXPECT_EQ(value("doc_export_all_images", {{"folder", "all"}, {"min_size", 3}})["count"], 0);
  Json third = value("doc_export_all_images", {{"folder", "all"}, {"pages", {3}}, {"min_size", 0}});
  EXPECT_EQ(fs::path(third["files"][0]["path"].get<std::string>()).filename(), "Report_Page_3_Image_1.png");
}

}  // namespace QUARN_TEST_FILE
