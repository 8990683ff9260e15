// Appearances of text markup, ink, boxes, carets, redaction marks and the
// sticky-note and attachment icons, checked through the dispatcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace ap = quarn_annot::appearance;
using annot_test::content;
using annot_test::dict;

// The decoded content of the appearance, or "<none>" when there is none.
std::string drawn(const std::string& body) {
  auto stream = ap::build(dict(body));
  return stream ? content(*stream) : "<none>";
}

struct Case {
  const char* body;
  const char* content;
};

// Some cases hold c_str() of a temporary string, which lives until the end of the calling
// statement, so the comparisons must finish here and no Case may be kept for later.
void expect_all(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(drawn(c.body), c.content) << c.body;
}

TEST(MarkupAppearance, EachKindOverOneAndTwoQuads) {
  // A 5 wide, 10 high quad: top edge at 30, bottom edge at 20.
  expect_all({
      {"<< /Subtype /Highlight /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15 20] >>",
       "/GS0 gs\n1 0 0 rg\n10 30 m 15 30 l 15 20 l 10 20 l h f\n"},
      {"<< /Subtype /Highlight /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15 20 "
       "10 15 15 15 10 5 15 5] >>",
       "/GS0 gs\n1 0 0 rg\n10 30 m 15 30 l 15 20 l 10 20 l h f\n1 0 0 rg\n10 15 m 15 15 l 15 5 l 10 5 l h "
       "f\n"},
      {"<< /Subtype /Underline /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15 20] >>",
       "1 0 0 RG\n0.7 w\n10 20.8 m 15 20.8 l S\n"},
      {"<< /Subtype /StrikeOut /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15 20 "
       "0 40 10 40 0 0 10 0] >>",
       "1 0 0 RG\n0.7 w\n10 24.2 m 15 24.2 l S\n1 0 0 RG\n2.8 w\n0 16.8 m 10 16.8 l S\n"},
      // Amplitude 0.75 and period 2.5 under a 10 high quad: two teeth.
      {"<< /Subtype /Squiggly /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15 20] >>",
       "1 0 0 RG\n0.5 w 1 j\n10 21.5 m\n12.5 20 l\n15 21.5 l\nS\n"},
      // 40 high: amplitude 2.4, period 10, width held at 2; then a quad
      // whose bottom edge has no length still draws one segment.
      {"<< /Subtype /Squiggly /Rect [0 0 100 100] /C [0 0 1] /QuadPoints [0 40 10 40 0 0 10 0 "
       "50 10 50 10 50 0 50 0] >>",
       "0 0 1 RG\n2 w 1 j\n0 4.8 m\n10 0 l\nS\n0 0 1 RG\n0.5 w 1 j\n50 1.5 m\n50 0 l\nS\n"},
      {"<< /Subtype /Highlight /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 15 30 10 20 15] >>",
       "<none>"},
      {"<< /Subtype /Underline /Rect [0 0 100 100] /QuadPoints [10 30 15 30 10 20 15 20] >>", "<none>"},
      {"<< /Subtype /StrikeOut /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [] >>", "<none>"},
  });
}

// The content merely names /GS0; the blend mode sits in the resources, so this test looks there.
// With Multiply, black text under a yellow highlight stays black.
TEST(MarkupAppearance, HighlightMultiplies) {
  auto stream = ap::build(
      dict("<< /Subtype /Highlight /Rect [0 0 20 20] /C [1 1 0] /QuadPoints [0 20 20 20 0 0 20 0] >>"));
  ASSERT_TRUE(stream);
  const auto* states = stream->dict.get("Resources")->as_dict()->get("ExtGState");
  ASSERT_TRUE(states && states->as_dict());
  EXPECT_EQ(states->as_dict()->get("GS0")->as_dict()->name("BM"),
            std::optional<std::string_view>("Multiply"));
}

// A trailing number without a partner is dropped, so [10 10 20 20 7] draws two points. An empty
// /InkList still yields the pen setup, while a missing one yields no appearance. One bad entry,
// such as 5 in place of a stroke or (1) in place of a number, refuses the whole drawing. The round
// caps (1 J) make a lone point's tiny segment show as a dot.
TEST(InkAppearance, StrokesOfOneTwoAndMorePoints) {
  expect_all({
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /InkList [[10 10 20 20 7]] >>",
       "0 0 1 RG\n1 w 1 J 1 j\n10 10 m\n20 20 l\nS\n"},
      // A lone point becomes a tiny segment; three points a smooth curve
      // through all of them; a stroke without a pair draws nothing.
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /BS << /W 2 /S /D /D [2 1] >> "
       "/InkList [[5 5] [0 0 6 6 12 0] [3]] >>",
       "0 0 1 RG\n2 w 1 J 1 j\n[2 1] 0 d\n5 5 m\n5.01 5 l\nS\n0 0 m\n1 1 4 6 6 6 c\n8 6 11 1 12 0 c\nS\n"},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /InkList [] >>", "0 0 1 RG\n1 w 1 J 1 j\n"},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /InkList [[0 0 1 1] 5] >>", "<none>"},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /InkList [[0 0 (1) 1]] >>", "<none>"},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 1 1]] >>", "<none>"},
      {"<< /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] >>", "<none>"},
  });
}

// Control points lie a sixth of the chord between a point's neighbours away from that point. An
// end point has no outer neighbour and stands in for it: from 0 to 6 the controls are 0 + 6/6 = 1
// and 6 - 6/6 = 5.
TEST(InkAppearance, SmoothingRepeatsTheEndPoints) {
  EXPECT_TRUE(ap::smooth_segments({{1, 1}}).empty());
  auto two = ap::smooth_segments({{0, 0}, {6, 0}});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_DOUBLE_EQ(two[0].c1.x, 1);
  EXPECT_DOUBLE_EQ(two[0].c2.x, 5);
  EXPECT_DOUBLE_EQ(two[0].end.x, 6);
  // The middle segment runs from (6,6) to (12,0). Its controls are (6,6) + ((12,0) - (0,0)) / 6 =
  // (8,6) and (12,0) - ((18,6) - (6,6)) / 6 = (10,0).
  auto four = ap::smooth_segments({{0, 0}, {6, 6}, {12, 0}, {18, 6}});
  ASSERT_EQ(four.size(), 3u);
  // The middle segment takes its tangents from both neighbours.
  EXPECT_DOUBLE_EQ(four[1].c1.x, 8);
  EXPECT_DOUBLE_EQ(four[1].c1.y, 6);
  EXPECT_DOUBLE_EQ(four[1].c2.x, 10);
  EXPECT_DOUBLE_EQ(four[1].c2.y, 0);
}

// The path is inset by half the border width so that the stroke stays inside /Rect: width 4 turns
// 100 by 50 into 2 2 96 46. The last operator depends on what there is to paint: S for a border, B
// for border and fill, f for a fill, n when the width is 0 and there is no fill. A dashed style
// without a /D array gets [3].
TEST(BoxAppearance, SquaresAndCircles) {
  // Width 1 insets the 20 by 10 box to radii 9.5 and 4.5 around (10, 5). Controls sit 0.5523 of a
  // radius from the axes: 5 + 0.5523 × 4.5 = 7.485. A fill without a border uses the same inset
  // path.
  const std::string circle_path =
      "19.5 5 m\n19.5 7.485 15.247 9.5 10 9.5 c\n4.753 9.5 0.5 7.485 0.5 5 c\n0.5 2.515 4.753 0.5 10 0.5 c\n"
      "15.247 0.5 19.5 2.515 19.5 5 c\nh\n";
  expect_all({
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /BS << /W 4 >> >>",
       "1 0 0 RG\n4 w\n2 2 96 46 re\nS\n"},
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /IC [0 1 0] /BS << /W 4 >> >>",
       "0 1 0 rg\n1 0 0 RG\n4 w\n2 2 96 46 re\nB\n"},
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /BS << /W 4 /S /D >> >>",
       "1 0 0 RG\n4 w\n[3] 0 d\n2 2 96 46 re\nS\n"},
      // The box always fills its rectangle: /RD does not move it.
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /BS << /W 4 >> /RD [10 10 10 10] >>",
       "1 0 0 RG\n4 w\n2 2 96 46 re\nS\n"},
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /Border [0 0 0] >>",
       "1 0 0 RG\n0 w\n0 0 100 50 re\nn\n"},
      {"<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /IC [0 1 0] /Border [0 0 0] >>",
       "0 1 0 rg\n1 0 0 RG\n0 w\n0 0 100 50 re\nf\n"},
      {"<< /Subtype /Square /Rect [0 0 100 50] /IC [1 0] >>", ""},
      {"<< /Subtype /Circle /Rect [0 0 20 10] /IC [0 1 0] >>", ("0 1 0 rg\n" + circle_path + "f\n").c_str()},
      {"<< /Subtype /Circle /Rect [0 0 20 10] /C [0 0 0 1] >>",
       ("0 0 0 RG\n1 w\n" + circle_path + "S\n").c_str()},
  });
}

// Two curves meet at the top middle of the caret's box. With /RD [2 4 6 8] that box is 2 to 34 by
// 8 to 36, so the first control is 2 + 0.4 × 32 = 14.8 and 8 + 0.2 × 28 = 13.6.
TEST(CaretAppearance, BoxInsetAndParagraphSign) {
  // The paragraph sign starts a tenth of its size to the right of the caret. Gap and Helvetica
  // glyph together take 0.1 + 0.537 of the size, so 10 units of room allow 10 / 0.637 = 15.699.
  expect_all({
      {"<< /Subtype /Caret /Rect [0 0 20 30] >>",
       "0 0.47 0.84 rg\n0 0 m 8 6 10 22.5 10 30 c 10 22.5 12 6 20 0 c h f\n"},
      // /RD is left, top, right, bottom.
      {"<< /Subtype /Caret /Rect [0 0 40 40] /RD [2 4 6 8] /C [1 0 0] >>",
       "1 0 0 rg\n2 8 m 14.8 13.6 18 29 18 36 c 18 29 21.2 13.6 34 8 c h f\n"},
      // An inset that leaves no box is ignored.
      {"<< /Subtype /Caret /Rect [0 0 40 30] /RD [50 0 50 0] /C [1 0 0] >>",
       "1 0 0 rg\n0 0 m 16 6 20 22.5 20 30 c 20 22.5 24 6 40 0 c h f\n"},
      // Room beside the caret: the sign keeps its size (0.6 × 30).
      {"<< /Subtype /Caret /Rect [0 0 40 30] /RD [0 0 20 0] /C [1 0 0] /Sy /P >>",
       "1 0 0 rg\n0 0 m 8 6 10 22.5 10 30 c 10 22.5 12 6 20 0 c h f\n"
       "BT /Helv 18 Tf 21.8 3.24 Td (\xB6) Tj ET\n"},
      // No room: the caret gives up half its width, then the sign shrinks.
      {"<< /Subtype /Caret /Rect [0 0 20 30] /C [1 0 0] /Sy /P >>",
       "1 0 0 rg\n0 0 m 4 6 5 22.5 5 30 c 5 22.5 6 6 10 0 c h f\n"
       "BT /Helv 15.699 Tf 11.57 2.826 Td (\xB6) Tj ET\n"},
  });
  auto stream = ap::build(dict("<< /Subtype /Caret /Rect [0 0 20 30] /Sy /P >>"));
  ASSERT_TRUE(stream);
  const auto* fonts = stream->dict.get("Resources")->as_dict()->get("Font");
  ASSERT_TRUE(fonts && fonts->as_dict());
  EXPECT_EQ(fonts->as_dict()->get("Helv")->as_dict()->name("BaseFont"),
            std::optional<std::string_view>("Helvetica"));
}

// Without /C the outline is red. Colour and width are set once ahead of the quads, while a
// highlight repeats its colour for each. Missing /QuadPoints yield no appearance; /Rect is no
// substitute.
TEST(RedactionAppearance, OutlinesEachQuad) {
  expect_all({
      {"<< /Subtype /Redact /Rect [0 0 100 100] /QuadPoints [10 30 15 30 10 20 15 20] >>",
       "0.89 0.13 0.13 RG\n1 w\n10 30 m 15 30 l 15 20 l 10 20 l h S\n"},
      {"<< /Subtype /Redact /Rect [0 0 100 100] /C [0 0 1] /QuadPoints [10 30 15 30 10 20 15 20 0 5 5 5 0 0 "
       "5 0] >>",
       "0 0 1 RG\n1 w\n10 30 m 15 30 l 15 20 l 10 20 l h S\n0 5 m 5 5 l 5 0 l 0 0 l h S\n"},
      {"<< /Subtype /Redact /Rect [0 0 100 100] >>", "<none>"},
  });
}

TEST(Symbols, CircleAndEllipsePaths) {
  EXPECT_EQ(ap::symbols::circle_path(10, 10),
            "20 10 m 20 15.523 15.523 20 10 20 c 4.477 20 0 15.523 0 10 c 0 4.477 4.477 0 10 0 c "
            "15.523 0 20 4.477 20 10 c h\n");
  EXPECT_EQ(ap::symbols::ellipse(0, 0, 20, 10).rfind("20 5 m\n", 0), 0u);
}

// Icons are drawn on a fixed 20 by 20 grid whatever /Rect says, because a viewer maps the BBox
// onto the rectangle, here 24 by 24.
TEST(IconAppearance, EveryNoteIconOnTheTwentyGrid) {
  const std::string prefix = "1 0.82 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";
  const std::string note =
      "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
      "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
  struct Icon {
    const char* name;  // PDF text of /Name, "" for none
    const char* starts;
  };
  // An unknown name, no name, and (Comment), which is a string and not a PDF name, must fall back
  // to the note.
  const Icon icons[] = {
      {"/Comment", "3 18.5 m 17 18.5 l"},
      {"/Key", "10 10 m "},
      {"/Help", "18.5 10 m "},
      {"/Insert", "1.5 3 m 10 18 l"},
      {"/NewParagraph", "3.5 9 m"},
      {"/Paragraph", "11 18.5 m 7 18.5"},
      {"/Check", "1.5 10.5 m"},
      {"/Circle", "18.5 10 m "},
      {"/Cross", "4 1.5 m 10 7.5 l"},
      {"/CrossHairs", "17 10 m "},
      {"/Star", "10 19 m 7.708 12.655 l "},
      {"/RightArrow", "1.5 7 m 11 7 l"},
      {"/UpArrow", "7 1.5 m 7 11 l"},
      {"/Note", "3 19 m"},
      {"/Unknown", "3 19 m"},
      {"", "3 19 m"},
      {"(Comment)", "3 19 m"},
  };
  for (const auto& icon : icons) {
    std::string body = std::string("<< /Subtype /Text /Rect [100 100 124 124] /Name ") + icon.name + " >>";
    // An empty name would leave /Name without a value, so the key is left out altogether.
    if (!*icon.name) body = "<< /Subtype /Text /Rect [100 100 124 124] >>";
    auto stream = ap::build(dict(body));
    ASSERT_TRUE(stream) << body;
    EXPECT_EQ(ap::nums(stream->dict, "BBox"), (std::vector<double>{0, 0, 20, 20})) << body;
    std::string text = content(*stream);
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << body;
    EXPECT_EQ(text.substr(prefix.size()).rfind(icon.starts, 0), 0u) << body << "\n" << text;
    // This start marks the entries expected to be the note, which are compared in full; the others
    // are checked by their first operators.
    if (std::string_view(icon.starts) == "3 19 m") {
      EXPECT_EQ(text, prefix + note) << body;
    }
  }
  // The even-odd operator B* leaves the inner circle unfilled, which makes a ring of radii 8.5 and
  // 5.
  EXPECT_EQ(drawn("<< /Subtype /Text /Rect [0 0 20 20] /Name /Circle >>"),
            prefix + ap::symbols::circle_path(10, 8.5) + ap::symbols::circle_path(10, 5) + "B*\n");
  std::string star = drawn("<< /Subtype /Text /Rect [0 0 20 20] /Name /Star >>");
  // A star has ten corners: m reaches the first, l the other nine, and h closes the outline. No
  // other operator here contains the letter l, so counting characters is enough.
  EXPECT_EQ(std::count(star.begin(), star.end(), 'l'), 9) << star;
  EXPECT_TRUE(star.ends_with(" l h B\n")) << star;
  // A note colour and opacity are the annotation's own.
  EXPECT_EQ(drawn("<< /Subtype /Text /Rect [0 0 20 20] /C [1 0 0] /CA 0.5 /Name /Check >>"),
            "/GS0 gs\n1 0 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n"
            "1.5 10.5 m 4.5 13.5 l 8 9.5 l 16 18.5 l 18.5 15.5 l 8 3.5 l h B\n");
}

// A name without an attachment icon, such as /Star, gives the pushpin. Unlike on a note, /C
// colours both fill and stroke.
TEST(IconAppearance, AttachmentIcons) {
  const std::string prefix = "0 0.47 0.84 rg\n0 0.47 0.84 RG\n1.2 w 1 j 1 J\n";
  const std::string pin =
      "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 16 "
      "l "
      "8 12 l 6 11 l h f\n";
  expect_all({
      {"<< /Subtype /FileAttachment /Rect [0 0 10 30] >>", (prefix + pin).c_str()},
      {"<< /Subtype /FileAttachment /Rect [0 0 10 30] /Name /Star >>", (prefix + pin).c_str()},
      {"<< /Subtype /FileAttachment /Rect [0 0 10 30] /Name /Graph >>",
       (prefix + "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n").c_str()},
      {"<< /Subtype /FileAttachment /Rect [0 0 10 30] /Name /Paperclip /C [1 0 0] >>",
       "1 0 0 rg\n1 0 0 RG\n1.2 w 1 j 1 J\n8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l "
       "S\n"},
  });
  auto tag = ap::build(dict("<< /Subtype /FileAttachment /Rect [0 0 10 30] /Name /Tag >>"));
  ASSERT_TRUE(tag);
  EXPECT_EQ(ap::nums(tag->dict, "BBox"), (std::vector<double>{0, 0, 20, 20}));
  EXPECT_EQ(content(*tag).substr(prefix.size(), 38), "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S");
}

// A generated highlight renders: the page's annotation says blue, so a
// yellow pixel can only come from the appearance made here.
TEST(MarkupAppearance, HighlightRendersWithMutool) {
  if (!quarn_testkit::render::installed("mutool")) GTEST_SKIP() << "mutool is not installed";
  auto stream =
      ap::build(dict("<< /Subtype /Highlight /Rect [50 50 150 100] /C [1 1 0] /QuadPoints [50 100 150 100 50 "
                     "50 150 50] >>"));
  ASSERT_TRUE(stream);
  quarn_cos::Buffer form;
  quarn_cos::writer::serialize(quarn_cos::object::Object(*stream), form);
  quarn_testkit::PdfBuilder builder;
  auto form_num = builder.add(std::string(form.begin(), form.end()));
  auto annot = builder.add(
      "<< /Type /Annot /Subtype /Highlight /Rect [50 50 150 100] /C [0 0 1] "
      "/QuadPoints [50 100 150 100 50 50 150 50] /AP << /N " +
      std::to_string(form_num) + " 0 R >> >>");
  builder.add_page("", 200, 200, "/Annots [" + std::to_string(annot) + " 0 R]");
  auto bytes = builder.build();

  quarn_testkit::render::TempDir dir("quarn_annot_markup");
  quarn_testkit::render::write_file(dir / "page.pdf", bytes);
  auto page = quarn_testkit::render::render(quarn_testkit::render::Tool::Mutool, dir / "page.pdf");
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->width, 200);
  ASSERT_EQ(page->height, 200);
  // At 200 by 200 a pixel is one point, but rows count from the top: row 125 is y = 200 - 125 =
  // 75, inside the highlight. Yellow multiplied with the white page stays yellow, and (20, 20)
  // lies outside the rectangle.
  auto pixel = [&](int x, int y) { return page->at(x, y); };
  EXPECT_EQ(pixel(100, 125), (std::array<int, 3>{255, 255, 0}));  // page (100, 75)
  EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
