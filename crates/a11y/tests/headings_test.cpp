/*
 * Builds small PDFs in memory and checks which structure elements become headings, and with what
 * title and level. One test has no structure tree; the other puts many cases into a single tree
 * and compares the list in tree order.
 */
#include "quarn_a11y/headings.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quarn_a11y::headings {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

TEST(Headings, NoTreeNoHeadings) {
  PdfBuilder b;
  b.add_page("");
  EXPECT_TRUE(headings(open(b)).empty());
}

TEST(Headings, LevelsTitlesAndPages) {
  PdfBuilder b;
  b.add_font("F1", "Courier");
  auto page = b.add_page(
      "BT /F1 10 Tf /H1 << /MCID 0 >> BDC 10 700 Td (Shown) Tj EMC "
      "/H2 << /MCID 1 >> BDC 0 -12 Td (First) Tj 0 -12 Td (line) Tj EMC ET");
  auto root = b.reserve();
  const std::string pg = " /Pg " + ref(page);
  std::string long_title(300, 'x');
  // ActualText wins over "Shown", the text painted under MCID 0.
  auto h_actual = b.add("<< /S /H1" + pg + " /ActualText (Spoken) /K 0 >>");
  // The RoleMap makes MyHead an H2. Its title comes from MCID 1 through the nested Span, with the
  // two painted lines joined by a space.
  auto h_mapped = b.add("<< /S /MyHead" + pg + " /K [<< /S /Span /K 1 >>] >>");
  auto h_nested = b.add("<< /S /H" + pg + " /T (deep) >>");
  auto sect_inner = b.add("<< /S /Sect /K " + ref(h_nested) + " >>");
  auto sect = b.add("<< /S /Sect /K [<< /S /Div /K " + ref(sect_inner) + " >>] >>");
  // The H3 inside this H gets no entry of its own.
  auto h_plain = b.add("<< /S /H" + pg + " /Alt (" + long_title + ") /K << /S /H3 /T (inside) >> >>");
  auto h_nopage = b.add("<< /S /H4 /T (nowhere) >>");
  auto h_otherpage = b.add("<< /S /H5 /Pg 99 0 R /T (gone) >>");
  auto h_blank = b.add("<< /S /H6" + pg + " /T (  ) >>");
  auto h_spaced = b.add("<< /S /H6" + pg + " /T (a \\n\\n  b) >>");
  b.set(root, "<< /Type /StructTreeRoot /RoleMap << /MyHead /H2 >> /K [" + ref(h_actual) + " " +
                  ref(h_mapped) + " " + ref(sect) + " " + ref(h_plain) + " " + ref(h_nopage) + " " +
                  ref(h_otherpage) + " " + ref(h_blank) + " " + ref(h_spaced) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto list = headings(doc);
  // Of eight outer headings, three drop out: the one with no page, the one whose page object does
  // not exist and the one with a blank title.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (Heading{"Spoken", 0, quarn_cos::object::ObjRef{h_actual, 0}, 1}));
  EXPECT_EQ(list[1].title, "First line");
  EXPECT_EQ(list[1].level, 2);
  EXPECT_EQ(list[2].title, "deep");
  EXPECT_EQ(list[2].level, 2);  // two Sects above; the Div adds nothing
  EXPECT_EQ(list[3].title, std::string(256, 'x'));
  EXPECT_EQ(list[3].level, 1);
  EXPECT_EQ(list[4].title, "a b");
}

}  // namespace
}  // namespace quarn_a11y::headings
