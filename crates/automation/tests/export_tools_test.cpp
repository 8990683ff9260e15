#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <iostream>

#include "quarn_automation/automation.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/corpus.hpp"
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

// A PNG's width in pixels, from its header.
std::uint32_t png_width(const std::string& png) {
  if (png.size() < 24) return 0;
  std::uint32_t w = 0;
  for (int i = 16; i < 20; ++i) w = (w << 8) | static_cast<unsigned char>(png[i]);
  return w;
}

bool have(const char* probe) { return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0; }

// What a command prints on its standard output and error.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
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
  // The folder is made before the image settings are read, and stays when
  // one of them is wrong; a quality past 100 is taken as 100, and a page is
  // never drawn finer than 1200 dpi however fine the request.
  EXPECT_EQ(a.call("doc_export_images", {{"doc", 1}, {"folder", "img"}, {"format", "PNG"}}).error().message(),
            "unknown format \"PNG\" (png, jpeg, tiff)");
  EXPECT_TRUE(fs::is_directory(dir / "img"));
  // Any resolution is drawn within 18 to 1200 dpi: the 2-inch-wide page is
  // 2400 pixels at 5000 dpi and 36 at 10, and neither is a lower one.
  for (const auto& [dpi, width] : {std::pair{5000.0, 2400u}, std::pair{10.0, 36u}}) {
    const std::string folder = fmt::format("dpi{}", dpi);
    Json drawn = value("doc_export_images", {{"folder", folder}, {"dpi", dpi}, {"pages", {1}}});
    EXPECT_FALSE(drawn.contains("lower_dpi")) << dpi;
    EXPECT_EQ(png_width(read(dir / folder / "Report_page_1.png")), width) << dpi;
  }
  EXPECT_EQ(value("doc_export_images", {{"folder", "best"}, {"format", "jpeg"}, {"quality", 250}, {"pages", {1}}})["count"],
            1);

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
  // The short names are the same formats, with the same extensions.
  Json jpg = value("doc_export_images", {{"folder", "short"}, {"format", "jpg"}, {"pages", {1}}});
  EXPECT_EQ(fs::path(jpg["files"][0].get<std::string>()).filename(), "Report_page_1.jpg");
  EXPECT_TRUE(read(dir / "short" / "Report_page_1.jpg").starts_with("\xFF\xD8"));
  Json tif = value("doc_export_images", {{"folder", "short"}, {"format", "tif"}, {"pages", {2}}});
  EXPECT_EQ(fs::path(tif["files"][0].get<std::string>()).filename(), "Report_page_2.tif");

  // Each page's file is written when its turn comes: a write that fails
  // ends the call with the write's error, and the files of the pages before
  // it stay. A folder under a page's name, and a read-only image already
  // there, are such failures; the read-only image is left as it was.
  fs::create_directories(dir / "w" / "Report_page_2.png");
  fs::create_directories(dir / "ro");
  std::ofstream(dir / "ro" / "Report_page_2.png") << "mine";
  fs::permissions(dir / "ro" / "Report_page_2.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::pair<const char*, std::string> stops[] = {
      {"w", ": is a folder, not a file"},
      {"ro", ": the file is read-only; save a copy with Save As"},
  };
  for (const auto& [folder, reason] : stops) {
    auto blocked = a.call("doc_export_images", {{"doc", 1}, {"folder", folder}});
    ASSERT_FALSE(blocked) << folder;
    EXPECT_EQ(blocked.error().message(), (dir / folder / "Report_page_2.png").string() + reason);
    EXPECT_TRUE(read(dir / folder / "Report_page_1.png").starts_with("\x89PNG")) << folder;
    EXPECT_FALSE(fs::exists(dir / folder / "Report_page_3.png")) << folder;
  }
  EXPECT_EQ(read(dir / "ro" / "Report_page_2.png"), "mine");

  // A page file already there, an earlier export's or any other, is
  // replaced: a second export over the folder writes every page again.
  std::ofstream(dir / "img" / "Report_page_2.png", std::ios::trunc) << "mine";
  Json again = value("doc_export_images", {{"folder", "img"}, {"dpi", 144}});
  ASSERT_EQ(again["count"], 3);
  for (int page = 1; page <= 3; ++page) {
    const std::string png = read(dir / "img" / fmt::format("Report_page_{}.png", page));
    EXPECT_TRUE(png.starts_with("\x89PNG")) << page;
    EXPECT_EQ(png_width(png), 288u) << page;
  }
  for (const auto& entry : fs::directory_iterator(dir / "img"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The file that takes a page's name while the images are written, once.
fs::path g_intruder;
void intrude() {
  if (g_intruder.empty()) return;
  std::ofstream(g_intruder) << "theirs";
  g_intruder.clear();
}

// A long page list with repeats comes back in its order with every file
// written once; a file that takes a page's name while it is written is
// replaced like any other file under a page's name.
TEST_F(ExportTools, PageImagesComeBackInListOrder) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 40; ++i) b.add_page("0 0 1 rg 0 0 " + std::to_string(2 + i) + " 10 re f", 72, 72);
  write("forty.pdf", b.build());
  const int doc = open_doc("forty.pdf");
  ASSERT_NE(doc, 0);
  Json list = Json::array();
  for (int k = 40; k >= 1; --k) list.push_back(k);
  list.push_back(40);
  list.push_back(7);
  Json out = ToolFixture::value("doc_export_images", {{"doc", doc}, {"folder", "many"}, {"dpi", 18}, {"pages", list}});
  ASSERT_EQ(out["count"], 42);
  for (std::size_t k = 0; k < list.size(); ++k)
    EXPECT_EQ(fs::path(out["files"][k].get<std::string>()).filename(),
              fmt::format("forty_page_{}.png", list[k].get<int>()))
        << k;
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir / "many")) {
    ++entries;
    EXPECT_TRUE(read(entry.path()).starts_with("\x89PNG")) << entry.path();
  }
  EXPECT_EQ(entries, 40u);  // no staging file is left either

  g_intruder = dir / "late" / "Report_page_2.png";
  quarn_platform::files::testing::set_before_rename_hook(intrude);
  Json late = value("doc_export_images", {{"folder", "late"}});
  quarn_platform::files::testing::set_before_rename_hook(nullptr);
  EXPECT_TRUE(g_intruder.empty());  // the file did appear
  EXPECT_EQ(late["count"], 3);
  for (int page = 1; page <= 3; ++page)
    EXPECT_TRUE(read(dir / "late" / fmt::format("Report_page_{}.png", page)).starts_with("\x89PNG")) << page;
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "late")) ++left;
  EXPECT_EQ(left, 3u);
}

TEST_F(ExportTools, ImagesUsedByPagesOnceEach) {
  Json out = value("doc_export_all_images", {{"folder", "all"}});
  // Every page can use the image; it is written once, as the first page's.
  ASSERT_EQ(out["count"], 1);
  EXPECT_EQ(out["files"][0]["page"], 1);
  EXPECT_EQ(out["files"][0]["width"], 4);
  EXPECT_EQ(fs::path(out["files"][0]["path"].get<std::string>()).filename(), "Report_Page_1_Image_1.png");
  EXPECT_TRUE(read(dir / "all" / "Report_Page_1_Image_1.png").starts_with("\x89PNG"));
  EXPECT_TRUE(out["skipped"].empty());
  EXPECT_EQ(value("doc_export_all_images", {{"folder", "all"}, {"min_size", 3}})["count"], 0);
  Json third = value("doc_export_all_images", {{"folder", "all"}, {"pages", {3}}, {"min_size", 0}});
  EXPECT_EQ(fs::path(third["files"][0]["path"].get<std::string>()).filename(), "Report_Page_3_Image_1.png");
  // A second export over the folder replaces the file it wrote before.
  std::ofstream(dir / "all" / "Report_Page_1_Image_1.png", std::ios::trunc) << "old";
  EXPECT_EQ(value("doc_export_all_images", {{"folder", "all"}})["count"], 1);
  EXPECT_TRUE(read(dir / "all" / "Report_Page_1_Image_1.png").starts_with("\x89PNG"));
  // The folder is made before min_size is read, and stays when it is wrong.
  EXPECT_EQ(refused("doc_export_all_images", {{"doc", 1}, {"folder", "made"}, {"min_size", "big"}}), "min_size must be an integer");
  EXPECT_TRUE(fs::is_directory(dir / "made"));
}

// Page images as the public tools see them: each page of a generated
// ten-page file at 150 dpi has pdftoppm's size within a pixel and its
// pixels within 1% on average; PNG is RGB with no ancillary chunk, TIFF is
// LZW at the resolution asked.
class PageImagesAgainstTools : public quarn_automation_test::ToolFixture {};

TEST_F(PageImagesAgainstTools, MatchPdftoppm) {
  if (!have("pdftoppm -v") || !have("compare -version") || !have("identify -version"))
    GTEST_SKIP() << "pdftoppm or ImageMagick is missing";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < 10; ++i)
    b.add_page("0.2 0.4 0.8 rg 36 " + std::to_string(100 + i * 40) +
                   " 200 120 re f 0 g BT /F1 18 Tf 72 700 Td (Page " + std::to_string(i + 1) + " of ten) Tj ET",
               i % 3 == 0 ? 612 : 400, i % 3 == 0 ? 792 : 500);
  write("ten.pdf", b.build());
  const int doc = open_doc("ten.pdf");
  ASSERT_NE(doc, 0);
  Json out = value("doc_export_images", {{"doc", doc}, {"folder", "img"}, {"dpi", 150}});
  ASSERT_EQ(out["count"], 10);
  for (int k = 1; k <= 10; ++k) {
    const fs::path mine = dir / "img" / ("ten_page_" + std::to_string(k) + ".png");
    const fs::path ref = dir / ("ref" + std::to_string(k));
    ASSERT_EQ(std::system(fmt::format("pdftoppm -r 150 -png -singlefile -f {0} -l {0} {1} {2}", k,
                                      (dir / "ten.pdf").string(), ref.string())
                              .c_str()),
              0);
    const std::string theirs = ref.string() + ".png";
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    ASSERT_EQ(std::sscanf(output_of("identify -format '%w %h' " + mine.string()).c_str(), "%d %d", &w1, &h1), 2);
    ASSERT_EQ(std::sscanf(output_of("identify -format '%w %h' " + theirs).c_str(), "%d %d", &w2, &h2), 2);
    EXPECT_LE(std::abs(w1 - w2), 1) << k;
    EXPECT_LE(std::abs(h1 - h2), 1) << k;
    // Compared on the common area, the mean absolute difference of 0..1.
    const std::string mae = output_of(fmt::format("compare -metric MAE {0}[{2}x{3}+0+0] {1}[{2}x{3}+0+0] null:",
                                                  mine.string(), theirs, std::min(w1, w2), std::min(h1, h2)));
    const auto open = mae.find('(');
    ASSERT_NE(open, std::string::npos) << mae;
    EXPECT_LT(std::stod(mae.substr(open + 1)), 0.01) << k << ": " << mae;
  }
  if (have("pngcheck -h")) {
    const std::string check = output_of("pngcheck -v " + (dir / "img" / "ten_page_1.png").string());
    EXPECT_NE(check.find("24-bit RGB,"), std::string::npos) << check;  // 8 bits a channel, no alpha
    for (const char* ancillary : {"pHYs", "gAMA", "sRGB", "iCCP", "tEXt", "zTXt", "iTXt", "tIME", "cHRM"})
      EXPECT_EQ(check.find(ancillary), std::string::npos) << ancillary;
  } else {
    std::cout << "pngcheck is missing: the chunk check is skipped\n";
  }
  if (have("tiffinfo")) {
    value("doc_export_images", {{"doc", doc}, {"folder", "tif"}, {"dpi", 300}, {"format", "tiff"}, {"pages", {2}}});
    const std::string info = output_of("tiffinfo " + (dir / "tif" / "ten_page_2.tif").string());
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
  }
  // Letter at 1,200 dpi passes 8,192 pixels: it is drawn at about 744.7.
  Json big = value("doc_export_images", {{"doc", doc}, {"folder", "big"}, {"dpi", 1200}, {"pages", {1}}});
  ASSERT_TRUE(big.contains("lower_dpi")) << big.dump();
  EXPECT_EQ(big["lower_dpi"][0]["dpi"], 744);
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(output_of("identify -format '%w %h' " + (dir / "big" / "ten_page_1.png").string()).c_str(),
                        "%d %d", &w, &h),
            2);
  EXPECT_EQ(h, 8192);
  EXPECT_NEAR(w, 6330, 1);
}

// Embedded images as pdfimages sees them: the same count and sizes, and a
// JPEG passed through is the very file `pdfimages -j` writes.
TEST_F(PageImagesAgainstTools, ExtractionMatchesPdfimages) {
  const fs::path corpus = quarn_testkit::corpus_dir();
  if (!fs::exists(corpus) || !have("pdfimages -v")) GTEST_SKIP() << "the corpus or pdfimages is missing";
  int n = 0;
  for (const char* file : {"003-pdflatex-image/pdflatex-image.pdf", "007-imagemagick-images/imagemagick-images.pdf",
                           "019-grayscale-image/grayscale-image.pdf", "023-cmyk-image/cmyk-image.pdf"}) {
    if (!fs::exists(corpus / file)) continue;
    const std::string in = fmt::format("x{}.pdf", ++n);
    write(in, read(corpus / file));
    const int doc = open_doc(in);
    ASSERT_NE(doc, 0) << file;
    Json out = value("doc_export_all_images", {{"doc", doc}, {"folder", fmt::format("x{}", n)}});
    // pdfimages -list: page num type width height color comp bpc enc ...
    std::vector<std::string> theirs;
    const std::string list = output_of("pdfimages -list " + (dir / in).string());
    for (std::size_t at = 0, line = 0; at < list.size(); ++line) {
      const std::size_t end = std::min(list.find('\n', at), list.size());
      char type[16] = {}, enc[16] = {};
      int page = 0, num = 0, w = 0, h = 0;
      if (line >= 2 && std::sscanf(list.substr(at, end - at).c_str(), "%d %d %15s %d %d %*s %*s %*s %15s", &page,
                                   &num, type, &w, &h, enc) == 6 &&
          std::string(type) == "image")
        theirs.push_back(fmt::format("{} {}x{} {}", page, w, h, std::string(enc) == "jpeg" ? "jpg" : "png"));
      at = end + 1;
    }
    std::vector<std::string> ours;
    for (const auto& f : out["files"])
      ours.push_back(fmt::format("{} {}x{} {}", f["page"].get<int>(), f["width"].get<int>(), f["height"].get<int>(),
                                 fs::path(f["path"].get<std::string>()).extension().string().substr(1)));
    EXPECT_EQ(ours, theirs) << file;
    ASSERT_EQ(std::system(fmt::format("pdfimages -j {} {}", (dir / in).string(), (dir / "pj").string()).c_str()), 0);
    for (std::size_t k = 0; k < ours.size(); ++k)
      if (ours[k].ends_with("jpg")) {
        EXPECT_EQ(read(out["files"][k]["path"].get<std::string>()), read(dir / fmt::format("pj-{:03}.jpg", k)))
            << file;
      }
  }
  if (n == 0) GTEST_SKIP() << "none of the image files is in the corpus";
}

}  // namespace QUARN_TEST_FILE
