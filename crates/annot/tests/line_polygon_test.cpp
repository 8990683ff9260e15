// Line, line-ending, polygon, polyline and cloud appearances, checked as
// the content text the generated streams hold.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ap = quarn_annot::appearance;
using annot_test::dict;
using quarn_cos::object::Array;
using quarn_cos::object::Object;

// Distinct from an empty string, so a stream without content can't pass for a refused build.
constexpr const char* kNone = "<no appearance>";

std::string drawn(const quarn_cos::object::Dict& annotation) {
  auto stream = ap::build(annotation);
  return stream ? annot_test::content(*stream) : kNone;
}
std::string drawn(const std::string& body) {
  return drawn(dict(body));
}

// The line runs level from (10, 20) to (110, 20), so an expected coordinate is an ending's size
// added to or taken from one of these ends.
std::string line(const std::string& extra) {
  return "<< /Subtype /Line /Rect [0 0 200 100] /C [1 0 0] /L [10 20 110 20] " + extra + " >>";
}
// Without /IC the fill repeats /C, hence the same numbers before RG and rg. The dash is reset
// after the stroke, so a dashed line keeps solid endings.
const std::string kLineHead = "1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n10 20 m 110 20 l S\n[] 0 d\n";

TEST(LineAppearance, EachEnding) {
  struct Case {
    const char* extra;
    std::string ending;
  };
  // At width 1 an ending reaches 4.5 from the line's end: the square starts at 10 - 4.5 = 5.5 and
  // is 9 wide. Arrow wings are 9 long at 30 degrees, so they end 9 cos 30 = 7.794 along the line
  // and 4.5 aside, at 17.794, or at 2.206 for the reversed forms.
  const Case cases[] = {
      {"", ""},
      {"/LE [/None /None]", ""},
      {"/LE [/Square /None]", "5.5 15.5 9 9 re h B\n"},
      {"/LE [/Circle /None]", ap::symbols::ellipse(5.5, 15.5, 14.5, 24.5) + "B\n"},
      {"/LE [/Diamond /None]", "14.5 20 m 10 24.5 l 5.5 20 l 10 15.5 l h B\n"},
      {"/LE [/OpenArrow /None]", "17.794 24.5 m 10 20 l 17.794 15.5 l S\n"},
      {"/LE [/ClosedArrow /None]", "17.794 24.5 m 10 20 l 17.794 15.5 l h B\n"},
      {"/LE [/ROpenArrow /None]", "2.206 15.5 m 10 20 l 2.206 24.5 l S\n"},
      {"/LE [/RClosedArrow /None]", "2.206 15.5 m 10 20 l 2.206 24.5 l h B\n"},
      {"/LE [/Butt /None]", "10 15.5 m 10 24.5 l S\n"},
      {"/LE [/Slash /None]", "13.182 16.818 m 6.818 23.182 l S\n"},
      // The second ending points back along the line.
      {"/LE [/None /OpenArrow]", "102.206 15.5 m 110 20 l 102.206 24.5 l S\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(drawn(line(c.extra)), kLineHead + c.ending) << c.extra;
}

TEST(LineAppearance, StyleFillWidthAndDash) {
  struct Case {
    const char* extra;
    const char* content;
  };
  // The square's side is 6 plus 3 times the width: 9 at width 1, 6 at width 0 and 12 at width 2,
  // where it starts at 10 - 6 = 4. An /IC of two numbers is no colour, so the fill falls back to
  // /C.
  const Case cases[] = {
      {"/IC [0 0 1] /LE [/Square /None]",
       "1 0 0 RG\n0 0 1 rg\n1 w 1 J 1 j\n10 20 m 110 20 l S\n[] 0 d\n5.5 15.5 9 9 re h B\n"},
      {"/IC [1 0] /LE [/Square /None]",
       "1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n10 20 m 110 20 l S\n[] 0 d\n5.5 15.5 9 9 re h B\n"},
      {"/Border [0 0 0] /LE [/Square /None]",
       "1 0 0 RG\n1 0 0 rg\n0 w 1 J 1 j\n10 20 m 110 20 l S\n[] 0 d\n7 17 6 6 re h B\n"},
      {"/BS << /W 2 /S /D /D [4 2] >> /LE [/Square /None]",
       "1 0 0 RG\n1 0 0 rg\n2 w 1 J 1 j\n[4 2] 0 d\n10 20 m 110 20 l S\n[] 0 d\n4 14 12 12 re h B\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(drawn(line(c.extra)), c.content) << c.extra;
}

TEST(LineAppearance, Refusals) {
  // A line needs four coordinates and a colour. /LE may be missing, but once present it must be an
  // array of exactly two known names; otherwise the whole appearance is refused, not just the
  // ending.
  const char* bodies[] = {
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1 1] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1 1] /LE [/Square] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1 1] /LE [/Square /None /None] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1 1] /LE [/Square /Arrow] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1 1] /LE [/Square (None)] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] /L [0 0 1 1] /LE /Square >>",
  };
  for (const char* body : bodies) EXPECT_EQ(drawn(body), kNone) << body;
  auto infinite = dict("<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] >>");
  // PDF syntax can't write infinity, so the value goes into the parsed dictionary directly.
  infinite.set("L", Object(Array{Object(0), Object(0), Object::real(INFINITY), Object(1)}));
  EXPECT_EQ(drawn(infinite), kNone);
}

TEST(LineAppearance, LeaderLinesAndZeroLength) {
  struct Case {
    const char* body;
    const char* content;
  };
  const char* head = "1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n";
  // Leader lines start /LLO away from the endpoints and run /LLE past the line: from 2 to 2 + 20 +
  // 5 = 27, with the line at 2 + 20 = 22. A negative /LLO counts as 0. In the last case both ends
  // coincide, so neither endings nor caption are drawn although both are asked for.
  const Case cases[] = {
      {"/L [0 0 100 0] /LL 20 /LLO 2 /LLE 5",
       "0 2 m 0 27 l S\n100 2 m 100 27 l S\n0 22 m 100 22 l S\n[] 0 d\n"},
      {"/L [0 0 100 0] /LL -20 /LLO -3 /LE [/Butt /None]",
       "0 0 m 0 -20 l S\n100 0 m 100 -20 l S\n0 -20 m 100 -20 l S\n[] 0 d\n0 -24.5 m 0 -15.5 l S\n"},
      {"/L [10 10 10 10] /LE [/Square /Square] /Cap true /Contents (Hi)", "10 10 m 10 10 l S\n[] 0 d\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn(std::string("<< /Subtype /Line /Rect [0 0 1 1] /C [1 0 0] ") + c.body + " >>"),
              std::string(head) + c.content)
        << c.body;
  }
}

TEST(LineAppearance, Captions) {
  // "Hi" is 9.44 wide in Helvetica at 10.
  struct Case {
    const char* body;
    const char* lines;
    const char* matrix;
  };
  // The text is centred on 50, so it starts at 50 - 4.72 = 45.28, and the gap leaves 2 more on
  // both sides, from 43.28 to 56.72. /CP /Top or a /CO offset keeps the line whole; an offset of
  // 10 moves the baseline from -3.5 to 6.5. On a line of length 5 the 13.44 gap swallows the line,
  // but the caption stays.
  const Case cases[] = {
      {"/L [0 0 100 0]", "0 0 m 43.28 0 l S\n56.72 0 m 100 0 l S\n", "1 0 0 1 45.28 -3.5"},
      // Drawn right to left, still read left to right.
      {"/L [100 0 0 0]", "100 0 m 56.72 0 l S\n43.28 0 m 0 0 l S\n", "1 0 0 1 45.28 -3.5"},
      {"/L [0 0 100 0] /CP /Top", "0 0 m 100 0 l S\n", "1 0 0 1 45.28 2.5"},
      {"/L [0 0 100 0] /CO [0 10]", "0 0 m 100 0 l S\n50 0 m 50 6 l S\n", "1 0 0 1 45.28 6.5"},
      {"/L [0 0 100 0] /CO [-100 0]", "0 0 m 100 0 l S\n", "1 0 0 1 -54.72 -3.5"},
      {"/L [0 0 5 0]", "", "1 0 0 1 -2.22 -3.5"},
      {"/L [0 0 0 100]", "0 0 m 0 43.28 l S\n0 56.72 m 0 100 l S\n", "0 1 -1 0 3.5 45.28"},
  };
  for (const auto& c : cases) {
    auto stream =
        ap::build(dict(std::string("<< /Subtype /Line /Rect [0 0 1 1] /C [0 0 1] /Cap true /Contents (Hi) ") +
                       c.body + " >>"));
    ASSERT_TRUE(stream) << c.body;
    // The caption sets its own black between q and Q, so it doesn't take the line's blue and its
    // colour ends with it.
    EXPECT_EQ(annot_test::content(*stream), std::string("0 0 1 RG\n0 0 1 rg\n1 w 1 J 1 j\n") + c.lines +
                                                "[] 0 d\nq 0 g BT /Helv 10 Tf " + c.matrix +
                                                " Tm (Hi) Tj ET Q\n")
        << c.body;
    const auto* resources = stream->dict.get("Resources")->as_dict();
    const auto* fonts = resources->get("Font")->as_dict();
    // The content selects /Helv by name, so the stream's own resources must hold that font.
    ASSERT_TRUE(fonts && fonts->get("Helv"));
    EXPECT_EQ(fonts->get("Helv")->as_dict()->name("BaseFont"), std::optional<std::string_view>("Helvetica"));
  }
}

TEST(LineEnding, DirectionSizeAndRefusals) {
  struct Case {
    const char* ending;
    ap::Point end;
    ap::Point other;
    double width;
    bool ok;
    const char* content;
  };
  // Towards (3, 4) the unit vector is (0.6, 0.8), so the diamond's tip lies at 4.5 times that,
  // (2.7, 3.6). A negative width counts as 0, which makes the butt reach 3, to (2.4, -1.8). Equal
  // points succeed with no output, and so does None, even with a NAN coordinate. Names are matched
  // with case.
  const Case cases[] = {
      // The square stays upright on a slanted line; the diamond turns.
      {"Square", {0, 0}, {3, 4}, 1, true, "-4.5 -4.5 9 9 re h B\n"},
      {"Diamond", {0, 0}, {3, 4}, 1, true, "2.7 3.6 m -3.6 2.7 l -2.7 -3.6 l 3.6 -2.7 l h B\n"},
      {"Butt", {0, 0}, {3, 4}, -2, true, "2.4 -1.8 m -2.4 1.8 l S\n"},
      {"Square", {1, 1}, {1, 1}, 1, true, ""},
      {"None", {0, 0}, {NAN, 0}, 1, true, ""},
      {"Arrow", {0, 0}, {1, 0}, 1, false, ""},
      {"square", {0, 0}, {1, 0}, 1, false, ""},
      {"Square", {0, 0}, {INFINITY, 0}, 1, false, ""},
      {"Square", {0, 0}, {1, 0}, INFINITY, false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(ap::line_end(out, c.ending, c.end, c.other, c.width), c.ok) << c.ending;
    EXPECT_EQ(out, c.content) << c.ending;
  }
}

TEST(LineCaption, TextSources) {
  struct Case {
    std::string body;
    std::optional<std::string> caption;
  };
  const std::string long_text(300, 'x');
  // White space is collapsed and trimmed, and /RC is read when /Contents is blank. Paragraphs,
  // list items and a break with a space before its slash separate words; a bold tag or a break
  // without that space does not. Entities are decoded once, and those that name no valid character
  // stay as written. The text stops at 256 characters.
  const Case cases[] = {
      {"/Cap true /Contents (  two\n words  )", "two words"},
      {"/Cap false /Contents (text)", std::nullopt},
      {"/Contents (text)", std::nullopt},
      {"/Cap true /Contents (text) /TQMeasureValue (3 cm)", std::nullopt},
      {"/Cap true /Contents ( ) /RC (<p>one&#32;two</p><p>three</p>)", "one two three"},
      {"/Cap true /RC (a<br/>b)", "ab"},
      {"/Cap true /RC (a<br />b<B>c</B><LI>d)", "a bc d"},
      {"/Cap true /RC (&amp;lt; &#x41;&#xD800; &bogus; &#123456789012;)",
       "&lt; A&#xD800; &bogus; &#123456789012;"},
      {"/Cap true /Contents (a\001b)", "ab"},
      {"/Cap true /Contents ( )", std::nullopt},
      {"/Cap true /RC (<p> </p>)", std::nullopt},
      {"/Cap true /Contents (" + long_text + ")", std::string(256, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ap::symbols::line_caption(dict("<< /Subtype /Line " + c.body + " >>")), c.caption) << c.body;
  }
}

std::string shape(const char* subtype, const std::string& extra) {
  return std::string("<< /Subtype /") + subtype + " /Rect [0 0 100 100] " + extra + " >>";
}

TEST(PolygonAppearance, FillStrokeAndPainting) {
  struct Case {
    const char* subtype;
    const char* extra;
    const char* content;
  };
  const char* tri = "0 0 m\n10 0 l\n10 10 l\n";
  // The @ marks where the path goes. Width 0 takes the stroke away, turning B into f and S into n,
  // though the stroke settings are still written. A two-number /IC gives no fill here, unlike on a
  // line. A dashed style without /D uses [3].
  const Case cases[] = {
      {"Polygon", "/C [1 0 0] /IC [0 1 0]", "0 1 0 rg\n1 0 0 RG\n1 w 1 J 1 j\n@h\nB\n"},
      {"Polygon", "/C [1 0 0]", "1 0 0 RG\n1 w 1 J 1 j\n@h\nS\n"},
      {"Polygon", "/C [1 0 0] /Border [0 0 0]", "1 0 0 RG\n0 w 1 J 1 j\n@h\nn\n"},
      {"Polygon", "/C [1 0 0] /IC [0 1 0] /Border [0 0 0]", "0 1 0 rg\n1 0 0 RG\n0 w 1 J 1 j\n@h\nf\n"},
      {"Polygon", "/IC [0 1 0]", "0 1 0 rg\n@h\nf\n"},
      {"Polygon", "", "@h\nn\n"},
      {"Polygon", "/C [1 0 0] /IC [2 0]", "1 0 0 RG\n1 w 1 J 1 j\n@h\nS\n"},
      {"PolyLine", "/C [1 0 0] /IC [0 1 0] /BS << /S /D >>", "1 0 0 RG\n1 w 1 J 1 j\n[3] 0 d\n@S\n"},
      {"PolyLine", "", "@n\n"},
  };
  for (const auto& c : cases) {
    std::string want = c.content;
    // Each expected string must hold an @: without one, find returns npos and replace throws.
    want.replace(want.find('@'), 1, tri);
    EXPECT_EQ(drawn(shape(c.subtype, std::string("/Vertices [0 0 10 0 10 10] ") + c.extra)), want) << c.extra;
  }
  // Two points still make a (flat) polygon.
  EXPECT_EQ(drawn(shape("Polygon", "/C [1 0 0] /Vertices [0 0 10 0]")),
            "1 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 0 l\nh\nS\n");
}

TEST(PolygonAppearance, PolyLineEndings) {
  const std::string path = "0 0 1 RG\n1 w 1 J 1 j\n0 0 m\n50 0 l\n50 50 l\nS\n[] 0 d\n";
  // The arrow at (0, 0) opens along the first segment and the square is centred on (50, 50). Their
  // fill is set after the path is stroked, from /IC or else from /C.
  const std::string ends = "7.794 4.5 m 0 0 l 7.794 -4.5 l S\n45.5 45.5 9 9 re h B\n";
  const char* base = "/C [0 0 1] /Vertices [0 0 50 0 50 50] /LE [/OpenArrow /Square]";
  EXPECT_EQ(drawn(shape("PolyLine", base)), path + "0 0 1 rg\n" + ends);
  EXPECT_EQ(drawn(shape("PolyLine", std::string(base) + " /IC [1 1 0]")), path + "1 1 0 rg\n" + ends);
}

TEST(PolygonAppearance, Refusals) {
  // Coordinates must come in pairs. The last case has endings but no colour to draw them in,
  // whereas a polyline with neither is built and paints nothing.
  const std::string bodies[] = {
      shape("Polygon", "/C [1 0 0] /Vertices [0 0 10]"),
      shape("Polygon", "/C [1 0 0] /Vertices [0 0 10 0 10]"),
      shape("Polygon", "/C [1 0 0]"),
      shape("PolyLine", "/C [1 0 0] /Vertices [0 0 10 0] /LE [/Square]"),
      shape("PolyLine", "/C [1 0 0] /Vertices [0 0 10 0] /LE [/Square /Arrow]"),
      shape("PolyLine", "/Vertices [0 0 10 0] /LE [/Square /Square]"),
  };
  for (const auto& body : bodies) EXPECT_EQ(drawn(body), kNone) << body;
  auto infinite = dict(shape("Polygon", "/C [1 0 0]"));
  infinite.set("Vertices", Object(Array{Object(0), Object(0), Object::real(NAN), Object(1)}));
  EXPECT_EQ(drawn(infinite), kNone);
}

TEST(CloudAppearance, BumpsBulgeOutwards) {
  // A 30 unit square, anticlockwise: bumps of 15 (arc 7.5 at width 1), two per edge.
  const std::string cloud =
      "0 0 m\n"
      "0 -10 15 -10 15 0 c\n15 -10 30 -10 30 0 c\n"
      "40 0 40 15 30 15 c\n40 15 40 30 30 30 c\n"
      "30 40 15 40 15 30 c\n15 40 0 40 0 30 c\n"
      "-10 30 -10 15 0 15 c\n-10 15 -10 0 0 0 c\n"
      "h\n";
  // The control points lie 10 outside the edge. A cubic curve reaches three quarters of that, 7.5,
  // which is half the width of a bump.
  const char* square = "/Vertices [0 0 30 0 30 30 0 30]";
  auto cloudy = [&](const std::string& extra) {
    return drawn(shape("Polygon", std::string("/C [1 0 0] /BE << /S /C ") + extra + " >> " + square));
  };
  EXPECT_EQ(cloudy("/I 1"), "1 0 0 RG\n1 w 1 J 1 j\n" + cloud + "S\n");
  // Intensity defaults to 1 and is held between 0.5 and 2, so 5 draws as 2 and 0 as 0.5.
  EXPECT_EQ(cloudy(""), cloudy("/I 1"));
  EXPECT_EQ(cloudy("/I 5"), cloudy("/I 2"));
  EXPECT_EQ(cloudy("/I 0"), cloudy("/I 0.5"));
  EXPECT_NE(cloudy("/I 2"), cloudy("/I 1"));

  // Clockwise order still bulges outwards: the left edge bows to the left.
  std::string clockwise = ap::cloud_path({{0, 0}, {0, 30}, {30, 30}, {30, 0}}, 7.5);
  EXPECT_EQ(clockwise.substr(0, clockwise.find("c\n") + 2), "0 0 m\n-10 0 -10 15 0 15 c\n");
  // Points that coincide leave no edge to divide, so the path is a bare move and close.
  EXPECT_EQ(ap::cloud_path({{5, 5}, {5, 5}, {5, 5}}, 7.5), "5 5 m\nh\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
