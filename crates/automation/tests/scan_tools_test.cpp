// The scan cleanup tool through the dispatcher: its arguments, defaults and
// the report of what was cleaned and what was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

class ScanTools : public quarn_automation_test::ToolFixture {};

TEST_F(ScanTools, CameraFindsOrTakesTheCornersAndStraightens) {
  write("c.pdf", camera_pdf());
  const int doc = open_doc("c.pdf");
  // The catalogue's choices and the page reader answer before the tool.
  EXPECT_EQ(refused("page_enhance_camera", {{"doc", doc}, {"page", 1}, {"mode", "Colour"}}),
            "mode must be one of original, colour, greyscale, bw");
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
      // The catalogue's bounds are checked before the tool runs.
      {{{"doc", doc}, {"level", 101}}, "level must be between 0 and 100"},
      {{{"doc", doc}, {"level", -1}}, "level must be between 0 and 100"},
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

}  // namespace

}  // namespace QUARN_TEST_FILE
