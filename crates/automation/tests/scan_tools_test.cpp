// The scan cleanup tool through the dispatcher: its arguments, defaults and
// the report of what was cleaned and what was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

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

class ScanTools : public quarn_automation_test::ToolFixture {};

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
