// The scan cleanup tool through the dispatcher: its arguments, defaults and
// the report of what was cleaned and what was left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../engine/tests/camera_photos.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using Json = nlohmann::json;

namespace {

// Two pages: a grey scan over the whole of page 1, text only on page 2.
std::vector<std::uint8_t> scan_pdf() {
  quarn_testkit::PdfBuilder b;
  std::string paper(24 * 24, static_cast<char>(170));
  for (int i = 8; i < 16; ++i) paper[static_cast<std::size_t>(i * 24 + 10)] = 10;
  auto scan = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 24 /Height 24 /ColorSpace /DeviceGray", paper);
  b.add_font("F1");
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(scan) + " 0 R >>");
  b.add_page("q 200 0 0 200 0 0 cm /Im0 Do Q", 200, 200);
  b.add_page("BT /F1 12 Tf 20 100 Td (text) Tj ET", 200, 200);
  return b.build();
}

// Page 1 a photo (400 × 400 pixels over 200 × 200 pt) of a light sheet on a
// dark desk, the sheet from (60, 50) to (340, 360) pixels; page 2 blank.
std::vector<std::uint8_t> camera_pdf() {
  std::string rgb(400 * 400 * 3, static_cast<char>(50));
  for (int y = 50; y < 360; ++y)
    for (int x = 60; x < 340; ++x) {
      const bool mark = y % 20 > 8 && y % 20 < 11 && x % 40 > 8 && x % 40 < 32;
      rgb.replace(static_cast<std::size_t>((y * 400 + x) * 3), 3, 3, static_cast<char>(mark ? 60 : 230));
    }
  quarn_testkit::PdfBuilder b;
  auto photo = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 400 /Height 400 /ColorSpace /DeviceRGB", rgb);
  b.add_resources_entry("/XObject << /Photo " + std::to_string(photo) + " 0 R >>");
  b.add_page("q 200 0 0 200 0 0 cm /Photo Do Q", 200, 200);
  b.add_page("", 200, 200);
  return b.build();
}

// Three 100 × 100 pages: 1 and 3 draw the same grey scan over the whole
// page, 2 a small picture only; 3 also draws a CMYK, a CCITT and an inline
// picture.
std::vector<std::uint8_t> three_page_scan() {
  quarn_testkit::PdfBuilder b;
  std::string paper(32 * 32, static_cast<char>(180));
  for (int y = 12; y < 20; ++y)
    for (int x = 12; x < 20; ++x) paper[static_cast<std::size_t>(y * 32 + x)] = 20;
  const std::string head = "/Type /XObject /Subtype /Image /BitsPerComponent 8 ";
  auto scan = b.add_flate_stream(head + "/Width 32 /Height 32 /ColorSpace /DeviceGray", paper);
  auto small = b.add_flate_stream(head + "/Width 8 /Height 8 /ColorSpace /DeviceGray", std::string(64, 'x'));
  auto cmyk = b.add_flate_stream(head + "/Width 4 /Height 4 /ColorSpace /DeviceCMYK", std::string(64, 'x'));
  auto fax = b.add_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 1 /Width 8 /Height 8 /ColorSpace /DeviceGray "
      "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /Rows 8 >>",
      std::string(16, '\0'));
  b.add_resources_entry("/XObject << /Scan " + std::to_string(scan) + " 0 R /Small " + std::to_string(small) +
                        " 0 R /Cmyk " + std::to_string(cmyk) + " 0 R /Fax " + std::to_string(fax) + " 0 R >>");
  b.add_page("q 100 0 0 100 0 0 cm /Scan Do Q", 100, 100);
  b.add_page("q 40 0 0 40 0 0 cm /Small Do Q", 100, 100);
  b.add_page(
      "q 100 0 0 100 0 0 cm /Scan Do Q q 40 0 0 40 0 0 cm /Cmyk Do Q q 40 0 0 40 60 60 cm /Fax Do Q "
      "q 40 0 0 40 60 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x20\x30\x40 EI Q",
      100, 100);
  return b.build();
}

using engine_test::camera_photos::Photo;
using engine_test::camera_photos::Point;
using engine_test::camera_photos::Quad;

// One page of 200 × 200 pt for each 400 × 400 photo.
std::vector<std::uint8_t> photos_pdf(const std::vector<Photo>& photos) {
  quarn_testkit::PdfBuilder b;
  std::string resources, pages;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    std::string rgb;
    for (std::size_t k = 0; k < photos[i].w * photos[i].h; ++k)
      rgb.append(reinterpret_cast<const char*>(&photos[i].rgba[4 * k]), 3);
    auto image = b.add_flate_stream(
        "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 400 /Height 400 /ColorSpace /DeviceRGB", rgb);
    resources += " /P" + std::to_string(i) + " " + std::to_string(image) + " 0 R";
  }
  b.add_resources_entry("/XObject <<" + resources + " >>");
  for (std::size_t i = 0; i < photos.size(); ++i)
    b.add_page("q 200 0 0 200 0 0 cm /P" + std::to_string(i) + " Do Q", 200, 200);
  return b.build();
}

// Photos in which no sheet can be told: blank paper, rules only, a sheet
// covering 11 % of the picture, and a sheet whose right side is mostly under
// a round desk-coloured blob (a hand).
std::vector<Photo> photos_without_a_sheet() {
  using engine_test::camera_photos::photo;
  const std::size_t w = 400, h = 400;
  std::vector<Photo> out;
  out.push_back(photo(w, h, Quad{}, 1, false));
  Photo rules{w, h, std::vector<std::uint8_t>(w * h * 4, 255)};
  for (std::size_t y : {100u, 200u, 300u})
    for (std::size_t t = 0; t < 3; ++t)
      for (std::size_t x = 0; x < w; ++x) std::fill_n(rules.rgba.begin() + static_cast<std::ptrdiff_t>(((y + t) * w + x) * 4), 3, 0);
  out.push_back(std::move(rules));
  const double side = std::sqrt(0.11) * w;
  out.push_back(photo(w, h, Quad{Point{100, 100}, Point{100 + side, 100}, Point{100 + side, 100 + side},
                                 Point{100, 100 + side}},
                      2));
  out.push_back(engine_test::camera_photos::hand_over_right_side(3));
  return out;
}

class ScanTools : public quarn_automation_test::ToolFixture {
 protected:
  static bool have(const std::string& tool) {
    return quarn_testkit::command_run("command -v " + tool + " >/dev/null 2>&1").status == 0;
  }
  // Each image of a saved document as pdfimages lists it: "type width
  // height colour components bits encoding".
  std::string images_of(int doc, const std::string& name) {
    value("doc_save", {{"doc", doc}, {"path", name}});
    return quarn_automation_test::run_command("pdfimages -list '" + (dir / name).string() +
                       "' | awk 'NR>2 {print $3, $4, $5, $6, $7, $8, $9}'");
  }
};

// The tools' sentence when no page edges are found.
constexpr const char* kNoEdges =
    "the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, x4, y4]";

TEST_F(ScanTools, CameraFindsOrTakesTheCornersAndStraightens) {
  write("c.pdf", camera_pdf());
  const int doc = open_doc("c.pdf");
  // The catalogue's choices and the page reader answer before the tool.
  EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", 1}, {"mode", "Colour"}}),
            "unknown mode \"Colour\" (original, colour, greyscale, bw)");
  // A control character is shown the way every quoted name is, not as JSON.
  EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", 1}, {"mode", "bw\x01"}}),
            "unknown mode \"bw\\u{1}\" (original, colour, greyscale, bw)");
  EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", 2}}),
            "the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, x4, y4]");
  EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", 3}}),
            "page 3 is out of range: the document has 2 pages");
  Json found = value("page_enhance_camera", {{"doc", doc}, {"page", 1}});
  EXPECT_EQ(found["detected"], true);
  ASSERT_EQ(found["corners"].size(), 8u);
  const double expected[] = {30, 25, 170, 25, 170, 180, 30, 180};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(found["corners"][i].get<double>(), expected[i], 2.0) << i;
  EXPECT_EQ(found["undo"], "Enhance camera image");
  Json given = value("page_enhance_camera",
                     {{"doc", doc}, {"page", 2}, {"corners", {10, 10, 190, 10, 190, 190, 10, 190}}, {"mode", "bw"}});
  EXPECT_EQ(given["detected"], false);
  EXPECT_EQ(given["corners"], (Json{10, 10, 190, 10, 190, 190, 10, 190}));
}

TEST_F(ScanTools, ArgumentsAreReadInOrderWithTheirOwnMessages) {
  write("a.pdf", scan_pdf());
  const int doc = open_doc("a.pdf");
  const std::pair<Json, std::string> cases[] = {
      {{{"doc", doc}, {"level", 50.5}}, "level must be an integer"},
      {{{"doc", doc}, {"level", "50"}}, "level must be an integer"},
      // The level's range is the tool's own, said with the value.
      {{{"doc", doc}, {"level", 101}}, "level must be between 0 and 100, not 101"},
      {{{"doc", doc}, {"level", -1}}, "level must be between 0 and 100, not -1"},
      {{{"doc", doc}, {"edge_shadows", 1}}, "edge_shadows must be true or false"},
      {{{"doc", doc}, {"despeckle", "yes"}}, "despeckle must be true or false"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refused("page_enhance_scan", args), message) << args.dump();
  // Settings that change nothing make no step.
  Json none = value("page_enhance_scan", {{"doc", doc}, {"level", 0}});
  EXPECT_EQ(none["images"], 0);
  EXPECT_EQ(none["pages_cleaned"], Json::array());
  ASSERT_EQ(none["skipped"].size(), 1u);
  EXPECT_EQ(none["skipped"][0], (Json{{"pages", {1}}, {"name", "Im0"},
                                      {"reason", "it is already clean: nothing changes at these settings"}}));
}

TEST_F(ScanTools, CleansTheScanPagesAndReportsOneBased) {
  write("a.pdf", scan_pdf());
  const int doc = open_doc("a.pdf");
  Json r = value("page_enhance_scan", {{"doc", doc}});
  EXPECT_EQ(r["pages_cleaned"], (Json{1}));
  EXPECT_EQ(r["images"], 1);
  EXPECT_EQ(r["not_scanned"], (Json{2}));
  EXPECT_EQ(r["skipped"], Json::array());
  EXPECT_EQ(r["undo"], "Enhance scanned file");
  // Only the pages asked for are examined.
  Json two = value("page_enhance_scan", {{"doc", doc}, {"pages", {2}}});
  EXPECT_EQ(two["not_scanned"], (Json{2}));
  EXPECT_EQ(two["images"], 0);
}

TEST_F(ScanTools, ThreePageScanReportsEachPictureAndUndoesAsOne) {
  write("three.pdf", three_page_scan());
  const int doc = open_doc("three.pdf");
  const std::string before = have("pdfimages") ? images_of(doc, "before.pdf") : "";
  Json r = value("page_enhance_scan", {{"doc", doc}});
  EXPECT_EQ(r["pages_cleaned"], (Json{1, 3}));
  EXPECT_EQ(r["images"], 1);
  EXPECT_EQ(r["not_scanned"], (Json{2}));
  EXPECT_EQ(r["undo"], "Enhance scanned file");
  // The inline picture is not one of the page's listed pictures: it is
  // neither cleaned nor reported.
  EXPECT_EQ(r["skipped"],
            (Json{{{"pages", {3}}, {"name", "Cmyk"},
                   {"reason",
                    "its colour space is not grey or RGB (CMYK, indexed and special colours are not supported yet)"}},
                  {{"pages", {3}}, {"name", "Fax"},
                   {"reason",
                    "it is compressed in a format QUARN cannot read back yet (JPEG 2000, JBIG2 or CCITT fax)"}}}));
  if (have("pdfimages") && have("qpdf")) {
    // The cleaned picture keeps its size, colour and depth; nothing else moves.
    const std::string after = images_of(doc, "after.pdf");
    EXPECT_EQ(after, before);
    EXPECT_NE(after.find("image 32 32 gray 1 8 image"), std::string::npos) << after;
    EXPECT_EQ(quarn_automation_test::run_command("qpdf --check '" + (dir / "after.pdf").string() + "' >/dev/null 2>&1; echo $?"), "0\n");
  }
  // One undo step brings back the scan's stream.
  Json undone = value("edit_undo", {{"doc", doc}});
  EXPECT_EQ(undone["undo"], nullptr);
  value("doc_save", {{"doc", doc}, {"path", "undone.pdf"}});
  if (have("pdfimages")) {
    // Page 1's picture as poppler decodes it.
    auto picture = [&](const std::string& name) {
      const std::string d = (dir / name).string();
      return quarn_automation_test::run_command("pdfimages -f 1 -l 1 -png '" + d + "' '" + d + "' && od -An -tx1 '" +
                                                d + "-000.png'");
    };
    EXPECT_EQ(picture("undone.pdf"), picture("three.pdf"));
    EXPECT_NE(picture("after.pdf"), picture("three.pdf"));
  }
  // Every stage off cleans nothing and adds no step.
  Json off = value("page_enhance_scan", {{"doc", doc}, {"level", 0}, {"edge_shadows", false}, {"despeckle", false}});
  EXPECT_EQ(off["images"], 0);
  EXPECT_EQ(off["undo"], nullptr);
  EXPECT_EQ(off["redo"], "Enhance scanned file");
}

// Real files that hold only pictures the decoder refuses: the same reasons
// as the generated scan's.
TEST_F(ScanTools, CorpusScansGiveTheDecodersReasons) {
  const std::pair<const char*, const char*> cases[] = {
      {"023-cmyk-image/cmyk-image.pdf",
       "its colour space is not grey or RGB (CMYK, indexed and special colours are not supported yet)"},
      {"007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf",
       "it is compressed in a format QUARN cannot read back yet (JPEG 2000, JBIG2 or CCITT fax)"},
  };
  const auto path = quarn_testkit::corpus_dir();
  for (const auto& [name, reason] : cases) {
    if (!std::filesystem::exists(path / name)) GTEST_SKIP() << "the corpus is missing";
    write("corpus.pdf", quarn_testkit::read_file(path / name));
    const int doc = open_doc("corpus.pdf");
    Json r = value("page_enhance_scan", {{"doc", doc}});
    EXPECT_EQ(r["images"], 0) << name;
    EXPECT_EQ(r["undo"], nullptr) << name;
    ASSERT_EQ(r["skipped"].size(), 1u) << name;
    EXPECT_EQ(r["skipped"][0]["pages"], (Json{1})) << name;
    EXPECT_EQ(r["skipped"][0]["reason"], reason) << name;
    value("doc_close", {{"doc", doc}});
  }
}

TEST_F(ScanTools, PhotosWithoutASheetGiveTheEdgesSentence) {
  const auto photos = photos_without_a_sheet();
  write("none.pdf", photos_pdf(photos));
  const int doc = open_doc("none.pdf");
  const char* what[] = {"blank paper", "rules only", "an 11 % sheet", "a half-hidden side"};
  for (int page = 1; page <= 4; ++page)
    EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", page}}), kNoEdges) << what[page - 1];
}

// The straightened page is as large as the cut-out's pixels at the page's
// rendering resolution (2 pixels a point here: 360 pixels, 180 pt); black
// and white is stored as a lossless grey picture, the other looks as JPEG.
TEST_F(ScanTools, StraightenedPageSizeAndEachLooksPicture) {
  write("c.pdf", camera_pdf());
  const int doc = open_doc("c.pdf");
  const std::pair<const char*, const char*> looks[] = {
      {"original", "rgb 3 8 jpeg"}, {"colour", "rgb 3 8 jpeg"}, {"greyscale", "gray 1 8 jpeg"}, {"bw", "gray 1"}};
  for (const auto& [mode, picture] : looks) {
    Json r = value("page_enhance_camera", {{"doc", doc}, {"page", 1}, {"mode", mode},
                                           {"corners", {10, 10, 190, 10, 190, 190, 10, 190}}, {"level", 30}});
    EXPECT_EQ(r["undo"], "Enhance camera image") << mode;
    const auto& page = a.session.documents.front().info().pages[0];
    EXPECT_FLOAT_EQ(page.size[0], 180) << mode;
    EXPECT_FLOAT_EQ(page.size[1], 180) << mode;
    if (have("pdfimages")) {
      const std::string listed = images_of(doc, std::string(mode) + ".pdf");
      EXPECT_EQ(listed.rfind(std::string("image 360 360 ") + picture, 0), 0u) << mode << ": " << listed;
      if (std::string(mode) == "bw") { EXPECT_EQ(listed.find("jpeg"), std::string::npos) << listed; }
    }
    Json undone = value("edit_undo", {{"doc", doc}});
    EXPECT_EQ(undone["undo"], nullptr) << mode;
    EXPECT_FLOAT_EQ(a.session.documents.front().info().pages[0].size[0], 200) << mode;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
