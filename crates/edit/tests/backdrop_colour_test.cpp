/*
 * Checks which colour, if any, is reported as a page's background: that of the first thing
 * painted, provided it is an opaque fill of a plain rectangle covering the crop box. Each case is
 * a short content stream put on a page with fixed resources, and the result has three outcomes: an
 * error for a missing page, an empty value for no background, or a colour in RGB. Doubtful content
 * has to give the empty value rather than a guess. The last test checks the covering geometry
 * directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "images_fixture.hpp"
#include "quarn_edit/background.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::background::Colour;
using quarn_edit::background::page_background;

quarn_cos::document::Document page_with(const std::string& content) {
  quarn_testkit::PdfBuilder b;
  // A form that paints the whole page white, and an image.
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "1 g 0 0 612 792 re f");
  auto image = quarn_edit_test::add_image(b);
  // The form and the image are added first because their object numbers are spliced into this
  // text. The states differ in one respect each: clearly translucent, nearly opaque, blended,
  // normal, and soft masked.
  b.add_resources_entry(
      "/ExtGState << /GS1 << /ca 0.5 >> /GS2 << /ca 0.999 >> /Mul << /BM [/Multiply] >> /Norm << /BM "
      "[/Normal] /SMask "
      "/None >> /SM << /SMask << /S /Alpha >> >> >> /XObject << /Fm1 " +
      std::to_string(form) + " 0 R /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page(content);
  return quarn_edit_test::open_pdf(b.build());
}

TEST(PageBackground, FirstOpaqueFillOverTheCropBox) {
  // The margin is half a percent of each side, 3.06 across and 3.96 up. Edges at 1 pass, a left
  // edge at 4 does not. Two equal rectangles cancel under f* but add up under f; a negative width
  // reverses the direction, so the windings cancel there too. An opacity of 0.999 counts as
  // opaque, and an unknown state name changes nothing. After cs the colour counts as unknown until
  // sc sets it.
  const std::pair<const char*, std::optional<Colour>> cases[] = {
      {"1 1 1 rg 0 0 612 792 re f", Colour{1, 1, 1}},
      {"0.5 g 1 1 610 790 re f", Colour{0.5, 0.5, 0.5}},  // within the half-percent margin
      {"0.5 g 4 0 604 792 re f", std::nullopt},
      {"0 0 1 0 k 0 0 612 792 re f", Colour{1, 1, 0}},
      {"BT /F1 12 Tf (x) Tj ET 1 1 1 rg 0 0 612 792 re f", std::nullopt},
      {"0 0 612 792 re 0 0 612 792 re f*", std::nullopt},
      {"0 0 612 792 re 0 0 612 792 re f", Colour{0, 0, 0}},
      {"0 0 612 792 re 612 0 -612 792 re f", std::nullopt},
      {"/GS1 gs 1 0 0 rg 0 0 612 792 re f", std::nullopt},
      {"/GS2 gs 1 0 0 rg 0 0 612 792 re f", Colour{1, 0, 0}},
      {"/Mul gs 1 0 0 rg 0 0 612 792 re f", std::nullopt},
      {"/Norm gs 1 0 0 rg 0 0 612 792 re f", Colour{1, 0, 0}},
      {"/Missing gs 1 0 0 rg 0 0 612 792 re f", Colour{1, 0, 0}},
      {"/DeviceRGB cs 0 0 612 792 re f", std::nullopt},
      {"/DeviceRGB cs 1 0 0 sc 0 0 612 792 re f", Colour{1, 0, 0}},
      {"0 0 300 792 re W n 0 0 612 792 re f", std::nullopt},
      {"0 0 612 792 re W n 0 0 612 792 re f", Colour{0, 0, 0}},
      {"0 0 612 792 re W f", std::nullopt},
      {"0 0 m 612 0 l 612 792 l 0 792 l h f", std::nullopt},
      {"1 0 0 rg 0 0 612 792 re B", Colour{1, 0, 0}},
      {"1 0 0 rg 0 0 612 792 re b", std::nullopt},
      {"q 0.5 0 0 0.5 0 0 cm Q 2 g 0 0 612 792 re f", Colour{1, 1, 1}},  // clamped, and cm undone by Q
      {"q 0.5 0 0 0.5 0 0 cm 0 0 612 792 re f", std::nullopt},
      {"q 0 1 -1 0 612 0 cm 0 0 792 612 re f Q", Colour{0, 0, 0}},  // turned placement still covers
      {"", std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(content);
    auto doc = page_with(content);
    auto found = page_background(doc, 0);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->has_value(), expected.has_value());
    if (expected) {
      // The tolerance allows for rounding in colours that are computed, such as those converted
      // from CMYK.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR((**found)[k], (*expected)[k], 1e-12);
    }
  }
  auto doc = page_with("");
  auto missing = page_background(doc, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
}

// As a function of its own, a failed ASSERT ends only this case, and the caller's loop goes on to
// the next one.
void expect_background(const std::string& content, const std::optional<Colour>& expected) {
  SCOPED_TRACE(content);
  auto doc = page_with(content);
  auto found = page_background(doc, 0);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->has_value(), expected.has_value());
  if (expected) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((**found)[k], (*expected)[k], 1e-12);
  }
}

TEST(PageBackground, FormsPathsClipsAndColours) {
  // Malformed operators spoil the path instead of being skipped: a name among the operands of re,
  // or h with no open path. A blend mode that was once not normal stays so until Q restores the
  // earlier state. g uses its last operand, so "0.9 0.5 g" is 0.5, while sc needs the exact count
  // for the current space: one number after g, not three. Only three operands for k leave the
  // colour unknown.
  const std::pair<const char*, std::optional<Colour>> cases[] = {
      // A form or an image paints first, even when the form is one full fill.
      {"/Fm1 Do", std::nullopt},
      {"/Fm1 Do 1 g 0 0 612 792 re f", std::nullopt},
      {"/Im1 Do 1 g 0 0 612 792 re f", std::nullopt},
      // Path operators the content cannot give a segment for still spoil the rectangle.
      {"0 0 612 792 re /x 0 0 0 re f", std::nullopt},
      {"h 0 0 612 792 re f", std::nullopt},
      {"0 0 612 792 re h f", std::nullopt},
      {"0 0 612 792 re F", Colour{0, 0, 0}},
      {"0 0 612 792 re B*", Colour{0, 0, 0}},
      {"0 0 612 792 re 0 0 612 792 re B*", std::nullopt},
      // Clips: intersections of covering rectangles count; anything else does not.
      {"0 0 612 792 re W n -5 -5 700 900 re W* n 1 g 0 0 612 792 re f", Colour{1, 1, 1}},
      {"0 1 -1 0 612 0 cm 0 0 792 612 re W n 0.2 g 0 0 792 612 re f", Colour{0.2, 0.2, 0.2}},
      {"0 0 612 792 re 0 0 1 1 re W n 0 0 612 792 re f", std::nullopt},
      {"0 0 612 792 re /x 0 0 0 re W n 0 0 612 792 re f", std::nullopt},
      {"q 0 0 612 792 re /x 0 0 0 re W n Q 0 0 612 792 re f", Colour{0, 0, 0}},
      {"q 0 0 300 792 re W n Q 1 g 0 0 612 792 re f", Colour{1, 1, 1}},
      {"0 0 612 792 re n 0 0 612 792 re f", Colour{0, 0, 0}},  // n without W clips nothing
      // Transparency and blending.
      {"/SM gs 0 0 612 792 re f", std::nullopt},
      {"/Mul gs /Norm gs 0 0 612 792 re f", std::nullopt},  // once not normal, stays so
      {"q /GS1 gs Q 1 g 0 0 612 792 re f", Colour{1, 1, 1}},
      // Colours: last operands for g, rg and k; exact counts for sc and scn.
      {"0.9 0.5 g 0 0 612 792 re f", Colour{0.5, 0.5, 0.5}},
      {"/x g 0 0 612 792 re f", std::nullopt},
      {"0 0 1 k 0 0 612 792 re f", std::nullopt},
      {"0.5 g 0.25 sc 0 0 612 792 re f", Colour{0.25, 0.25, 0.25}},
      {"0.5 g 1 0 0 sc 0 0 612 792 re f", std::nullopt},
      {"/DeviceCMYK cs 0 0 0 0.5 scn 0 0 612 792 re f", Colour{0.5, 0.5, 0.5}},
      {"/CS0 cs 1 sc 0 0 612 792 re f", std::nullopt},
      {"/Pattern cs /P1 scn 0 0 612 792 re f", std::nullopt},
      {"1 0 0 RG 0 0 612 792 re f", Colour{0, 0, 0}},  // a stroke colour does not fill
  };
  for (const auto& [content, expected] : cases) expect_background(content, expected);
}

TEST(PageBackground, DeepSavesAreCountedNotStored) {
  std::string content;
  for (int i = 0; i < 70; ++i) content += "q ";
  // Applied at the deepest level. If the 70 restores did not undo it, the fill would cover just
  // 306 by 396 and no background would be found.
  content += "0.5 0 0 0.5 0 0 cm ";
  for (int i = 0; i < 70; ++i) content += "Q ";
  content += "1 g 0 0 612 792 re f";
  auto doc = page_with(content);
  auto found = page_background(doc, 0);
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((**found)[0], 1.0);
}

TEST(PageBackground, CoversNeedsAnAreaAndTheInnerCorners) {
  using quarn_edit::background::covers;
  using quarn_edit::background::quad;
  const quarn_content::Rect page{0, 0, 612, 792};
  EXPECT_TRUE(covers(quad({}, page), page));
  // This matrix sends (0, 0) to (612, 792) and back, so the corners swap but the area is the same.
  EXPECT_TRUE(covers(quad({-1, 0, 0, -1, 612, 792}, page), page));  // turned half round
  // Every y becomes 0, which leaves no area, so the shape covers nothing.
  EXPECT_FALSE(covers(quad({1, 0, 0, 0, 0, 0}, page), page));       // flat
  EXPECT_FALSE(covers(quad({}, {0, 0, NAN, 792}), page));
  // The right edge has to reach 612 - 3.06 = 608.94, and 605 falls short.
  EXPECT_FALSE(covers(quad({}, {0, 0, 605, 792}), page));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
