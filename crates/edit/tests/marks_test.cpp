/*
 * Checks the text and drawing operators that page marks are built from: colours, pictures,
 * filled-in macros, band heights and the characters a mark cannot draw. The cases are mostly plain
 * values compared with exact strings, so a change in number formatting or operator order fails
 * here. One test edits a document, to show that a picture resource lands on a single page.
 */
#include "quarn_edit/marks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "marks_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace marks = quarn_edit::marks;
using namespace quarn_marks_test;

TEST(Marks, ColoursAndPictures) {
  // Channels are clamped to 0..1 and numbers keep at most three decimals without trailing zeros,
  // so 1.5, -1, 0.3333 become 1, 0, 0.333.
  EXPECT_EQ(marks::rgb({1, 0.5, 0}), "1 0.5 0 rg");
  EXPECT_EQ(marks::rgb({1.5, -1, 0.3333}), "1 0 0.333 rg");
  EXPECT_EQ(marks::n(-1.9999), "-2");
  EXPECT_EQ(marks::n(1234567.1234), "1234567.123");

  marks::Picture image{{12, 0}, {200, 100}, true};
  // Half of the 600 wide page is 300, and the 200 by 100 image keeps its ratio, so it is 150 high.
  // The first cm moves to the page centre, the second shifts back by half that size.
  EXPECT_EQ(marks::picture(image, 600, 800, 0.5, 0, 0, 0),
            "1 0 0 1 300 400 cm\n300 0 0 150 -150 -75 cm\n/TQPic12 Do\n");
  EXPECT_EQ(marks::picture(image, 600, 800, 0.5, 90, 0, 0).substr(0, 8), "0 1 -1 0");
  marks::Picture form{{7, 0}, {612, 792}, false};
  EXPECT_EQ(marks::picture(form, 612, 792, 1, 0, 0, 0),
            "1 0 0 1 306 396 cm\n1 0 0 1 -306 -396 cm\n/TQPic7 Do\n");
  // A scale that is not a positive number counts as 1.
  EXPECT_EQ(marks::picture(form, 612, 792, -3, 0, 0, 0), marks::picture(form, 612, 792, 1, 0, 0, 0));
}

TEST(Marks, PictureResourceIsThePagesOwn) {
  auto doc = pages_with({"q Q", "q Q"});
  const auto other = resources_of(doc, 1);
  marks::Picture pic{{3, 0}, {1, 1}, true};
  ASSERT_TRUE(marks::add_picture_resource(doc, page_ref(doc, 0), pic));
  // Adding the same picture again must succeed and still leave one XObject entry.
  ASSERT_TRUE(marks::add_picture_resource(doc, page_ref(doc, 0), pic));
  auto page = doc.get(page_ref(doc, 0));
  const auto* resources = page->as_dict()->get("Resources")->as_dict();
  ASSERT_NE(resources, nullptr);
  const auto* xobjects = resources->get("XObject")->as_dict();
  ASSERT_NE(xobjects, nullptr);
  EXPECT_EQ(xobjects->size(), 1u);
  EXPECT_EQ(xobjects->get("TQPic3")->as_ref(), (quarn_cos::object::ObjRef{3, 0}));
  auto fonts = doc.resolve(*resources->get("Font"));
  ASSERT_TRUE(fonts->as_dict());
  EXPECT_TRUE(fonts->as_dict()->contains("F1"));
  EXPECT_EQ(resources_of(doc, 1), other);
}

TEST(Marks, MacrosAreFilledIn) {
  const marks::Date march{2026, 3, 5};
  const std::pair<const char*, const char*> cases[] = {
      {"Page <<1>> of <<n>>", "Page 3 of 10"},
      {"<<Page 1 of n>>", "Page 3 of 10"},
      {"<<1/n>> <<1 of n>> <<Page 1>>", "3/10 3 of 10 Page 3"},
      {"<<yyyy-mm-dd>>", "2026-03-05"},
      {"<<m/d/yy>>", "3/5/26"},
      {"<<mmmm d, yyyy>>", "March 5, 2026"},
      {"<<mm/dd/yyyy>> <<dd.mm.yy>> <<yyyy/m/d>>", "03/05/2026 05.03.26 2026/3/5"},
      {"<<dd/mm/yy>>", "<<dd/mm/yy>>"},
      {"<<Total>>", "<<Total>>"},
      {"<<>>", "<<>>"},
      {"a << b", "a << b"},
      {"<<1>>>", "3>"},
      {"<<<1>>", "<3"},
      {"<<Bates Number>>", "000007"},
      {"<<Bates Number#0>>", "7"},
      {"<<Bates Number#+4#7#P#S>>", "P0007S"},
      {"<<Bates Number#-3>>", "000007"},
      {"<<Bates Number#40>>", "000000000000007"},
      {"<<Bates Number#3#1#ABC-#-X>>", "ABC-007-X"},
  };
  // Page 3 of 10 with Bates value 7. An unknown macro stays as typed, and a width of 40 is cut to
  // 15 digits.
  for (const auto& [text, want] : cases) EXPECT_EQ(marks::expand(text, 3, 10, 7, march), want) << text;
  EXPECT_EQ(marks::expand("<<d.m.yy>>", 1, 1, 1, {2005, 3, 5}), "5.3.05");
  EXPECT_EQ(marks::expand("<<mmmm d, yyyy>>", 1, 1, 1, {2005, 13, 5}), "December 5, 2005");
}

TEST(Marks, BandHeightsAndUndrawableCharacters) {
  marks::HeaderFooter hf;
  EXPECT_EQ(hf.bands(), (std::pair<double, double>{0, 0}));
  hf.font_size = 10;
  hf.header_center = "one\ntwo";
  hf.footer_right = "x";
  hf.footer_left = "  ";
  EXPECT_EQ(hf.bands(), (std::pair<double, double>{63, 49}));

  const std::pair<const char*, char32_t> bands[] = {
      {"Price: 10 \xE2\x82\xAC", 0},
      {"\xCE\xA9", 0x3A9},
      {"a\r\nb", 0},
      {"a\rb", 0x0D},
      {"tail\xE3\x80\x80", 0x3000},
  };
  for (const auto& [text, want] : bands) {
    marks::HeaderFooter h;
    h.footer_center = text;
    // A result of 0 stands for no undrawable character. CR LF passes as a line break, but a lone
    // CR is reported.
    EXPECT_EQ(h.first_undrawable().value_or(0), want) << text;
  }
  marks::Watermark w;
  w.text = "  \xE6\xBC\xA2";
  EXPECT_EQ(w.first_undrawable(), U'\u6F22');
  // Unlike in a footer, a trailing ideographic space is accepted here.
  w.text = "DRAFT\xE3\x80\x80";
  EXPECT_FALSE(w.first_undrawable());
  // Once a picture is set, the text is not checked.
  w.text = "\xE6\xBC\xA2";
  w.picture = marks::Picture{};
  EXPECT_FALSE(w.first_undrawable());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
