// The hidden-content count (text in invisible modes or outside the crop
// box, content of hidden optional-content groups, and what could not be
// checked) answers every file of the shared collection, and pages built
// here that move text through forms, matrices and text operators, exactly
// as recorded in tests/data/hidden_content_parity.txt.
//
// QUARN_WRITE_PARITY=1 rewrites the expectation; QUARN_PARITY_DUMP=<folder>
// writes the full answers there for comparison (quarn_testkit/parity.hpp).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "quarn_redact/sanitize.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact::sanitize;
using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

std::string answers(const Document& doc) {
  auto report = scan(doc);
  std::ostringstream out;
  for (Hidden kind : {Hidden::HiddenText, Hidden::HiddenLayers}) {
    const auto& k = report.of(kind);
    out << fmt::format("{} {}\n", id(kind), k.count);
    for (const auto& s : k.unchecked) out << fmt::format("  unchecked |{}|\n", s);
  }
  return out.str();
}

// A page with the font F1, a form /Fm drawing text near its edges with its
// own matrix, a form /Up that draws /Fm shifted and has no resources of its
// own, a form /Hid in hidden group A, a form /Deep that draws itself, and
// the property lists /A (off) and /B (on). The crop box is 50 50 550 750.
quarn_testkit::Bytes page_with(const std::string& content) {
  PdfBuilder b;
  auto a = b.add("<< /Type /OCG /Name (A) >>");
  auto g = b.add("<< /Type /OCG /Name (B) >>");
  auto font = b.add_font("F1");
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 -40 0] "
                         "/Resources << /Font << /F1 " +
                             r(font) + " >> >>",
                         "BT /F1 10 Tf 60 60 Td (edge) Tj 2 Ts (rise) Tj 0 -20 Td [(a) 3000 (b)] TJ ET "
                         "q 1 0 0 1 0 700 cm BT /F1 10 Tf 0 Tr 100 0 Td (top) Tj ET Q "
                         "/OC /A BDC BT /F1 10 Tf 100 100 Td (x) Tj ET EMC");
  auto up = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -30]",
                         "/Fm Do q 1 0 0 1 500 0 cm /Fm Do Q BT /F1 9 Tf 3 Tr 100 100 Td (inv) Tj ET");
  auto hid = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC " + r(a),
                          "BT /F1 10 Tf 3 Tr (zz) Tj ET");
  auto deep = b.reserve();
  b.set_stream(deep,
               "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /D " + r(deep) +
                   " >> >>",
               "/D Do");
  b.add_resources_entry("/XObject << /Fm " + r(fm) + " /Up " + r(up) + " /Hid " + r(hid) + " /Deep " +
                        r(deep) + " >> /Properties << /A " + r(a) + " /B " + r(g) + " >>");
  b.add_page(content, 612, 792, "/CropBox [50 50 550 750]");
  b.add_catalog_entry("/OCProperties << /OCGs [" + r(a) + " " + r(g) + "] /D << /OFF [" + r(a) +
                      "] >> >>");
  return b.build();
}

TEST(HiddenContentParity, CorpusAndBuiltPagesAnswerAsRecorded) {
  const char* built[] = {
      "/Fm Do",
      "/Up Do",
      "q 1 0 0 1 0 -60 cm /Up Do Q /Up Do",
      "/OC /B BDC /Up Do EMC /OC /A BDC /Up Do /OC /B BDC EMC EMC /Hid Do",
      "BT /F1 12 Tf 14 TL 40 700 Td (left) Tj T* (more) ' 1 2 (dq) \" 200 Tz (wide) Tj ET",
      "BT /F1 12 Tf 1 0 0 1 545 400 Tm (straddle) Tj 0 -400 TD (low) Tj T* (lower) Tj ET",
      "q q 2 0 0 2 0 0 cm BT /F1 10 Tf 260 100 Td (twice) Tj ET Q BT /F1 10 Tf 7 Tr 5 5 Td (c) Tj ET Q "
      "BT /F1 10 Tf 5 5 Td (c) Tj ET",
      "BT /F1 10 Tf 3 Tr ET q BT 4 Tr 0 0 Td (clip) Tj ET Q BT 100 100 Td (x) Tj ET",
      "/Deep Do",
      "/OC /A BDC /Deep Do EMC BT /F1 10 Tf -5 Tc 100 100 Td (spaced out text) Tj 40 Tw (a b c) Tj ET",
  };
  quarn_testkit::ParityAnswers found;
  for (std::size_t i = 0; i < std::size(built); ++i)
    found[fmt::format("(built {})", i)] = answers(quarn_testkit::open_document(page_with(built[i])));
  for (const auto& f : quarn_testkit::corpus_files()) {
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path)));
    found[f.name] = doc ? answers(*doc) : std::string("not opened\n");
  }
  quarn_testkit::check_parity("hidden_content",
                              std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "hidden_content_parity.txt", found);
}

}  // namespace

namespace {

TEST(HiddenContentWalk, AFormDrawingItselfIsCountedOnceAndItsDepthCountsOne) {
  PdfBuilder b;
  auto font = b.add_font("F1");
  auto self = b.reserve();
  b.set_stream(self,
               "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 " + r(font) +
                   " >> /XObject << /S " + r(self) + " >> >>",
               "BT /F1 10 Tf 3 Tr 100 100 Td (ab) Tj ET /S Do");
  b.add_resources_entry("/XObject << /S " + r(self) + " >>");
  b.add_page("/S Do");
  const auto doc = quarn_testkit::open_document(b);
  const auto report = scan(doc);
  const auto& text = report.of(Hidden::HiddenText);
  // The form's own glyphs once, not once per level it could be nested to,
  // and one for the nesting the walk could not follow to its end.
  EXPECT_EQ(text.count, 3u);
  EXPECT_TRUE(text.unchecked.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
