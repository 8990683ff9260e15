/*
 * Checks how XFA template markup becomes the values of the form model: measures, colours, borders,
 * fonts, paragraphs and the geometry of a container. The tests hand small XML snippets or
 * attribute strings to the parsers and compare the results with values written out by hand, so the
 * tables record defaults, clamps and refusals. They share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace xfa_test;
namespace parse = quarn_xfa::parse;

// The argument is spliced into the start tag and must end that tag with its own > before any
// children; only the closing tag is added here.
model::Common common(const std::string& attrs_and_children) {
  auto e = element("<draw " + attrs_and_children + "</draw>");
  return parse::parse_common(*e);
}

TEST(Measure, UnitsAndRefusals) {
  struct Case {
    std::string text;
    std::optional<double> points;
  };
  // A bare number is in points. 4px gives 3 because a pixel is 1/96 inch: 4 * 72 / 96. Exponents,
  // percentages and em are refused, and a size past 100000 points either way is cut to that bound,
  // as 999999in is.
  const Case cases[] = {
      {"12", 12},         {"12pt", 12},        {" 1in ", 72},        {"2.54cm", 72},      {"25.4mm", 72},
      {"2pc", 24},        {"4px", 3},          {"-1in", -72},        {"1 in", 72},        {"1e2in", std::nullopt},
      {"10%", std::nullopt}, {"12em", std::nullopt}, {"", std::nullopt}, {"in", std::nullopt},
      {"999999in", 100000}, {"-999999in", -100000},
  };
  for (const auto& c : cases) {
    const auto m = parse::measure(c.text);
    ASSERT_EQ(m.has_value(), c.points.has_value()) << c.text;
    if (m) {
      EXPECT_NEAR(*m, *c.points, 1e-9) << c.text;
    }
  }
}

TEST(Scale, PercentagesAsFactors) {
  struct Case {
    std::string text;
    std::optional<double> factor;
  };
  // The percent sign is optional. Factors are kept between 0.01 and 10, so 0 becomes 0.01 and
  // 5000%, a factor of 50, becomes 10. A minus sign is refused even on zero.
  const Case cases[] = {{"150%", 1.5}, {"150", 1.5},  {" 80 %% ", 0.8}, {"0", 0.01}, {"5000%", 10},
                        {"-10%", std::nullopt}, {"-0", std::nullopt}, {"x%", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse::scale(c.text), c.factor) << c.text;
}

TEST(TextOf, JoinsTextAroundCommentsAndChildren) {
  auto e = element("<a>one<!--c--> two<b>three<c>four</c></b><?pi x?>five</a>");
  EXPECT_EQ(parse::text_of(*e), "one twothreefourfive");
  // Long texts are cut at about 1 MiB, keeping a character whole.
  const std::string big = std::string(1'048'575, 'x') + "\xC3\xA9" + "tail";
  // Byte 1,048,576 is the first half of the two-byte é. The cut moves past it, so the result is
  // 1,048,577 bytes long and the tail is gone.
  auto long_text = element("<a>" + big + "</a>");
  EXPECT_EQ(parse::text_of(*long_text), std::string(1'048'575, 'x') + "\xC3\xA9");
}

TEST(ModelParsers, ColorAlignAnchorLayout) {
  // Components are held to 0..255 and divided by 255, so 300 gives 1 and -5 gives 0. A fourth
  // number is ignored, while fewer than three or a non-number refuses the colour. An overflowing
  // 1e999 counts as 0, not as 255.
  EXPECT_EQ(model::Color::parse("0,128,255"), (model::Color{0, 128 / 255.0, 1}));
  EXPECT_EQ(model::Color::parse("300, -5, 10, 99"), (model::Color{1, 0, 10 / 255.0}));
  EXPECT_EQ(model::Color::parse("1e999,0,0"), (model::Color{0, 0, 0}));
  EXPECT_FALSE(model::Color::parse("1,2").has_value());
  EXPECT_FALSE(model::Color::parse("1,x,3").has_value());

  struct Align {
    std::optional<std::string_view> text;
    std::optional<model::HAlign> align;
  };
  const Align aligns[] = {{" center ", model::HAlign::Center}, {"justifyAll", model::HAlign::Justify},
                          {"Center", std::nullopt},            {"radix", std::nullopt},
                          {std::nullopt, std::nullopt}};
  for (const auto& a : aligns) {
    const auto got = model::HAlign::parse(a.text);
    ASSERT_EQ(got.has_value(), a.align.has_value());
    if (got) {
      EXPECT_EQ(got->kind, a.align->kind);
    }
  }

  struct AnchorCase {
    std::optional<std::string_view> text;
    model::Anchor anchor;
  };
  // An anchor is a pair of fractions, across and then down from the top left: bottomCenter is
  // {0.5, 1}. A part that is not named stays 0, so Right alone is {1, 0}, and unknown text such as
  // mid falls back to {0, 0}.
  const AnchorCase anchors[] = {{"bottomCenter", {0.5, 1}}, {"Right", {1, 0}},        {"middle", {0, 0.5}},
                                {"topLeft", {0, 0}},        {"middleCenter", {0.5, 0.5}}, {"Left", {0, 0}},
                                {"mid", {0, 0}},            {std::nullopt, {0, 0}},   {"bottomRight", {1, 1}}};
  for (const auto& a : anchors) EXPECT_EQ(model::Anchor::parse(a.text), a.anchor) << a.text.value_or("(none)");

  // Spaces around the word are dropped but case matters; text that matches no layout, or is
  // absent, means Position.
  EXPECT_EQ(model::Layout::parse("lr-tb"), model::Layout::LrTb);
  EXPECT_EQ(model::Layout::parse(" table "), model::Layout::Table);
  EXPECT_EQ(model::Layout::parse("LR-TB"), model::Layout::Position);
  EXPECT_EQ(model::Layout::parse(std::nullopt), model::Layout::Position);
}

// An unreadable width is left unset instead of 0. An empty name counts as no name, yet an empty id
// is kept as an empty string. 5mm is 5 * 72 / 25.4, about 14.17 points.
TEST(ParseCommon, GeometryNamesSpanRotation) {
  const auto c = common("x=\"1in\" y=\"-2\" w=\"x\" minH=\"5mm\" name=\"\" id=\"\" anchorType=\"middleCenter\" "
                        "presence=\" invisible\">");
  EXPECT_EQ(c.x, 72);
  EXPECT_EQ(c.y, -2);
  EXPECT_FALSE(c.w.has_value());
  EXPECT_NEAR(*c.min_h, 14.17, 0.01);
  EXPECT_FALSE(c.name.has_value());
  EXPECT_EQ(c.id, "");
  EXPECT_EQ(c.anchor, (model::Anchor{0.5, 0.5}));
  EXPECT_EQ(c.presence, model::Presence::Invisible);
  EXPECT_FALSE(c.border.has_value());
  EXPECT_EQ(c.font, model::Font{});

  struct Span {
    std::string text;
    std::uint32_t span;
  };
  // Spans are held to 1..64, and text that is no number gives 1.
  for (const Span& s : {Span{"0", 1}, Span{"-2", 1}, Span{"ab", 1}, Span{"3", 3}, Span{"100", 64}, Span{"+2", 2}})
    EXPECT_EQ(common("colSpan=\"" + s.text + "\">").col_span, s.span) << s.text;

  struct Turn {
    std::string text;
    std::uint8_t quarters;
  };
  // Degrees are reduced modulo 360 and counted in quarter turns: -270 becomes 90, hence 1, and so
  // does 450. 45 is no multiple of 90 and gives 0. Unlike in a measure, an exponent is read here:
  // 2.7e2 is 270, hence 3.
  for (const Turn& t : {Turn{"90", 1}, Turn{"-270", 1}, Turn{"450 deg", 1}, Turn{"450deg", 1}, Turn{"180", 2},
                        Turn{"45", 0}, Turn{"abc", 0}, Turn{"2.7e2", 3}, Turn{"360", 0}})
    EXPECT_EQ(common("rotate=\"" + t.text + "\">").rotate, t.quarters) << t.text;
}

TEST(ParseBorder, EdgesAndCornersExpand) {
  const auto b = parse::parse_border(element("<border presence=\"hidden\"><edge thickness=\"2\"/><edge thickness=\"1\"/>"
                                             "<corner radius=\"1\"/><corner radius=\"2\" inverted=\"true\"/>"
                                             "<corner radius=\"-3\" inverted=\"1\"/></border>")
                                         .get());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->presence, model::Presence::Hidden);
  // Two edges alternate around the four sides, so sides 2 and 3 repeat edges 0 and 1.
  const double thick[] = {2, 1, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->edges[i].thickness, thick[i]);
  // Corners fill up differently from edges: the missing fourth repeats the last one given. A
  // negative radius becomes 0, and "1" sets inverted while "true" does not.
  EXPECT_EQ(b->corners[1].inverted, false);
  EXPECT_EQ(b->corners[2], (model::Corner{0, model::Presence::Visible, true}));
  EXPECT_EQ(b->corners[3], b->corners[2]);
  EXPECT_FALSE(b->fill.has_value());

  const auto three = parse::parse_border(element("<border><edge thickness=\"1\"/><edge thickness=\"2\"/>"
                                                 "<edge thickness=\"3\"/></border>").get());
  // With three edges the fourth side takes the second edge, its opposite.
  const double sides[] = {1, 2, 3, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(three->edges[i].thickness, sides[i]);

  // An empty border still has four default edges and corners; a missing element means no border.
  const auto none = parse::parse_border(element("<border/>").get());
  for (const auto& e : none->edges) EXPECT_EQ(e, model::Edge{});
  for (const auto& c : none->corners) EXPECT_EQ(c, model::Corner{});
  EXPECT_FALSE(parse::parse_border(nullptr).has_value());
}

TEST(ParseBorder, EdgeStrokeThicknessColorAndFill) {
  struct Case {
    std::string edge;
    model::Edge want;
  };
  const model::Color black{};
  // A negative thickness becomes 0, an unreadable one the default 0.5. The stroke is matched
  // without trimming, so a leading space turns dashed into solid.
  const Case cases[] = {
      {"<edge thickness=\"-1\"/>", {0, black, model::Presence::Visible, model::Stroke::Solid}},
      {"<edge thickness=\"thick\"/>", {0.5, black, model::Presence::Visible, model::Stroke::Solid}},
      {"<edge stroke=\" dashed\"/>", {0.5, black, model::Presence::Visible, model::Stroke::Solid}},
      {"<edge stroke=\"dashDotDot\"/>", {0.5, black, model::Presence::Visible, model::Stroke::Dashed}},
      {"<edge stroke=\"dotted\" presence=\"invisible\"/>", {0.5, black, model::Presence::Invisible, model::Stroke::Dotted}},
      {"<edge stroke=\"embossed\"><color value=\"255,0,0\"/></edge>",
       {0.5, {1, 0, 0}, model::Presence::Visible, model::Stroke::Relief}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse::parse_edge(*element(c.edge)), c.want) << c.edge;

  // A hidden fill is no fill at all. A colour nested in linear is not a direct child of the fill,
  // so white is used.
  EXPECT_FALSE(parse::parse_fill(element("<fill presence=\"hidden\"><color value=\"0,0,0\"/></fill>").get()).has_value());
  EXPECT_EQ(parse::parse_fill(element("<fill><linear><color value=\"0,0,0\"/></linear></fill>").get()),
            (model::Color{1, 1, 1}));
  EXPECT_EQ(parse::parse_fill(element("<fill><color value=\"0,0,255\"/></fill>").get()), (model::Color{0, 0, 1}));
}

TEST(ParseFontAndPara, Attributes) {
  const auto f = parse::parse_font(element("<font typeface=\" Arial \" size=\"10pt\" weight=\"normal\" underline=\"2\" "
                                           "fontHorizontalScale=\"90%\"><fill><color value=\"0,0,255\"/></fill></font>")
                                       .get());
  EXPECT_EQ(f.typeface, "Arial");
  EXPECT_EQ(f.size, 10);
  // Weight and posture have three states: a normal weight says false, while the missing posture
  // stays unset.
  EXPECT_EQ(f.bold, false);
  EXPECT_FALSE(f.italic.has_value());
  EXPECT_EQ(f.underline, true);
  EXPECT_EQ(f.color, (model::Color{0, 0, 1}));
  EXPECT_EQ(f.horizontal_scale, 0.9);
  const auto g = parse::parse_font(element("<font weight=\"bold\" posture=\"italic\" underline=\"0\" size=\"0\" typeface=\"\"/>").get());
  EXPECT_EQ(g.bold, true);
  EXPECT_EQ(g.italic, true);
  EXPECT_EQ(g.underline, false);
  EXPECT_FALSE(g.size.has_value());
  EXPECT_FALSE(g.typeface.has_value());

  const auto p = parse::parse_para(element("<para hAlign=\"justify\" vAlign=\" middle \" lineHeight=\"0\" marginLeft=\"-3pt\" "
                                           "spaceAbove=\"2mm\" textIndent=\"x\"/>").get());
  EXPECT_EQ(p.h_align->kind, model::HAlign::Justify);
  EXPECT_EQ(p.v_align, model::VAlign::Middle);
  EXPECT_FALSE(p.line_height.has_value());
  EXPECT_EQ(p.margin_left, -3);
  EXPECT_NEAR(*p.space_above, 5.67, 0.01);
  EXPECT_FALSE(p.text_indent.has_value());
  EXPECT_EQ(parse::parse_para(nullptr), model::Para{});

  // Top comes first and left last. Unlike a paragraph's indent, an unreadable inset is 0 and not
  // unset; a negative one is kept.
  EXPECT_EQ(parse::parse_margin(element("<margin topInset=\"1in\" leftInset=\"-2\" rightInset=\"x\"/>").get()),
            (model::Margin{72, 0, 0, -2}));
}

TEST(ParseCommon, TheContainersPropertyChildren) {
  const auto c = common(">" "<margin bottomInset=\"3\"/><border><edge/></border><font size=\"9\"/><para vAlign=\"top\"/>");
  EXPECT_EQ(c.margin.bottom, 3);
  EXPECT_TRUE(c.border.has_value());
  EXPECT_EQ(c.font.size, 9);
  EXPECT_EQ(c.para.v_align, model::VAlign::Top);
}

TEST(SomIndices, CountPerName) {
  // The count runs per name across element kinds: the subform a is the second a and gets 1, the
  // last field a gets 2. The unnamed draw keeps its place in the list with 0.
  const auto parsed = parse_root("<field name=\"a\"/><field name=\"b\"/><subform name=\"a\"/><draw/><field name=\"a\"/>");
  EXPECT_EQ(model::SomIndices::of(parsed.form.root.children).indices, (std::vector<std::uint32_t>{0, 0, 1, 0, 2}));
  EXPECT_TRUE(model::SomIndices::of({}).indices.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
