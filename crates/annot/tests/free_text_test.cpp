// Text-box appearances: layout of the text, borders and shapes, quarter
// turns, callouts, text opacity and text drawn with an embedded face.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_annot::appearance;
using annot_test::content;
using annot_test::dict;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

std::string drawn(const std::string& body) {
  auto stream = build(dict("<< /Subtype /FreeText " + body + " >>"));
  EXPECT_TRUE(stream.has_value()) << body;
  return stream ? content(*stream) : std::string();
}

std::vector<double> numbers(const Dict& d, std::string_view key) {
  return nums(d, key).value_or(std::vector<double>{});
}

// The text-showing operands of the content, in order.
std::vector<std::string> shown(const std::string& text) {
  std::vector<std::string> out;
  std::regex tj(R"(Tm (\(.*?\)|<[0-9A-F]*>) Tj)");
  for (std::sregex_iterator it(text.begin(), text.end(), tj), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

TEST(FreeText, PlainBoxes) {
  const std::string clip_and_font = "100 100 200 100 re W n\nBT\n/Helv 10 Tf\n0 0 1 rg\n";
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      // No /BS or /Border: no border at all, and the padding is 2.
      {"/Rect [100 100 300 200] /Contents (Hello world) /DA (0 0 1 rg /Helv 10 Tf)",
       clip_and_font + "1 0 0 1 102 189 Tm (Hello world) Tj\nET\n"},
      // Fill, dashed border in the stroke colour of /DA, padding 2 + width.
      {"/Rect [100 100 300 200] /Contents (Hello world) /DA (1 0 0 RG 0 0 1 rg /Helv 10 Tf) /C [1 1 0] "
       "/BS << /W 2 /S /D >>",
       "1 1 0 rg\n100 100 200 100 re f\n1 0 0 RG\n2 w\n[3] 0 d\n101 101 198 98 re S\n[] 0 d\n" +
           clip_and_font + "1 0 0 1 104 187 Tm (Hello world) Tj\nET\n"},
      // Without a stroke colour the border takes the text colour.
      {"/Rect [100 100 300 200] /Contents (a) /DA (0 0 1 rg /Helv 10 Tf) /Border [0 0 1]",
       "0 0 1 RG\n1 w\n100.5 100.5 199 99 re S\n[] 0 d\n" + clip_and_font +
           "1 0 0 1 103 188 Tm (a) Tj\nET\n"},
      {"/Rect [100 100 300 200] /Contents (Hello world) /DA (0 0 1 rg /Helv 10 Tf) /Q 1",
       clip_and_font + "1 0 0 1 175.275 189 Tm (Hello world) Tj\nET\n"},
      {"/Rect [100 100 300 200] /Contents (Hello world) /DA (0 0 1 rg /Helv 10 Tf) /Q 2.0",
       clip_and_font + "1 0 0 1 248.55 189 Tm (Hello world) Tj\nET\n"},
      // Line breaks: CR LF is one break, two line feeds leave an empty line.
      {"/Rect [100 100 300 200] /Contents (a\\r\\nb\\n\\nc) /DA (0 0 1 rg /Helv 10 Tf)",
       clip_and_font + "1 0 0 1 102 189 Tm (a) Tj\n1 0 0 1 102 177 Tm (b) Tj\n1 0 0 1 102 165 Tm () Tj\n"
                       "1 0 0 1 102 153 Tm (c) Tj\nET\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(drawn(c.body), c.expected) << c.body;

  auto stream = build(dict("<< /Subtype /FreeText /Rect [100 100 300 200] /Contents (x) >>"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(numbers(stream->dict, "BBox"), (std::vector<double>{100, 100, 300, 200}));
  EXPECT_FALSE(stream->dict.contains("Matrix"));
  const Object* resources = stream->dict.get("Resources");
  ASSERT_TRUE(resources && resources->as_dict());
  const Object* fonts = resources->as_dict()->get("Font");
  ASSERT_TRUE(fonts && fonts->as_dict());
  EXPECT_EQ(*fonts->as_dict()->get("Helv"), helvetica_resource());
}

TEST(FreeText, TextThatDoesNotFitIsCut) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += (i > 1 ? "\\n" : "") + std::to_string(i);
  // Baselines 49, 37, 25, 13 and 1 reach the bottom less one size (-10).
  auto text = drawn("/Rect [0 0 100 60] /DA (/Helv 10 Tf) /Contents (" + lines + ")");
  EXPECT_EQ(shown(text), (std::vector<std::string>{"(1)", "(2)", "(3)", "(4)", "(5)"}));
}

TEST(FreeText, QuarterTurns) {
  struct Case {
    std::string rotate;
    std::vector<double> bbox;
    std::vector<double> matrix;  // empty: no /Matrix
  } cases[] = {
      {"90", {0, 0, 50, 200}, {0, 1, -1, 0, 300, 100}},
      {"450", {0, 0, 50, 200}, {0, 1, -1, 0, 300, 100}},
      {"180.0", {0, 0, 200, 50}, {-1, 0, 0, -1, 300, 150}},
      {"-90", {0, 0, 50, 200}, {0, -1, 1, 0, 100, 150}},
      {"45", {100, 100, 300, 150}, {}},
      {"90.5", {100, 100, 300, 150}, {}},
  };
  for (const auto& c : cases) {
    auto stream = build(dict("<< /Subtype /FreeText /Rect [100 100 300 150] /Contents (x) /TQTextRotate " +
                             c.rotate + " >>"));
    ASSERT_TRUE(stream) << c.rotate;
    EXPECT_EQ(numbers(stream->dict, "BBox"), c.bbox) << c.rotate;
    EXPECT_EQ(numbers(stream->dict, "Matrix"), c.matrix) << c.rotate;
    const std::string clip = c.bbox[0] == 0 ? "0 0 " + std::to_string(int(c.bbox[2])) + " " +
                                                  std::to_string(int(c.bbox[3])) + " re W n\n"
                                            : "100 100 200 50 re W n\n";
    EXPECT_NE(content(*stream).find(clip), std::string::npos) << c.rotate;
  }
  // A turned box needs at least one unit each way; unturned it is drawn.
  EXPECT_FALSE(build(dict("<< /Subtype /FreeText /Rect [0 0 200 0.5] /TQTextRotate 90 >>")));
  EXPECT_TRUE(build(dict("<< /Subtype /FreeText /Rect [0 0 200 0.5] >>")));
}

TEST(FreeText, Callouts) {
  const std::string callout = "/Subtype /FreeText /Rect [40 40 300 200] /Contents (a) ";
  for (std::string bad :
       {"/RD [10 10 10 10] /CL [50 50 150 150 1]", "/CL [50 50 150 150]",
        "/CL [50 50 150 150] /RD [10 10 10 -1]", "/CL [50 50 150 150] /RD [10 10 10 10] /LE /Arrow",
        "/CL [50 50 150 150] /RD [10 10 10 10] /LE (None)", "/CL [50 50 150 150] /RD [10 10 250 10]"}) {
    EXPECT_FALSE(build(dict("<< " + callout + bad + " >>"))) << bad;
  }

  std::string ending;
  ASSERT_TRUE(line_end(ending, "OpenArrow", {50, 50}, {150, 150}, 0.5));
  auto stream = build(dict("<< " + callout +
                           "/CL [50 50 150 150] /RD [10 10 10 10] /LE /OpenArrow /C [0 1 0] "
                           "/DA (1 0 0 RG /Helv 10 Tf) /TQTextRotate 90 >>"));
  ASSERT_TRUE(stream);
  // The leader line comes first with the box's fill for a closed ending,
  // then the box over it; the rotation key is ignored for callouts.
  EXPECT_EQ(content(*stream),
            "1 0 0 RG\n0 1 0 rg\n0.5 w 1 J 1 j\n50 50 m\n150 150 l\nS\n" + ending +
                "0 1 0 rg\n50 50 240 140 re f\n50 50 240 140 re W n\nBT\n/Helv 10 Tf\n0 0 0 rg\n"
                "1 0 0 1 52 179 Tm (a) Tj\nET\n");
  EXPECT_EQ(numbers(stream->dict, "BBox"), (std::vector<double>{40, 40, 300, 200}));
}

TEST(FreeText, OvalAndCircleOutlines) {
  // With /RD the text area is the box less the first margin across and the
  // second up and down; lines are centred whatever /Q says.
  auto oval = drawn(
      "/Rect [0 0 200 100] /TQBorderShape /Oval /RD [20 10 0 0] /BS << /W 2 >> /C [1 1 1] /Q 2 "
      "/Contents (Hi) /DA (/Helv 12 Tf)");
  const std::string path = symbols::ellipse(1, 1, 199, 99);
  EXPECT_EQ(oval, "1 1 1 rg\n" + path + "f\n0 0 0 RG\n2 w\n" + path + "S\n[] 0 d\n" +
                      "20 10 160 80 re W n\nBT\n/Helv 12 Tf\n0 0 0 rg\n1 0 0 1 94.336 46.4 Tm (Hi) Tj\nET\n");

  // A circle keeps to a square outline and, without /RD, writes in the
  // rectangle inscribed in it.
  auto circle = drawn("/Rect [0 0 200 100] /TQBorderShape /Circle /C [1 0 0] /Contents (Hi)");
  EXPECT_EQ(circle, "1 0 0 rg\n" + symbols::ellipse(50, 0, 150, 100) + "f\n" +
                        "56.173 28.087 87.654 43.827 re W n\nBT\n/Helv 12 Tf\n0 0 0 rg\n"
                        "1 0 0 1 94.336 46.4 Tm (Hi) Tj\nET\n");

  EXPECT_NE(drawn("/Rect [0 0 200 100] /TQBorderShape /Oval").find("29.996 15.352 140.007 69.296 re W n\n"),
            std::string::npos);

  // A text area under one unit gives no appearance.
  EXPECT_FALSE(
      build(dict("<< /Subtype /FreeText /Rect [0 0 200 100] /TQBorderShape /Oval /RD [99.6 0 0 0] >>")));
}

TEST(FreeText, TextOpacity) {
  auto stream =
      build(dict("<< /Subtype /FreeText /Rect [0 0 100 50] /ca 0.5 /TQTextOpacity 1 /Contents (a) >>"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(content(*stream),
            "/GS0 gs\n/GS1 gs\n0 0 100 50 re W n\nBT\n/Helv 12 Tf\n0 0 0 rg\n"
            "1 0 0 1 2 37.2 Tm (a) Tj\nET\n");
  const Dict& resources = *stream->dict.get("Resources")->as_dict();
  const Dict& states = *resources.get("ExtGState")->as_dict();
  EXPECT_TRUE(states.contains("GS0"));
  EXPECT_TRUE(states.contains("GS1"));
}

TEST(FreeText, FaceWrapping) {
  EmbeddedFace face;
  face.name = "TQFull1";
  face.glyphs = {{U'a', {1, 1}}, {U'b', {2, 1}}, {U' ', {3, 0.5}}, {U'\u0416', {0x1A2B, 1}}};
  face.fonts.set("TQFull1", Object(quarn_cos::object::ObjRef{7, 0}));
  EXPECT_DOUBLE_EQ(face.width("a b\u0416x", 10), 35);
  EXPECT_DOUBLE_EQ(face.width("", 10), 0);

  // At size 10 the available width is 25: two letters and a space fit.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"aa b", {"<00010001>", "<0002>"}},     {"a b", {"<000100030002>"}},
      {"aaa", {"<00010001>", "<0001>"}},      {"a\r\nb", {"<0001>", "<0002>"}},
      {"a\n\nb", {"<0001>", "<>", "<0002>"}}, {"x\u0416", {"<00001A2B>"}},
  };
  const Dict annotation = dict("<< /Subtype /FreeText /Rect [0 0 29 200] /DA (/Helv 10 Tf) >>");
  for (const auto& c : cases) {
    Dict with_text = annotation;
    with_text.set("Contents", Object(quarn_cos::object::PdfString::text(c.text)));
    auto cxt = appearance_context(with_text);
    ASSERT_TRUE(cxt);
    auto stream = draw_free_text_with(*cxt, AppearanceDrawing::make(*cxt), &face);
    ASSERT_TRUE(stream) << c.text;
    auto text = content(*stream);
    EXPECT_EQ(shown(text), c.lines) << c.text;
    EXPECT_NE(text.find("BT\n/TQFull1 10 Tf\n"), std::string::npos);
    const Dict& resources = *stream->dict.get("Resources")->as_dict();
    EXPECT_EQ(*resources.get("Font"), Object(face.fonts));
  }
}

TEST(FreeText, EmbeddedFaceForTextOutsideWinAnsi) {
  auto doc = annot_test::doc_with({std::vector<std::string>{}});
  // "Привет": six letters of the built-in face, coded in order of appearance.
  auto cyrillic =
      dict("<< /Subtype /FreeText /Rect [0 0 200 50] /Contents <FEFF041F04400438043204350442> >>");
  auto stream = build_with_embedded_face(doc, cyrillic);
  ASSERT_TRUE(stream);
  const Dict& resources = *stream->dict.get("Resources")->as_dict();
  const Dict& fonts = *resources.get("Font")->as_dict();
  ASSERT_EQ(fonts.size(), 1u);
  const auto& [name, ref] = *fonts.begin();
  auto font = doc.resolve(ref);
  ASSERT_TRUE(font->as_dict());
  EXPECT_EQ(font->as_dict()->name("Subtype"), std::optional<std::string_view>("Type0"));
  auto text = content(*stream);
  EXPECT_NE(text.find("/" + name + " 12 Tf\n"), std::string::npos);
  EXPECT_EQ(shown(text), (std::vector<std::string>{"<000100020003000400050006>"}));

  // WinAnsi text is left to the standard path; a character the face lacks
  // leaves no appearance and stays the undrawable character.
  EXPECT_FALSE(
      build_with_embedded_face(doc, dict("<< /Subtype /FreeText /Rect [0 0 9 9] /Contents (a\r\nb) >>")));
  auto cjk = dict("<< /Subtype /FreeText /Rect [0 0 200 50] /Contents <FEFF041F4E2D> >>");
  EXPECT_FALSE(build_with_embedded_face(doc, cjk));
  auto undrawable = undrawable_text(cjk);
  ASSERT_TRUE(undrawable);
  EXPECT_EQ(undrawable->character, U'\u041F');
  EXPECT_EQ(undrawable->place, "the comment's text");
}

TEST(FreeText, UndrawableTextByKind) {
  const std::string cjk = "<FEFF4E2D>";
  struct Case {
    std::string body;
    std::string place;  // empty: nothing undrawable
  } cases[] = {
      {"/Subtype /Stamp /TQStamp true /TQByLine " + cjk, "the stamp's \"By\" line"},
      {"/Subtype /Stamp /TQStamp false /TQByLine " + cjk, ""},
      {"/Subtype /Redact /OverlayText " + cjk, "the redaction's overlay text"},
      {"/Subtype /FreeText /Contents (plain\ttext\n)", ""},
      {"/Subtype /PolyLine /TQMeasureValue " + cjk, "the measurement label"},
      {"/Subtype /Line /Cap true /Contents (plain) /TQMeasureValue " + cjk, "the measurement label"},
      {"/Subtype /Line /Cap true /Contents " + cjk + " /TQMeasureValue (3 cm)", ""},
      {"/Subtype /FreeText /Contents /NotAString", ""},
      {"/Subtype /Square /Contents " + cjk, ""},
  };
  for (const auto& c : cases) {
    auto found = undrawable_text(dict("<< " + c.body + " >>"));
    EXPECT_EQ(found ? std::string(found->place) : "", c.place) << c.body;
    if (found) {
      EXPECT_EQ(found->character, U'\u4E2D');
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
