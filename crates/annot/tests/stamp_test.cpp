// Stamp appearances: standard stamps, Fill & Sign marks, outlines,
// pictures, and the stamps the program leaves alone.

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ap = quarn_annot::appearance;
using annot_test::content;
using annot_test::dict;
using quarn_cos::object::Dict;
using quarn_cos::object::Stream;

// Where ap::nums yields nothing this gives an empty list, so the rotation test below can write "no
// /Matrix" as an empty vector and compare it directly.
std::vector<double> numbers(const Dict& d, std::string_view key) {
  return ap::nums(d, key).value_or(std::vector<double>{});
}

// The expected streams are compared character by character, so a change in operator order, line
// breaks or rounding to three decimals fails here even if the stamp would look the same.
TEST(Stamp, StandardStampsDrawFrameLabelAndByLine) {
  struct Case {
    const char* body;
    const char* content;
  };
  // The geometry follows from the box height. At 30 high the border is 2.1 wide (0.07 of it) and
  // its path lies 1.55 inside the rectangle: half the border plus 0.5, so 100 becomes 101.55. At
  // 42 high the same sums give 2.94 and 1.97. The pale fill keeps 12% of the stamp's colour over
  // white: red 0.13 becomes 1 - 0.12 * 0.87 = 0.896. A label is centred: VOID starts at 18.64,
  // which is 21.36 left of the middle of an 80 wide box.
  const Case cases[] = {
      // A rounded pale frame with coloured text, in the kind's own colour.
      {"<< /Subtype /Stamp /Rect [100 200 250 230] /Name /Approved /TQStamp true >>",
       "0.896 0.946 0.896 rg\n0.13 0.55 0.13 RG\n2.1 w\n"
       "107.55 201.55 m 242.45 201.55 l 245.764 201.55 248.45 204.236 248.45 207.55 c 248.45 222.45 l "
       "248.45 225.764 245.764 228.45 242.45 228.45 c 107.55 228.45 l 104.236 228.45 101.55 225.764 101.55 "
       "222.45 c "
       "101.55 207.55 l 101.55 204.236 104.236 201.55 107.55 201.55 c h B\n"
       "BT\n0.13 0.55 0.13 rg\n/HelvB 15.6 Tf\n1 0 0 1 126.454 209.384 Tm (APPROVED) Tj\nET\n"},
      // A sign kind: a filled tag and white text, shrunk to the narrow box.
      {"<< /Subtype /Stamp /Rect [0 0 100 30] /Name /TQSignHere /TQStamp true >>",
       "0.85 0.35 0.05 rg\n0.85 0.35 0.05 RG\n2.1 w 1 j\n"
       "1.55 15 m 13.5 28.45 l 98.45 28.45 l 98.45 1.55 l 13.5 1.55 l h B\n"
       "BT\n1 1 1 rg\n/HelvB 12.709 Tf\n1 0 0 1 15.5 10.425 Tm (SIGN HERE) Tj\nET\n"},
      // A dynamic stamp in its default blue, with a by-line shrunk to fit.
      {"<< /Subtype /Stamp /Rect [10 10 130 52] /Name /TQDynRevised /TQStamp true "
       "/TQByLine (By Ann, 10:00 1 Jan 2024) >>",
       "0.892 0.916 0.964 rg\n0.1 0.3 0.7 RG\n2.94 w\n"
       "19.97 11.97 m 120.03 11.97 l 124.448 11.97 128.03 15.552 128.03 19.97 c 128.03 42.03 l "
       "128.03 46.448 124.448 50.03 120.03 50.03 c 19.97 50.03 l 15.552 50.03 11.97 46.448 11.97 42.03 c "
       "11.97 19.97 l 11.97 15.552 15.552 11.97 19.97 11.97 c h B\n"
       "BT\n0.1 0.3 0.7 rg\n/HelvB 21 Tf\n1 0 0 1 18.374 30.16 Tm (REVISED) Tj\n"
       "/Helv 9.058 Tf\n1 0 0 1 17.88 17.56 Tm (By Ann, 10:00 1 Jan 2024) Tj\nET\n"},
      // /C overrides the kind's colour; a translucent stamp starts with its state once.
      {"<< /Subtype /Stamp /Rect [0 0 80 30] /Name /TQVoid /TQStamp true /C [1 0 0] /CA 0.5 >>",
       "/GS0 gs\n1 0.88 0.88 rg\n1 0 0 RG\n2.1 w\n"
       "7.55 1.55 m 72.45 1.55 l 75.764 1.55 78.45 4.236 78.45 7.55 c 78.45 22.45 l 78.45 25.764 75.764 "
       "28.45 72.45 "
       "28.45 c 7.55 28.45 l 4.236 28.45 1.55 25.764 1.55 22.45 c 1.55 7.55 l 1.55 4.236 4.236 1.55 7.55 "
       "1.55 c h B\n"
       "BT\n1 0 0 rg\n/HelvB 15.6 Tf\n1 0 0 1 18.64 9.384 Tm (VOID) Tj\nET\n"},
  };
  // The dictionary is kept in its own variable because the stream's /BBox is compared with its
  // /Rect afterwards.
  for (const auto& c : cases) {
    auto d = dict(c.body);
    auto stream = ap::build(d);
    ASSERT_TRUE(stream) << c.body;
    EXPECT_EQ(content(*stream), c.content) << c.body;
    // The drawing uses page coordinates and its box equals the rectangle, so an unturned stamp
    // needs no matrix to land in place.
    EXPECT_FALSE(stream->dict.contains("Matrix"));
    EXPECT_EQ(numbers(stream->dict, "BBox"), numbers(d, "Rect"));
    const auto* resources = stream->dict.get("Resources")->as_dict();
    ASSERT_TRUE(resources);
    const auto* fonts = resources->get("Font")->as_dict();
    ASSERT_TRUE(fonts);
    // Both fonts must be in the resources of each stamp, even of those that draw a label in HelvB
    // and no by-line in Helv.
    EXPECT_EQ(fonts->get("HelvB")->as_dict()->name("BaseFont"),
              std::optional<std::string_view>("Helvetica-Bold"));
    EXPECT_EQ(fonts->get("Helv")->as_dict()->name("BaseFont"), std::optional<std::string_view>("Helvetica"));
    EXPECT_EQ(fonts->get("Helv")->as_dict()->name("Encoding"),
              std::optional<std::string_view>("WinAnsiEncoding"));
    // The graphics state may appear only where the case has /CA. An opaque stamp must not carry an
    // unused one, and a translucent one needs it because its content begins with /GS0 gs.
    EXPECT_EQ(resources->contains("ExtGState"),
              std::string_view(c.body).find("/CA") != std::string_view::npos);
  }
}

// A standard stamp is drawn only if /TQStamp is true and /Name is a name object of a known kind.
// The first five bodies each break one of these conditions; the string (Approved) shows that the
// right text in the wrong object type does not count. A zero width in /TQPictureSize is refused
// like a missing size, since the scale is the rectangle's width divided by it.
TEST(Stamp, StampsTheProgramDidNotMakeGetNoAppearance) {
  for (const char* body : {
           "<< /Subtype /Stamp /Rect [0 0 120 30] /Name /Approved >>",
           "<< /Subtype /Stamp /Rect [0 0 120 30] /Name /Approved /TQStamp false >>",
           "<< /Subtype /Stamp /Rect [0 0 120 30] /Name /Unknown /TQStamp true >>",
           "<< /Subtype /Stamp /Rect [0 0 120 30] /Name (Approved) /TQStamp true >>",
           "<< /Subtype /Stamp /Rect [0 0 120 30] >>",
           // A form picture needs its natural size.
           "<< /Subtype /Stamp /Rect [0 0 120 30] /TQPicture 5 0 R >>",
           "<< /Subtype /Stamp /Rect [0 0 120 30] /TQPicture 5 0 R /TQPictureSize [0 10] >>",
       }) {
    // An empty result means that no appearance was made, which lets a caller tell a stamp it
    // should leave alone from one drawn with empty content.
    EXPECT_FALSE(ap::build(dict(body))) << body;
  }
}

// Unlike the standard stamps, these marks are drawn without /TQStamp, and they are black unless /C
// says otherwise.
TEST(Stamp, FillAndSignMarks) {
  struct Case {
    const char* body;
    // An owning string, unlike the body, because the dot's expected text is put together at run
    // time from symbols::ellipse.
    std::string content;
  };
  // Points are fractions of the box. In 10 by 10 the check runs through (0.15, 0.5), (0.4, 0.2)
  // and (0.88, 0.85); in 10 by 20 the cross keeps 0.18 clear at each edge, hence 1.8 across and
  // 3.6 up. The dot stays round in a tall box: its diameter of 6 is 0.6 of the width 10, centred
  // on (5, 10), which gives the corners (2, 7) and (8, 13).
  const Case cases[] = {
      {"<< /Subtype /Stamp /Rect [0 0 10 10] /Name /TQCheck >>",
       "0 0 0 RG\n1.2 w 1 J 1 j\n1.5 5 m 4 2 l 8.8 8.5 l S\n"},
      {"<< /Subtype /Stamp /Rect [0 0 10 20] /Name /TQCross /C [0 0 1] >>",
       "0 0 1 RG\n1.2 w 1 J\n1.8 3.6 m 8.2 16.4 l 1.8 16.4 m 8.2 3.6 l S\n"},
      // The line is as thick as its box, within 0.5 to 2.
      {"<< /Subtype /Stamp /Rect [0 0 36 30] /Name /TQLine >>", "0 0 0 RG\n2 w 1 J\n0 15 m 36 15 l S\n"},
      {"<< /Subtype /Stamp /Rect [0 0 36 0.2] /Name /TQLine >>", "0 0 0 RG\n0.5 w 1 J\n0 0.1 m 36 0.1 l S\n"},
      {"<< /Subtype /Stamp /Rect [0 0 10 20] /Name /TQDot /C [1 0 0] >>",
       "1 0 0 rg\n" + ap::symbols::ellipse(2, 7, 8, 13) + "f\n"},
  };
  for (const auto& c : cases) {
    auto d = dict(c.body);
    auto stream = ap::build(d);
    ASSERT_TRUE(stream) << c.body;
    EXPECT_EQ(content(*stream), c.content) << c.body;
    EXPECT_EQ(numbers(stream->dict, "BBox"), numbers(d, "Rect"));
    EXPECT_FALSE(stream->dict.contains("Matrix"));
  }
}

TEST(Stamp, RotatedStampsAreDrawnUprightAndTurnedOntoTheRectangle) {
  struct Case {
    const char* rotate;
    std::vector<double> matrix;  // empty: no turn
  };
  // The rectangle is 4 wide and 36 high. At 90 degrees a point (x, y) of the upright 36 by 4 box
  // goes to (14 - y, 20 + x), so (0, 0) lands on (14, 20) and (36, 4) on (10, 56), opposite
  // corners of the rectangle. 450 is taken as 90. An angle that is no multiple of 90, or is not a
  // number, leaves the stamp unturned but still drawn.
  const Case cases[] = {
      {"90", {0, 1, -1, 0, 14, 20}},
      {"90.0", {0, 1, -1, 0, 14, 20}},
      {"-90", {0, -1, 1, 0, 10, 56}},
      {"180", {-1, 0, 0, -1, 14, 56}},
      {"450", {0, 1, -1, 0, 14, 20}},
      {"45", {}},
      {"90.5", {}},
      {"(90)", {}},
  };
  for (const auto& c : cases) {
    std::string body = "<< /Subtype /Stamp /Rect [10 20 14 56] /Name /TQLine /TQStampRotate " +
                       std::string(c.rotate) + " >>";
    auto stream = ap::build(dict(body));
    ASSERT_TRUE(stream) << body;
    EXPECT_EQ(numbers(stream->dict, "Matrix"), c.matrix) << body;
    // An ignored angle has no turned box to compare, so these cases end with the missing matrix.
    if (c.matrix.empty()) continue;
    // Drawn in a box of the unturned size, the line lying along its length.
    const std::vector<double> box =
        c.matrix[0] == -1 ? std::vector<double>{0, 0, 4, 36} : std::vector<double>{0, 0, 36, 4};
    EXPECT_EQ(numbers(stream->dict, "BBox"), box) << body;
    // Only quarter turns give the 36 long box. The half turn keeps 4 by 36, where the line would
    // be a different drawing.
    if (box[2] == 36) {
      EXPECT_EQ(content(*stream), "0 0 0 RG\n2 w 1 J\n0 2 m 36 2 l S\n") << body;
    }
  }

  // A quarter turn swaps the sides, so the 150 by 30 rectangle gives a 30 by 150 box. The matrix
  // sends (x, y) to (y, 30 - x), and the far corner (30, 150) lands on (150, 0).
  auto turned = ap::build(
      dict("<< /Subtype /Stamp /Rect [0 0 150 30] /Name /Draft /TQStamp true /TQStampRotate 270 >>"));
  ASSERT_TRUE(turned);
  EXPECT_EQ(numbers(turned->dict, "BBox"), (std::vector<double>{0, 0, 30, 150}));
  EXPECT_EQ(numbers(turned->dict, "Matrix"), (std::vector<double>{0, -1, 1, 0, 0, 30}));

  // Below one unit on a side, a turned mark has no box to draw in.
  EXPECT_FALSE(ap::build(dict("<< /Subtype /Stamp /Rect [0 0 12 0.5] /Name /TQCheck /TQStampRotate 90 >>")));
  // The lower limit belongs to the turn alone: the same thin check without an angle is still
  // drawn.
  EXPECT_TRUE(ap::build(dict("<< /Subtype /Stamp /Rect [0 0 12 0.5] /Name /TQCheck >>")));
}

// An outline takes precedence over the mark named in /Name: the body asks for /TQCheck, yet no
// check is drawn. Outline points are fractions of the rectangle, so (1, 0) in [10 10 20 30]
// becomes (20, 10).
TEST(Stamp, OutlinesAreFilledInTheRectangle) {
  auto stream =
      ap::build(dict("<< /Subtype /Stamp /Rect [10 10 20 30] /C [1 0 0] /Name /TQCheck "
                     "/TQOutline [[0 0 1 1] [0 0 (x) 1 0 1 1 0.5] 7] >>"));
  // The string (x) is passed over and its neighbours close up, leaving 0 0 1 0 1 1 0.5, and the 7
  // that is no array adds no path.
  ASSERT_TRUE(stream);
  // Four numbers stay an open path; six are closed; an odd last is dropped.
  EXPECT_EQ(content(*stream), "1 0 0 rg\n10 10 m\n20 30 l\n10 10 m\n20 10 l\n20 30 l\nh\nf\n");
  EXPECT_EQ(numbers(stream->dict, "BBox"), (std::vector<double>{10, 10, 20, 30}));

  // An empty outline still counts as one. It yields a stream that sets the default black and fills
  // nothing, not a missing appearance.
  auto black = ap::build(dict("<< /Subtype /Stamp /Rect [0 0 10 10] /TQOutline [] >>"));
  ASSERT_TRUE(black);
  EXPECT_EQ(content(*black), "0 0 0 rg\nf\n");
}

TEST(Stamp, PicturesArePlacedOnTheRectangle) {
  // An image fills a unit square, so its scale is the rectangle's size, 50 by 20. A form is drawn
  // at its natural size and is scaled by the quotient: 50 / 200 = 0.25 and 20 / 40 = 0.5. Without
  // a usable size there is no placement.
  EXPECT_EQ(ap::picture_place({10, 20, 60, 40}, true, std::nullopt), "50 0 0 20 10 20 cm");
  EXPECT_EQ(ap::picture_place({10, 20, 60, 40}, false, std::pair{200.0, 40.0}), "0.25 0 0 0.5 10 20 cm");
  EXPECT_EQ(ap::picture_place({10, 20, 60, 40}, false, std::pair{200.0, -1.0}), std::nullopt);
  EXPECT_EQ(ap::picture_place({10, 20, 60, 40}, false, std::nullopt), std::nullopt);

  // The quarter turn carries no offset here, unlike that of the marks: a viewer fits the
  // transformed box onto /Rect itself.
  auto image =
      ap::build(dict("<< /Subtype /Stamp /Rect [10 20 60 40] /TQPicture 7 0 R /TQPictureImage true "
                     "/TQPictureRotate 90 /CA 0.5 >>"));
  ASSERT_TRUE(image);
  EXPECT_EQ(content(*image), "/GS0 gs\nq 50 0 0 20 10 20 cm /Pic Do Q\n");
  EXPECT_EQ(numbers(image->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 0, 0}));
  const auto* resources = image->dict.get("Resources")->as_dict();
  ASSERT_TRUE(resources);
  // The builder gets only the annotation's dictionary, so the picture's reference is passed on as
  // it stands and its object is not looked up.
  EXPECT_EQ(resources->get("XObject")->as_dict()->reference("Pic"), (quarn_cos::object::ObjRef{7, 0}));
  EXPECT_TRUE(resources->contains("ExtGState"));

  // A form picture is scaled from its natural size and never turned here.
  auto drawn =
      ap::build(dict("<< /Subtype /Stamp /Rect [10 20 60 40] /TQPicture 7 0 R /TQPictureSize [200 40] "
                     "/TQPictureRotate 90 >>"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(content(*drawn), "q 0.25 0 0 0.5 10 20 cm /Pic Do Q\n");
  EXPECT_FALSE(drawn->dict.contains("Matrix"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
