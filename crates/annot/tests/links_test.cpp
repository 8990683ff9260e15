#include "quarn_annot/links.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace {

namespace links = quarn_annot::links;
using links::LinkHighlight;
using links::LinkItem;

LinkItem only_link(const std::string& body) {
  auto doc = annot_test::doc_with({{body}});
  auto list = links::list(doc);
  EXPECT_EQ(list.size(), 1u) << body;
  return list.empty() ? LinkItem{} : list[0];
}

TEST(ListLinks, Targets) {
  struct Case {
    std::string target;
    links::LinkAction action;
  };
  const std::vector<Case> cases = {
      {"/Dest /Chapter1", links::Other{"named destination"}},
      {"/Dest [5 /Fit]", links::Page{5}},
      {"/Dest [-1 /Fit]", links::Other{"named destination"}},
      {"/Dest []", links::Other{"named destination"}},
      {"/Dest [900 0 R /Fit]", links::Other{"named destination"}},
      {"/A << /S /URI /URI (https://example.com/a b) >>", links::Uri{"https://example.com/a b"}},
      {"/A << /S /URI /URI <68C3A9FF> >>", links::Uri{"h\xC3\xA9\xEF\xBF\xBD"}},
      {"/A << /S /URI >>", links::Uri{""}},
      {"/A << /S /GoTo /D [2 /XYZ 0 0 0] >>", links::Page{2}},
      {"/A << /S /GoTo /D (name) >>", links::Other{"named destination"}},
      {"/A << /S /GoTo >>", links::Other{"named destination"}},
      {"/A << /S /Launch /F (x.exe) >>", links::Other{"Launch"}},
      {"/A << /S (URI) >>", links::Other{"no action"}},
      {"/A 42", links::Other{"no action"}},
      {"", links::Other{"no action"}},
      {"/Dest /X /A << /S /URI /URI (u) >>", links::Other{"named destination"}},
  };
  for (const auto& c : cases) {
    auto item = only_link("<< /Subtype /Link /Rect [0 0 10 10] " + c.target + " >>");
    EXPECT_EQ(item.action, c.action) << c.target;
  }
}

TEST(ListLinks, PageReferencesAndPlaces) {
  quarn_testkit::PdfBuilder b;
  auto shared = b.add("<< /Subtype /Link /Rect [100 200 50 150] /Dest [0 /Fit] >>");
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R]", shared));
  annot_test::page_with(b, {"<< /Subtype /Text >>", "direct:" + std::to_string(shared) + " 0 R",
                            "direct:<< /Subtype /Link /Rect [0 0 4 4] >>", "<< /Subtype /Link /Rect [1 2 3] >>",
                            "<< /Subtype /link /Rect [1 2 3 4] >>"});
  auto doc = annot_test::open(b);
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].page, 0u);
  EXPECT_EQ(list[0].index, 0u);
  EXPECT_EQ(list[0].rect(), (std::array<double, 4>{50, 150, 100, 200}));
  EXPECT_EQ(list[0].reference, (quarn_cos::object::ObjRef{shared, 0}));
  EXPECT_EQ(list[1].page, 1u);
  EXPECT_EQ(list[1].index, 2u);
  EXPECT_EQ(list[1].reference, std::nullopt);

  EXPECT_EQ(list[0].action, links::LinkAction(links::Page{0}));

  // A destination naming a page object finds that page's place in the tree.
  quarn_testkit::PdfBuilder b2;
  auto link = b2.reserve();
  b2.add_page("", 612, 792, fmt::format("/Annots [{} 0 R]", link));
  auto second = b2.add_page("");
  b2.set(link, fmt::format("<< /Subtype /Link /Rect [0 0 9 9] /Dest [{} 0 R /Fit] >>", second));
  auto doc2 = annot_test::open(b2);
  EXPECT_EQ(links::list(doc2).at(0).action, links::LinkAction(links::Page{1}));
}

TEST(ListLinks, Styles) {
  struct Case {
    const char* style;
    double width;
    bool visible, dashed, underline;
    std::array<double, 3> colour;
    LinkHighlight highlight;
  };
  const Case cases[] = {
      {"", 1, true, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/BS << /W 0 /S /D >> /C [1 0 0] /H /P", 1, false, true, false, {1, 0, 0}, LinkHighlight::Push},
      {"/BS << /W 3 /S /U >> /C [2 0 0 0] /H /N", 3, true, false, true, {0, 0, 1}, LinkHighlight::None},
      {"/BS << /W (x) >> /Border [0 0 5] /H /O", 1, true, false, false, {0, 0, 1}, LinkHighlight::Outline},
      {"/Border [0 0 0] /H /Q", 1, false, false, false, {0, 0, 1}, LinkHighlight::Invert},
      {"/Border [0 0 2.5 [3]] /C [0.5 2 0]", 2.5, true, false, false, {0.5, 2, 0}, LinkHighlight::Invert},
  };
  for (const auto& c : cases) {
    auto item = only_link(std::string("<< /Subtype /Link /Rect [0 0 10 10] ") + c.style + " >>");
    EXPECT_EQ(item.width, c.width) << c.style;
    EXPECT_EQ(item.visible, c.visible) << c.style;
    EXPECT_EQ(item.dashed, c.dashed) << c.style;
    EXPECT_EQ(item.underline, c.underline) << c.style;
    EXPECT_EQ(item.colour, c.colour) << c.style;
    EXPECT_EQ(item.highlight, c.highlight) << c.style;
  }
}

TEST(ListLinks, WebAddressTextIsBudgeted) {
  // Two addresses of 10 MiB each: the first fits, the second does not.
  std::string big(10 * 1024 * 1024, 'a');
  auto doc = annot_test::doc_with({{"<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (" + big + ") >> >>",
                                    "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (" + big + ") >> >>",
                                    "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (short) >> >>"}});
  auto list = links::list(doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<links::Uri>(list[0].action).text.size(), big.size());
  EXPECT_EQ(list[1].action, links::LinkAction(links::Other{"web address too long"}));
  EXPECT_EQ(list[2].action, links::LinkAction(links::Uri{"short"}));
}

TEST(ListLinks, EmptyWithoutPageTree) {
  quarn_testkit::PdfBuilder b;
  b.set_root(b.add("<< /Type /Catalog >>"));
  auto doc = annot_test::open(b);
  EXPECT_TRUE(links::list(doc).empty());
}

}  // namespace
