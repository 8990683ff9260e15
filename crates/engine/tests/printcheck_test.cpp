// Print readiness of generated documents, sizes checked against pdfimages
// and pdfinfo.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

#include "helpers.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/printcheck.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;
using printcheck::PrintReadiness;
using session::Session;

// One 300×300 image drawn `inches` square on each page.
SharedBytes image_pdf(const std::vector<double>& inches, const std::string& page_extra = "",
                      const std::string& catalog = "") {
  // The stream holds 300 × 300 single bytes, one for each grey pixel, so its length agrees with
  // the declared width, height and bit depth. `page_extra` goes into the dictionary of each page,
  // and `catalog`, unless empty, into the document catalog.
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 300 /Height 300 /BitsPerComponent 8 "
                            "/ColorSpace /DeviceGray",
                            std::string(300 * 300, '\x80'));
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R >>");
  for (double in : inches) {
    // PDF user space has 72 points to the inch: an entry of 2 gives a 144-point matrix, and 300
    // pixels across 2 inches make 150 ppi. The corner at 36, 36 only moves the image and has no
    // effect on its resolution.
    const std::string size = std::to_string(in * 72);
    b.add_page("q " + size + " 0 0 " + size + " 36 36 cm /Im0 Do Q", 612, 792, page_extra);
  }
  if (!catalog.empty()) b.add_catalog_entry(catalog);
  return shared(b.build());
}

// The session ends with this call, so the report has to stand on its own: the tests read it after
// the document it describes is gone.
PrintReadiness check(const SharedBytes& bytes) {
  Session s;
  auto id = s.open("p.pdf", std::nullopt, bytes).value();
  return printcheck::print_readiness(*s.get(id));
}

TEST(PrintReadiness, ImageResolutionWhereDrawn) {
  const auto bytes = image_pdf({1, 2, 3});
  auto r = check(bytes);
  ASSERT_EQ(r.images.size(), 3u);
  EXPECT_NEAR(r.images[0].ppi, 300, 1e-6);
  EXPECT_NEAR(r.images[1].ppi, 150, 1e-6);
  EXPECT_NEAR(r.images[2].ppi, 100, 1e-6);
  // The second image is 2 inches wide, and 2 × 25.4 is 50.8 mm.
  EXPECT_NEAR(r.images[1].size_mm[0], 50.8, 1e-6);
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& f : r.findings) found.emplace_back(f.id, f.severity);
  // The 300 ppi image gives no finding, 150 ppi gives a warning and 100 ppi a failure, so a value
  // of 150 itself still counts as the milder case. The finding about the whole document comes
  // before those about images.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"page-trim", "info"}, {"image-ppi", "warn"}, {"image-ppi", "fail"}}));
  EXPECT_EQ(r.findings[0].message, "No page has a TrimBox, so bleed can't be measured.");
  EXPECT_TRUE(r.text().ends_with(
      "Not checked: PDF/X, overprint, total area coverage, spot colours, transparency flattening.\n"));
  EXPECT_EQ(r.pages[0].media_mm[0], 612 * 25.4 / 72);

  // The comparison with the outside tool runs only where it is installed. Elsewhere the test still
  // passes on the expectations above.
  if (installed("pdfimages")) {
    ScratchFolder dir("quarn-printcheck-");
    std::istringstream list(shell_output("pdfimages -list '" + dir.write("p.pdf", bytes).string() + "'"));
    std::string line;
    // The list opens with a row of column titles and a row of dashes, which are read and dropped
    // so that the next line is the first image.
    std::getline(list, line);
    std::getline(list, line);
    std::size_t i = 0;
    // Rows and report entries are paired by position, which holds because both go through the
    // pages in order. The count checked after the loop catches a list that ends early, which would
    // otherwise compare fewer images without a word.
    for (; std::getline(list, line) && i < r.images.size(); ++i) {
      std::istringstream fields(line);
      std::string f;
      std::vector<std::string> cols;
      while (fields >> f) cols.push_back(f);
      // Columns 12 and 13, counted from zero, are the horizontal and vertical ppi, hence at least
      // 14 fields. The tool prints whole numbers, so half a unit is the closest agreement to ask
      // for.
      ASSERT_GE(cols.size(), 14u) << line;
      EXPECT_NEAR(std::stod(cols[12]), r.images[i].ppi, 0.5) << line;
    }
    EXPECT_EQ(i, 3u);
  }
}

TEST(PrintReadiness, FractionalResolutionPrintsRounded) {
  // 300 px over 2.00535 in: 149.6 ppi, a failure that prints as 150.
  auto r = check(image_pdf({300 / 149.6}));
  ASSERT_EQ(r.images.size(), 1u);
  // The first finding is about the absent TrimBox, as in the test above, so the image's own
  // finding is at index 1.
  ASSERT_EQ(r.findings.size(), 2u);
  EXPECT_EQ(r.findings[1].severity, "fail");
  // The severity comes from the unrounded 149.6 and the message from the rounded 150. Rounding
  // before the comparison would turn this failure into a warning.
  EXPECT_EQ(r.findings[1].message,
            "Image Im0 on page 1 is drawn at 150 ppi, below 150. Enlarging it would not add detail.");
}

// In the first file the bleed box equals the trim box, so all four margins are exactly zero. Its
// single output intent is of the PDF/A kind, which is reported, while the files above with no
// intent at all get no such finding.
TEST(PrintReadiness, BleedAndIntents) {
  auto tight = check(image_pdf({1}, "/TrimBox [36 36 576 756] /BleedBox [36 36 576 756]",
                               "/OutputIntents [<< /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) >>]"));
  ASSERT_EQ(tight.pages.size(), 1u);
  EXPECT_EQ(tight.pages[0].bleed_margin_mm, (std::array<double, 4>{0, 0, 0, 0}));
  std::vector<std::string> ids;
  for (const auto& f : tight.findings) ids.push_back(f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"output-intent", "page-bleed"}));

  // Here the bleed box lies 8.5 points outside the trim box on all sides: 8.5 × 25.4 / 72 is
  // 2.9986 mm. That is a hair under 3 mm and must still pass. The added PDF/X intent clears the
  // other finding, though both intents are listed.
  auto press = check(image_pdf({1}, "/TrimBox [36 36 576 756] /BleedBox [27.5 27.5 584.5 764.5]",
                               "/OutputIntents [<< /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) >> "
                               "<< /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) >>]"));
  EXPECT_TRUE(press.findings.empty()) << press.text();
  EXPECT_EQ(press.output_intents, (std::vector<std::string>{"sRGB IEC61966-2.1", "FOGRA39"}));
}

// Five pages: a trim box past the bleed, two pages with bleed to spare, two
// without a TrimBox; two placements whose resolution cannot be measured and an image
// that only a form object draws.
TEST(PrintReadiness, PagesWithoutTrimUnmeasurablePlacementsAndFormImages) {
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 300 /Height 300 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  std::string(300 * 300, '\x80'));
  // The form carries its own resources, so the image is reached through the form's dictionary and
  // not the page's. Its 72-point matrix puts 300 pixels on one inch.
  const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im0 " +
                                     std::to_string(image) + " 0 R >> >>",
                                 "q 72 0 0 72 0 0 cm /Im0 Do Q");
  // No pixel size: drawn, but its resolution can't be measured.
  const auto sizeless = b.add_stream("/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray", "");
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R /Fm0 " + std::to_string(form) +
                        " 0 R /Im1 " + std::to_string(sizeless) + " 0 R >>");
  const std::string spare = "/TrimBox [36 36 576 756] /BleedBox [27.5 27.5 584.5 764.5]";
  // The bleed box lies 6 points inside the trim box on all sides, which makes the margin negative:
  // -6 × 25.4 / 72 is about -2.1 mm.
  b.add_page("", 612, 792, "/TrimBox [30 30 582 762] /BleedBox [36 36 576 756]");
  b.add_page("q 72 0 0 72 36 36 cm /Im1 Do Q", 612, 792, spare);
  b.add_page("q 72 0 0 72 36 36 cm /Im1 Do Q", 612, 792, spare);
  b.add_page("q 1 0 0 1 36 36 cm /Fm0 Do Q");
  b.add_page("");
  auto r = check(shared(b.build()));

  ASSERT_EQ(r.pages.size(), 5u);
  EXPECT_NEAR(r.pages[0].bleed_margin_mm[0], -6 * 25.4 / 72, 1e-9);
  EXPECT_EQ(r.resolution_unknown, 2u);
  ASSERT_EQ(r.images.size(), 1u);
  const std::string form_image = "object " + std::to_string(image) + " 0 R";
  // An image found through a form is named by its object number, not by a resource name, and its
  // pixel size stays at zero. Only its resolution and its page, counted from one, are filled in.
  EXPECT_EQ(r.images[0].name, form_image);
  EXPECT_EQ(r.images[0].page, 4u);
  EXPECT_EQ(r.images[0].pixels, (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_NEAR(r.images[0].ppi, 300, 1e-6);

  std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> found;
  for (const auto& f : r.findings) found.emplace_back(f.id, f.message, f.page);
  // Findings about the whole document carry no page number, while the bleed finding names its
  // page. The negative margin of page 1 reads as 0.0 mm in this message, but the page listing
  // checked below keeps it as -2.1 mm.
  EXPECT_EQ(found, (decltype(found){
                       {"image-ppi-unknown",
                        "The resolution of 2 image placements couldn't be measured (its placement matrix is "
                        "degenerate or not finite).",
                        std::nullopt},
                       {"page-trim", "2 of 5 pages have no TrimBox, so their bleed can't be measured.", std::nullopt},
                       {"page-bleed",
                        "Page 1 has 0.0 mm of bleed past the trim on its tightest side (a press usually wants about 3 "
                        "mm). Nothing was added.",
                        1u},
                   }));
  const std::string text = r.text();
  // Worked from the boxes: 612 × 792 points are 215.9 × 279.4 mm, and the trim box of 552 × 732
  // points is 194.7 × 258.2 mm.
  EXPECT_NE(text.find("Page 1: media 215.9 \u00d7 279.4 mm, trim 194.7 \u00d7 258.2 mm, bleed margin -2.1 mm\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Page 4: media 215.9 \u00d7 279.4 mm, no TrimBox\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Image " + form_image + " on page 4: 300 ppi, 0 \u00d7 0 px, 0.0 \u00d7 0.0 mm\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Images with unknown resolution: 2\n"), std::string::npos) << text;

  // One such placement reads in the singular.
  quarn_testkit::PdfBuilder single;
  const auto alone = single.add_stream("/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray", "");
  single.add_resources_entry("/XObject << /Im1 " + std::to_string(alone) + " 0 R >>");
  single.add_page("q 72 0 0 72 36 36 cm /Im1 Do Q");
  auto one = check(shared(single.build()));
  ASSERT_EQ(one.resolution_unknown, 1u);
  // This page has no TrimBox either, so index 0 also relies on the unmeasured placements being
  // reported before the missing trim.
  EXPECT_EQ(one.findings[0].message,
            "The resolution of 1 image placement couldn't be measured (its placement matrix is degenerate or not "
            "finite).");
}

// A zero-width placement is not listed but counted, whether the page draws
// it or a form does.
TEST(PrintReadiness, ZeroWidthPlacementsCountAsUnknown) {
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 300 /Height 300 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  std::string(300 * 300, '\x80'));
  // The matrix inside the form has a zero first column, so the image is 72 points high and has no
  // width to divide its pixels by.
  const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im0 " +
                                     std::to_string(image) + " 0 R >> >>",
                                 "q 0 0 0 72 0 0 cm /Im0 Do Q");
  b.add_resources_entry("/XObject << /Im0 " + std::to_string(image) + " 0 R /Fm0 " + std::to_string(form) +
                        " 0 R >>");
  b.add_page("q 0 0 0 72 100 100 cm /Im0 Do Q");
  b.add_page("q 1 0 0 1 36 36 cm /Fm0 Do Q");
  // Measured where the page draws it: the flat placement in the form adds nothing.
  b.add_page("q 72 0 0 72 36 36 cm /Im0 Do Q q 1 0 0 1 36 36 cm /Fm0 Do Q");
  auto r = check(shared(b.build()));
  // Pages 1 and 2 count once each. Page 3 adds none, although its form draws the same image flat,
  // because that image already has a measured placement there.
  EXPECT_EQ(r.resolution_unknown, 2u);
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_EQ(r.images[0].page, 3u);
  std::vector<std::string> unknown;
  // These pages have no TrimBox, so the list is filtered by id to leave out findings that this
  // test is not about.
  for (const auto& f : r.findings)
    if (f.id == "image-ppi-unknown") unknown.push_back(f.message);
  EXPECT_EQ(unknown, (std::vector<std::string>{"The resolution of 2 image placements couldn't be measured (its "
                                               "placement matrix is degenerate or not finite)."}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
