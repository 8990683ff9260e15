#include <gtest/gtest.h>

#include <string>

#include "quarn_print/sheets.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_print::sheets::text_reads_up;

constexpr const char* kRight = "BT 72 700 Td (right) Tj ET\n";
constexpr const char* kUp = "BT 0 1 -1 0 300 100 Tm (up) Tj ET\n";
constexpr const char* kDown = "BT 0 -1 1 0 300 700 Tm (down) Tj ET\n";

bool reads_up(const std::string& content, const std::string& page_entries = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_page(content, 612, 792, page_entries);
  auto doc = quarn_testkit::open_document(b);
  return text_reads_up(doc, 0);
}

TEST(TextReadsUp, VotesOnTheDisplayedPage) {
  const std::pair<std::string, bool> cases[] = {
      {kRight, false},
      {kUp, true},
      {kDown, false},
      {std::string(kUp) + kUp + kDown, true},
      {std::string(kUp) + kDown, false},
      {"", false},
      // TJ, ' and " vote too; a cm turns the text with the page content.
      {"BT 0 1 -1 0 300 100 Tm [(a) 10 (b)] TJ (c) ' 1 2 (d) \" ET", true},
      {"q 0 1 -1 0 0 0 cm BT (turned) Tj ET Q", true},
      // BT starts every text object level again.
      {"BT 0 1 -1 0 300 100 Tm ET BT (plain) Tj ET", false},
      // A Tm that is no matrix turns the line back along x.
      {"BT 0 1 -1 0 300 100 Tm /x 1 0 0 1 0 Tm (plain) Tj ET", false},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(reads_up(content), expected) << content;
}

TEST(TextReadsUp, RotationOfTheDisplayedPageCounts) {
  EXPECT_FALSE(reads_up(kRight, "/Rotate 90")) << "left-to-right text runs down once turned clockwise";
  EXPECT_TRUE(reads_up(kRight, "/Rotate 270"));
  EXPECT_TRUE(reads_up(kDown, "/Rotate 180"));
}

TEST(TextReadsUp, FormsAtMostFourLevelsDown) {
  for (int levels : {1, 4, 5}) {
    quarn_testkit::PdfBuilder b;
    std::uint32_t inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", kUp);
    for (int i = 1; i < levels; ++i) {
      inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                               quarn_testkit::r(inner) + " >> >>",
                           "/X Do");
    }
    b.add_resources_entry("/XObject << /X " + quarn_testkit::r(inner) + " >>");
    b.add_page("/X Do");
    auto doc = quarn_testkit::open_document(b);
    EXPECT_EQ(text_reads_up(doc, 0), levels <= 4) << levels << " levels";
  }
}

TEST(TextReadsUp, EdgesOfTheWalk) {
  // Unbalanced q beyond the kept depth: the rotation inside still counts.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "q ";
  EXPECT_TRUE(reads_up(deep + "0 1 -1 0 0 0 cm BT (x) Tj ET"));

  quarn_testkit::PdfBuilder b;
  b.add_page(kUp);
  auto doc = quarn_testkit::open_document(b);
  EXPECT_FALSE(text_reads_up(doc, 1)) << "past the last page";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
