/*
 * Checks the structure-tree helpers and how figures are found and measured. The tests write small
 * PDFs with PdfBuilder, open them and compare what the alt functions return. Objects that must
 * refer to each other are reserved first, so that their numbers are known before their contents
 * are set. figure_page() builds a page shared by two of the figure tests. The table-driven figure
 * tests add one figure for each case, in order, so result i belongs to case i.
 */
#include "quarn_a11y/alt.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::alt {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

TEST(StructureHelpers, NoTreeGivesNothing) {
  PdfBuilder plain;
  plain.add_page("");
  auto doc = open(plain);
  EXPECT_FALSE(tree_root(doc));
  EXPECT_TRUE(elements(doc).empty());
  EXPECT_TRUE(figures(doc).empty());
  EXPECT_EQ(check_figure(doc, 1, 0).error().message(), "the document has no tags");

  // A /StructTreeRoot that is a number instead of a dictionary counts as having no tree.
  PdfBuilder not_dict;
  not_dict.add_page("");
  not_dict.add_catalog_entry("/StructTreeRoot 5");
  EXPECT_FALSE(tree_root(open(not_dict)));
}

TEST(StructureHelpers, ElementsInDocumentOrderOnceEach) {
  PdfBuilder b;
  auto page = b.add_page("");
  auto root = b.reserve();
  auto doc_el = b.reserve();
  auto a = b.reserve();
  auto c = b.reserve();
  // a is listed twice and refers back to the document element; an inline
  // element sits between them and holds c.
  b.set(doc_el, "<< /S /Document /P " + ref(root) + " /Pg " + ref(page) + " /K [" + ref(a) +
                    " << /S /Div /K " + ref(c) + " >> " + ref(a) + "] >>");
  // The 0 is a marked-content id and adds no element. The reference back to doc_el makes a cycle,
  // which a walk that did not remember visited elements would follow forever.
  b.set(a, "<< /S /P /P " + ref(doc_el) + " /K [0 " + ref(doc_el) + "] >>");
  // c has neither /P nor /Pg, so the parent and page expected below can only come from the walk
  // itself.
  b.set(c, "<< /S /Span /K 1 >>");
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(doc_el) + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto list = elements(doc);
  // Three, because a counts once and the inline Div, which has no object number of its own, is not
  // listed.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].reference.num, doc_el);
  EXPECT_EQ(list[0].depth, 0u);
  // The /P of the document element names the tree root, but the root is not an element, so no
  // parent is reported.
  EXPECT_FALSE(list[0].parent);
  EXPECT_EQ(list[1].reference.num, a);
  EXPECT_EQ(list[1].depth, 1u);
  EXPECT_EQ(list[2].reference.num, c);
  EXPECT_EQ(list[2].depth, 1u);  // the inline Div adds no depth
  // The nearest ancestor that is an object of its own is the parent, which skips the inline Div.
  EXPECT_EQ(list[2].parent->num, doc_el);
  // The page is inherited from doc_el.
  EXPECT_EQ(list[2].page->num, page);
}

TEST(StructureHelpers, RoleMapping) {
  PdfBuilder b;
  b.add_page("");
  std::string chain;
  // Thirteen links, from C0 to C1 up to C12 to C13. The C0 case expects C12, twelve steps on, so
  // the lookup must stop at its limit although the chain has one more link.
  for (int i = 0; i < 13; ++i) chain += "/C" + std::to_string(i) + " /C" + std::to_string(i + 1) + " ";
  // Heading needs two steps, through Big to H2. Figure has an entry that leads to P, yet must stay
  // Figure, because a standard type is not mapped further. Self maps to itself, and A and B map to
  // each other.
  auto map_num = b.add("<< /Heading /Big /Big /H2 /Figure /P /Self /Self /A /B /B /A " + chain + ">>");
  auto root = b.add("<< /Type /StructTreeRoot /RoleMap " + ref(map_num) + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  Dict map = role_map(doc, *tree_root(doc));
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {{"Heading", "H2"},      {"Figure", "Figure"}, {"Self", "Self"},
                        {"Unknown", "Unknown"}, {"C0", "C12"},        {"P", "P"}};
  for (const auto& c : cases) EXPECT_EQ(standard(doc, map, c.from), c.to) << c.from;
  // What matters is that the lookup ends; either member of the cycle is accepted as the result.
  auto loop = standard(doc, map, "A");
  EXPECT_TRUE(loop == "A" || loop == "B");
}

TEST(StructureHelpers, MarkedContentIds) {
  PdfBuilder b;
  b.add_page("");
  auto props = b.add("<< /MCID 7 >>");
  auto doc = open(b);
  // Parses a dictionary by placing it in a throwaway document. It is returned by value, so it
  // outlives that document.
  auto parse = [&](std::string text) {
    PdfBuilder holder;
    holder.add_page("");
    auto n = holder.add(text);
    auto d = open(holder);
    return *d.get(n, 0)->as_dict();
  };
  // The real number 3.0 directly in /K does not count, but 4.0 as an /MCID is read as 4. 4.5 is
  // not a whole number and is dropped. The second 1 is kept, so duplicates are not merged.
  Dict el = parse("<< /S /P /K [1 3.0 << /Type /MCR /MCID 4.0 >> << /Type /MCR /MCID 4.5 >> 1] >>");
  EXPECT_EQ(mcids(doc, el), (std::vector<std::int64_t>{1, 4, 1}));
  EXPECT_EQ(mcids(doc, parse("<< /S /P /K 9 >>")), (std::vector<std::int64_t>{9}));
  // A reference's page and stream are not looked at; nested arrays list
  // nothing directly.
  EXPECT_EQ(mcids(doc, parse("<< /S /P /K [<< /Type /MCR /Pg 3 0 R /MCID 2 >> << /Type /MCR /Stm 3 0 R /MCID 5 >> "
                             "[6] << /MCID 8 >>] >>")),
            (std::vector<std::int64_t>{2, 5}));

  Dict properties;
  // The property list is held by reference, so finding 7 shows that the reference is followed.
  properties.set("MC0", quarn_cos::object::ObjRef{props, 0});
  std::vector<Object> named{Object::name("Figure"), Object::name("MC0")};
  EXPECT_EQ(bdc_mcid(doc, properties, named), 7);
  std::vector<Object> missing{Object::name("Figure"), Object::name("MC9")};
  EXPECT_EQ(bdc_mcid(doc, properties, missing), std::nullopt);
  // With the tag name alone there is no property operand to read an id from.
  std::vector<Object> one{Object::name("Figure")};
  EXPECT_EQ(bdc_mcid(doc, properties, one), std::nullopt);
}

// A page whose figures are painted in several ways.
struct FigurePage {
  // Optional so that the struct can be filled with object numbers before the document is opened.
  std::optional<quarn_cos::document::Document> doc;
  // Object numbers of the structure elements, not MCIDs. para is an ordinary paragraph that must
  // not be listed as a figure.
  std::uint32_t fig_image, fig_form, fig_text, fig_nested, fig_mapped, fig_nopage, para;
};

FigurePage figure_page() {
  PdfBuilder b;
  auto image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
      std::string(1, '\0'));
  auto form =
      b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [1 0 0 1 5 5]", "0 0 m 1 1 l S");
  b.add_resources_entry(" /XObject << /Im " + ref(image) + " /Fm " + ref(form) + " >>");
  b.add_resources_entry(" /Properties << /P1 << /MCID 1 >> >>");
  b.add_font("F1");
  // MCIDs 0 to 4 are painted here; the tags below also name 5 and 6, which mark nothing on the
  // page. MCID 1 comes from the /P1 property list, and MCID 3 paints inside a nested artifact. The
  // last rectangle lies outside any marked sequence, so no figure's box may grow to cover it.
  auto page = b.add_page(
      "/Figure << /MCID 0 >> BDC q 100 0 0 50 10 20 cm /Im Do Q EMC "
      "/Figure /P1 BDC q 2 0 0 2 0 0 cm /Fm Do Q EMC "
      "/Figure << /MCID 2 >> BDC BT /F1 12 Tf (x) Tj ET EMC "
      "/Span BMC /Figure << /MCID 3 >> BDC /Artifact BMC 0 0 m 30 40 l S EMC EMC EMC "
      "/Figure << /MCID 4 >> BDC 1 1 5 5 re f EMC "
      "0 0 500 500 re f");
  FigurePage f{};
  auto root = b.reserve();
  f.fig_image = b.add("<< /S /Figure /Pg " + ref(page) + " /K 0 /Alt (A cat) >>");
  // This /Alt is a name, not a string, so the figure must report no alternate text.
  f.fig_form = b.add("<< /S /Figure /Pg " + ref(page) + " /K 1 /Alt /NotText >>");
  f.fig_text = b.add("<< /S /Figure /Pg " + ref(page) + " /K 2 >>");
  f.fig_nested = b.add("<< /S /Figure /Pg " + ref(page) + " /K [3] >>");
  f.fig_mapped = b.add("<< /S /Picture /Pg " + ref(page) + " /K 4 >>");
  f.fig_nopage = b.add("<< /S /Figure /K 5 >>");
  f.para = b.add("<< /S /P /Pg " + ref(page) + " /K 6 >>");
  // The role map makes Picture a figure, and its entry from Figure to P must not stop the real
  // figures from being found.
  b.set(root, "<< /Type /StructTreeRoot /RoleMap << /Picture /Figure /Figure /P >> /K [" + ref(f.fig_image) +
                  " " + ref(f.fig_form) + " " + ref(f.fig_text) + " " + ref(f.fig_nested) + " " +
                  ref(f.fig_mapped) + " " + ref(f.fig_nopage) + " " + ref(f.para) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  f.doc = open(b);
  return f;
}

TEST(Figures, BoxesAndAlternateText) {
  auto f = figure_page();
  auto list = figures(*f.doc);
  // Seven children less the paragraph.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].reference.num, f.fig_image);
  EXPECT_EQ(list[0].page, 0u);
  EXPECT_EQ(list[0].alt, "A cat");
  // An image fills the unit square. Under 100 0 0 50 10 20 that square runs from 10 to 110 across
  // and from 20 to 70 up.
  EXPECT_EQ(list[0].rect, (Box{10, 20, 110, 70}));
  EXPECT_EQ(list[1].alt, std::nullopt);
  // The box 0 0 10 20 is first moved by 5 5 to 5 5 15 25 and then doubled to 10 10 30 50.
  EXPECT_EQ(list[1].rect, (Box{10, 10, 30, 50}));  // BBox under /Matrix, then cm
  EXPECT_EQ(list[2].rect, std::nullopt);           // text only
  EXPECT_EQ(list[3].rect, (Box{0, 0, 30, 40}));    // painted in an inner sequence
  EXPECT_EQ(list[4].reference.num, f.fig_mapped);
  EXPECT_EQ(list[4].rect, (Box{1, 1, 6, 6}));
  EXPECT_EQ(list[5].page, std::nullopt);
  EXPECT_EQ(list[5].rect, std::nullopt);
}

// A figure's box is measured on the figure's own page, for every MCID that
// its /K lists directly: a marked-content reference counts by its /MCID
// alone, whatever page or stream it names, and nothing inside a nested array
// or behind a reference to an array is listed directly.
TEST(Figures, BoxesAreMeasuredOnTheFiguresPageForItsDirectIds) {
  PdfBuilder b;
  auto first = b.add_page("/Figure <</MCID 0>> BDC 10 10 5 5 re f EMC");
  // Uses the same MCID at another place, so a lookup on the wrong page would give 200 to 250
  // instead of the expected box.
  auto second = b.add_page("/Figure <</MCID 0>> BDC 200 200 50 50 re f EMC");
  auto elsewhere = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  auto listed = b.add("[0]");
  auto zero = b.add("0");
  // The operands of re are a corner and a size, so 10 10 5 5 ends at 15 15.
  const std::optional<Box> box = Box{10, 10, 15, 15};
  const struct {
    const char* name;
    std::string k;
    std::optional<Box> rect;
  } cases[] = {
      {"an MCID", "0", box},
      {"a reference to an MCID", "[" + ref(zero) + "]", box},
      {"a reference naming the other page", "<< /Type /MCR /Pg " + ref(second) + " /MCID 0 >>", box},
      {"a reference into a stream", "<< /Type /MCR /Stm " + ref(elsewhere) + " /MCID 0 >>", box},
      {"a nested array", "[[0]]", std::nullopt},
      {"a reference to an array", ref(listed), std::nullopt},
  };
  auto root = b.reserve();
  std::string kids;
  // The figures carry the first page as /Pg in each case; only /K differs.
  for (const auto& c : cases) kids += ref(b.add("<< /S /Figure /Pg " + ref(first) + " /K " + c.k + " >>")) + " ";
  b.set(root, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto list = figures(doc);
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].page, 0u) << cases[i].name;
    EXPECT_EQ(list[i].rect, cases[i].rect) << cases[i].name;
  }
}

// What "Do" draws counts only when the page's /XObject holds it by
// reference: a form by its /BBox numbers (other items of that array left
// out) under its /Matrix and the current matrix, anything else by the unit
// square under the current matrix. Each case is drawn under "2 0 0 2 0 0 cm".
TEST(Figures, DoDrawsWhatTheResourcesHoldByReference) {
  PdfBuilder b;
  const std::string image_dict =
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  const auto form = [&](std::string entries) {
    // The content paints 100 by 100, more than any /BBox in the cases, so a box taken from the
    // painting instead of /BBox would not match.
    return ref(b.add_stream("/Type /XObject /Subtype /Form " + entries, "0 0 100 100 re f"));
  };
  const struct {
    const char* name;
    std::string entry;  // the /X entry of the page's /XObject
    // The case index is appended to this, so "/X" in case 3 draws /X3. "/Y" gives a name that the
    // resources never define.
    std::string drawn;  // the operand of Do
    // Under the doubling matrix the unit square gives 0 0 2 2, and the box 0 0 10 20 gives 0 0 20
    // 40. Moving that box by 5 5 first gives 10 10 30 50. A /Matrix that does not have six numbers
    // is ignored, while a /BBox without exactly four numbers gives no box.
    std::optional<Box> rect;
  } cases[] = {
      {"an image by reference", ref(b.add_stream(image_dict, std::string(1, '\0'))), "/X", Box{0, 0, 2, 2}},
      {"a direct dictionary", "<< /Subtype /Image >>", "/X", std::nullopt},
      {"a direct array", "[1 2 3]", "/X", std::nullopt},
      {"a referenced dictionary that is no stream", ref(b.add("<< /Subtype /Image >>")), "/X", Box{0, 0, 2, 2}},
      {"a reference to a missing object", "9999 0 R", "/X", Box{0, 0, 2, 2}},
      {"a form", form("/BBox [0 0 10 20] /Matrix [1 0 0 1 5 5]"), "/X", Box{10, 10, 30, 50}},
      {"a form whose box holds a name", form("/BBox [0 0 10 /x 20] /Matrix [1 0 0 1 5 5]"), "/X",
       Box{10, 10, 30, 50}},
      {"a form whose box holds a string and null", form("/BBox [(a) 0 0 null 10 20]"), "/X", Box{0, 0, 20, 40}},
      {"a form whose box has three numbers", form("/BBox [0 0 10 /x]"), "/X", std::nullopt},
      {"a form whose box has five numbers", form("/BBox [0 0 10 20 30]"), "/X", std::nullopt},
      {"a form without a box", form(""), "/X", std::nullopt},
      {"a form whose matrix has five numbers", form("/BBox [0 0 10 20] /Matrix [1 0 0 1 5]"), "/X",
       Box{0, 0, 20, 40}},
      {"a name the resources lack", ref(b.add_stream(image_dict, std::string(1, '\0'))), "/Y", std::nullopt},
  };
  std::string xobjects, content;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    xobjects += fmt::format(" /X{} {}", i, cases[i].entry);
    const std::string drawn = cases[i].drawn + std::to_string(i);
    // Each case has its own MCID and its own q and Q, so the scaling does not build up from one
    // case to the next.
    content += fmt::format("/Figure << /MCID {} >> BDC q 2 0 0 2 0 0 cm {} Do Q EMC ", i, drawn);
  }
  b.add_resources_entry(" /XObject <<" + xobjects + " >>");
  auto page = b.add_page(content);
  auto root = b.reserve();
  std::string kids;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    kids += ref(b.add(fmt::format("<< /S /Figure /Pg {} /K {} >>", ref(page), i))) + " ";
  b.set(root, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto list = figures(doc);
  ASSERT_EQ(list.size(), std::size(cases));
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].rect, cases[i].rect) << cases[i].name;
}

TEST(Figures, CheckFigure) {
  auto f = figure_page();
  // The type here is Picture, which passes only through the role map.
  EXPECT_TRUE(check_figure(*f.doc, f.fig_mapped, 0));
  EXPECT_TRUE(check_figure(*f.doc, f.fig_image, 0));
  EXPECT_EQ(check_figure(*f.doc, f.para, 0).error().message(),
            fmt::format("object {} is not a figure", f.para));
  // A missing object gives the same kind of error as an object that is not a figure.
  EXPECT_EQ(check_figure(*f.doc, 9999, 0).error().kind(), AltError::Kind::NotFigure);
}

TEST(StructureHelpers, PageContentJoinsStreams) {
  PdfBuilder b;
  auto s1 = b.add_stream("", "q");
  auto s2 = b.add_flate_stream("", "Q");
  // The array mixes a plain stream, a compressed one and a reference to an object that does not
  // exist.
  b.add_page("", 612, 792, "/Contents [" + ref(s1) + " " + ref(s2) + " 99 0 R]");
  auto doc = open(b);
  auto pages = quarn_model::pages(doc);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto bytes = page_content_within(doc, pages[0].dict, budget);
  // A space follows each stream, so that the last token of one cannot run into the first token of
  // the next. The missing object adds nothing, not even a space.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "q Q ");
}

}  // namespace
}  // namespace quarn_a11y::alt
