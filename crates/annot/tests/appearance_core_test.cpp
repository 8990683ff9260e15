// The helpers every appearance drawer shares, and the dispatcher's
// refusals.

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ap = quarn_annot::appearance;
using annot_test::dict;

// Pins which source wins. A dashed /BS without /D falls back to [3]; an all-zero or negative array
// gives no dash, and so does style /S even with a /D. An empty /BS still hides the dash in
// /Border.
TEST(AppearanceCore, DashFromBorderStyleOrBorderArray) {
  struct Case {
    const char* body;
    const char* dash;
  };
  const Case cases[] = {
      {"<< /BS << /S /D >> >>", "[3] 0 d\n"},
      {"<< /BS << /S /D /D [0 0] >> >>", ""},
      {"<< /BS << /S /D /D [2 -1] >> >>", ""},
      {"<< /BS << /S /S /D [2 1] >> >>", ""},
      {"<< /BS << >> /Border [0 0 1 [2 1]] >>", ""},
      {"<< /Border [0 0 1 [2 1.5]] >>", "[2 1.5] 0 d\n"},
      {"<< /Border [0 0 1] >>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ap::dash(dict(c.body)), c.dash) << c.body;
  // An array of 65 ones is dropped as a whole, not cut to a shorter pattern.
  std::string long_dash = "<< /BS << /S /D /D [";
  for (int i = 0; i < 65; ++i) long_dash += "1 ";
  EXPECT_EQ(ap::dash(dict(long_dash + "] >> >>")), "");
}

// A tiny negative inset such as -0.0005 is taken as 0, but -0.01 or a missing fourth number
// rejects the whole inset. For the width, -2 falls back to 1, an empty /BS hides the 5 in /Border,
// and an explicit 0 is kept.
TEST(AppearanceCore, InsetAndBorderWidth) {
  EXPECT_EQ(ap::inset(dict("<< /RD [-0.0005 2 2 2] >>")), (std::array<double, 4>{0, 2, 2, 2}));
  EXPECT_FALSE(ap::inset(dict("<< /RD [-0.01 2 2 2] >>")));
  EXPECT_FALSE(ap::inset(dict("<< /RD [1 2 3] >>")));
  EXPECT_EQ(ap::border_width(dict("<< /BS << /W -2 >> >>")), 1);
  EXPECT_EQ(ap::border_width(dict("<< /BS << >> /Border [0 0 5] >>")), 1);
  EXPECT_EQ(ap::border_width(dict("<< /Border [0 0 0] >>")), 0);
}

TEST(AppearanceCore, GraphicsStatesFollowThePartOpacities) {
  // With full opacity and no blend mode there is nothing to set, so no dictionary is made at all.
  EXPECT_FALSE(ap::ext_gstate({1, 1, 1}, false));
  auto half = ap::ext_gstate(ap::part_opacity(dict("<< /CA 0.5 >>")), false);
  ASSERT_TRUE(half);
  const auto* gs0 = half->get("GS0");
  ASSERT_TRUE(gs0 && gs0->as_dict());
  EXPECT_EQ(gs0->as_dict()->get("CA")->as_f64(), 0.5);
  EXPECT_EQ(gs0->as_dict()->get("ca")->as_f64(), 0.5);
  EXPECT_FALSE(half->contains("GS1"));
  // GS1 appears once the text opacity differs from the rest; with /CA alone, above, GS0 was
  // enough.
  auto text = ap::ext_gstate(ap::part_opacity(dict("<< /ca 1 /TQTextOpacity 0.3 >>")), false);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->contains("GS1"));
  auto multiply = ap::ext_gstate({1, 1, 1}, true);
  ASSERT_TRUE(multiply);
  EXPECT_EQ(multiply->get("GS0")->as_dict()->name("BM"), std::optional<std::string_view>("Multiply"));

  // The context borrows the dictionary, which must outlive it.
  const auto highlight = dict("<< /Subtype /Highlight /Rect [0 0 10 10] >>");
  auto cx = ap::appearance_context(highlight);
  ASSERT_TRUE(cx);
  auto drawing = ap::AppearanceDrawing::make(*cx);
  // This highlight names no opacity, so the graphics state must come from its subtype. The content
  // already selects GS0 before any drawing is added, and the resources must define it.
  EXPECT_EQ(drawing.content, "/GS0 gs\n");
  EXPECT_TRUE(drawing.resources.contains("ExtGState"));
}

TEST(AppearanceCore, FormOverTheNormalisedRectangle) {
  const auto square = dict("<< /Subtype /Square /Rect [100 200 50 150] >>");
  auto cx = ap::appearance_context(square);
  ASSERT_TRUE(cx);
  auto stream = ap::form(cx->rect, "0 g\n", {});
  const auto* bbox = stream.dict.get("BBox");
  ASSERT_TRUE(bbox && bbox->as_array());
  std::vector<double> box;
  // A value that isn't a number turns into -1 and so fails the comparison below.
  for (const auto& v : *bbox->as_array()) box.push_back(v.as_f64().value_or(-1));
  EXPECT_EQ(box, (std::vector<double>{50, 150, 100, 200}));
  EXPECT_FALSE(stream.dict.contains("Matrix"));
  EXPECT_EQ(stream.dict.name("Subtype"), std::optional<std::string_view>("Form"));
  EXPECT_EQ(annot_test::content(stream), "0 g\n");
}

// The bodies fail for different reasons: a short or non-numeric /Rect, a two-number colour, a
// cloudy square, a measured line, a subtype without a drawer, and no subtype. The cloudy border is
// accepted on the polygon that follows.
TEST(AppearanceCore, WhatCannotBeDrawnGetsNothing) {
  for (const char* body : {
           "<< /Subtype /Square /Rect [0 0 10] >>",
           "<< /Subtype /Square /Rect [0 0 10 (x)] >>",
           "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] >>",
           "<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /C >> >>",
           "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 0 1] /Measure << >> >>",
           "<< /Subtype /Widget /Rect [0 0 10 10] >>",
           "<< /Rect [0 0 10 10] >>",
       }) {
    EXPECT_FALSE(ap::build(dict(body))) << body;
  }
  const auto polygon = dict("<< /Subtype /Polygon /Rect [0 0 10 10] /BE << /S /C >> >>");
  auto cloudy = ap::appearance_context(polygon);
  ASSERT_TRUE(cloudy);
  EXPECT_TRUE(cloudy->cloudy);
  // One number is a grey level and is spread over red, green and blue.
  const auto grey_square = dict("<< /Subtype /Square /Rect [0 0 1 1] /C [0.5] >>");
  auto grey = ap::appearance_context(grey_square);
  ASSERT_TRUE(grey && grey->colour);
  EXPECT_EQ(*grey->colour, (ap::Rgb{0.5, 0.5, 0.5}));
  // An empty /C means no colour and still gives a context, unlike the two-number /C refused above.
  const auto plain_square = dict("<< /Subtype /Square /Rect [0 0 1 1] /C [] >>");
  auto none = ap::appearance_context(plain_square);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->colour);
}

// One bad component discards the whole colour, which leaves black; it is not replaced singly. A
// font size of nan likewise leaves the 12.
TEST(AppearanceCore, DefaultAppearanceNumbersThatAreNotFiniteAreIgnored) {
  for (const char* da : {"(nan g)", "(inf 0 0 rg)", "(0 nan 0 rg /Helv 9 Tf)"}) {
    auto read = ap::parse_da(dict(std::string("<< /DA ") + da + " >>"));
    EXPECT_EQ(read.colour, (ap::Rgb{0, 0, 0})) << da;
  }
  EXPECT_EQ(ap::parse_da(dict("<< /DA (/Helv nan Tf) >>")).size, 12);
}

// Numbers are cut to three decimals, so 0.0001 prints as 0, and negative zero loses its sign.
TEST(AppearanceCore, ColourOperatorsUseTheContentNumbers) {
  EXPECT_EQ(ap::rg({1, 0.5, 0.0001}), "1 0.5 0 rg\n");
  EXPECT_EQ(ap::rg_stroke({0.12345, -0.0, 1}), "0.123 0 1 RG\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
