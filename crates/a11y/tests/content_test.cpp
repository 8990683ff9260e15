/*
 * Drives the content walk and the page rules directly, without going through check(). Two helpers
 * build a document, decode page content under a page budget and run a Walk over it; the walk fills
 * a Scan with untagged counts, fonts and text or image flags. One helper returns the Scan itself,
 * and the other hands it to page_rule and returns the findings. Scan entries are keyed by
 * zero-based page index, so the index given to the Walk has to match the page being read.
 */
#include "quarn_a11y/content.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/alt.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::content {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

// Walks the first page of a document whose resources hold a form /Fm (with
// the given content), a form /Self that draws itself, an image /Im and a
// property list /MC0 with an MCID.
Scan scan_page(const std::string& content, const std::string& form = "0 0 m f") {
  PdfBuilder b;
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", form);
  // The form has to name itself in its own resources, so its number is reserved before its content
  // is set.
  auto self = b.reserve();
  b.set_stream(
      self,
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Self " + ref(self) + " >> >>",
      "f /Self Do");
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(1, '\0'));
  b.add_resources_entry(" /XObject << /Fm " + ref(fm) + " /Self " + ref(self) + " /Im " + ref(im) +
                        " >> /Properties << /MC0 << /MCID 0 >> >>");
  b.add_font("F1");
  b.add_page(content);
  auto doc = open(b);
  auto pages = quarn_model::pages(doc);
  Scan scan;
  // One budget pays both for decoding the page's own content and for the forms drawn during the
  // walk.
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto bytes = alt::page_content_within(doc, pages[0].dict, budget);
  // The last member is the page index under which the Scan files its results; untagged() below
  // reads index 0.
  Walk walk{doc, scan, {}, budget, 0};
  walk.content(bytes, Walk::sub(doc, pages[0].dict, "Resources"), false, 0);
  return scan;
}

// A page without uncovered painting has no entry in the map, so a missing entry is read as 0.
std::uint64_t untagged(const Scan& scan) {
  auto it = scan.untagged.find(0);
  return it == scan.untagged.end() ? 0 : it->second;
}

// Painting is covered inside an artifact or inside marked content with an MCID. A plain /P BMC has
// no MCID, so both of its strings count. Coverage reaches nested marks and the forms drawn inside
// it.
TEST(ContentWalk, CountsUncoveredPainting) {
  // The form text becomes the content of /Fm. By default it fills once, so each uncovered draw of
  // /Fm adds 1.
  struct Case {
    const char* content;
    std::uint64_t want;
    std::string form = "0 0 m f";
  };
  // A named property list is looked up in the resources: /MC0 has an MCID and covers, while /Nope
  // isn't there and leaves its fill counted. A stray EMC is ignored. Paths that are only built,
  // clipped or ended with n paint nothing. /Self counts its own fill once and isn't entered again.
  // Where /Fm opens a mark and never closes it, the mark ends with the form, so the fill after it
  // on the page counts: 1. An inline image counts like a drawn one.
  const Case cases[] = {
      {"/P << /MCID 0 >> BDC BT /F1 9 Tf (a) Tj ET EMC", 0},
      {"/P BMC BT /F1 9 Tf (a) Tj (b) Tj ET EMC", 2},
      {"/Artifact BMC 0 0 m 1 1 l S /Span BMC f EMC /Fm Do EMC", 0},
      {"/Artifact << /Type /Pagination >> BDC f /Fm Do EMC", 0},
      {"/P /MC0 BDC f EMC /P /Nope BDC f EMC", 1},
      {"EMC f", 1},
      {"/Fm Do /Fm Do", 2},
      {"n 0 0 m W n 0 0 1 1 re", 0},
      {"f* B* b* /Sh sh", 4},
      {"/Self Do", 1},
      {"/Fm Do f", 1, "/P << /MCID 1 >> BDC f"},
      {"/Im Do q BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI Q", 2},
      {"/Im Do", 1},
      {"BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(untagged(scan_page(c.content, c.form)), c.want) << c.content;
}

TEST(ContentWalk, TextImagesAndFonts) {
  auto text = scan_page("/Artifact BMC BT /F1 9 Tf (a) Tj ET EMC");
  // Text inside an artifact still sets has_text and records its font. The flags describe what the
  // page shows, not whether it is tagged.
  EXPECT_TRUE(text.has_text);
  EXPECT_FALSE(text.has_image);
  ASSERT_EQ(text.fonts.size(), 1u);
  EXPECT_EQ(text.fonts.at(0).size(), 1u);
  auto image = scan_page("/Artifact BMC /Im Do EMC");
  EXPECT_FALSE(image.has_text);
  EXPECT_TRUE(image.has_image);
  // Covered painting leaves no entry at all, not an entry of zero, and an empty incomplete set
  // means that the walk read the whole page.
  EXPECT_TRUE(image.untagged.empty());
  EXPECT_TRUE(image.incomplete.empty());
}

TEST(ContentWalk, FormsNestAtMostTwelveLevels) {
  // The fill sits in the innermost form. With 12 nested forms it is reached and counted, and with
  // 13 the walk stops one level short and finds nothing.
  for (auto [levels, want] : {std::pair{12u, 1u}, std::pair{13u, 0u}}) {
    PdfBuilder b;
    std::uint32_t inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "f");
    // The loop starts at 1 because the form with the fill is already the first level: 12 levels
    // are that form and 11 wrappers.
    for (unsigned i = 1; i < levels; ++i)
      inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                               ref(inner) + " >> >>",
                           "/X Do");
    b.add_resources_entry(" /XObject << /X " + ref(inner) + " >>");
    b.add_page("/X Do");
    auto doc = open(b);
    auto pages = quarn_model::pages(doc);
    Scan scan;
    // A page's budget is far larger than the 13 forms drawn here, so the missing count comes from
    // the depth limit and not from spent decodes.
    auto budget = quarn_cos::budget::DecodeBudget::page();
    auto bytes = alt::page_content_within(doc, pages[0].dict, budget);
    Walk walk{doc, scan, {}, budget, 0};
    walk.content(bytes, Walk::sub(doc, pages[0].dict, "Resources"), false, 0);
    EXPECT_EQ(untagged(scan), want) << levels;
  }
}

TEST(ContentHelpers, ResolvedAndTextOf) {
  PdfBuilder b;
  b.add_page("");
  auto target = b.add("42");
  // An object whose whole value is another reference: resolving has to follow both steps to reach
  // 42.
  auto chain = b.add(ref(target));
  auto loop = b.reserve();
  // This object refers only to itself. Resolving it must end, and yields null.
  b.set(loop, ref(loop));
  auto dict = b.add("<< /A (  padded  ) /B (   ) /C /Name /D " + ref(chain) + " >>");
  auto doc = open(b);
  EXPECT_EQ(resolved(doc, quarn_cos::object::ObjRef{chain, 0}).as_int(), 42);
  EXPECT_TRUE(resolved(doc, quarn_cos::object::ObjRef{loop, 0}).is_null());
  const auto held = quarn_cos::held::dict_of(doc.get(dict, 0));
  ASSERT_TRUE(held);
  // The reference points into held, so held has to stay in scope for as long as d is read.
  const Dict& d = *held;
  // Text is trimmed. A string of blanks, a value that is a name and a missing key all count as no
  // text.
  EXPECT_EQ(text_of(doc, d, "A"), "padded");
  EXPECT_EQ(text_of(doc, d, "B"), std::nullopt);
  EXPECT_EQ(text_of(doc, d, "C"), std::nullopt);
  EXPECT_EQ(text_of(doc, d, "Z"), std::nullopt);
  auto one = doc_finding("Whole document");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text, "Whole document");
  // There is no page or number to fill in, so the template equals the finished text.
  EXPECT_EQ(one[0].template_, "Whole document");
}

TEST(ContentHelpers, AnnotationRect) {
  struct Case {
    const char* rect;
    std::optional<Box> want;
  };
  // Corners may come in either order: 200 700 100 650 is sorted to 100 650 200 700. A box of zero
  // width, an array of three values or an entry that isn't a number gives no box.
  const Case cases[] = {
      {"[200 700 100 650]", Box{100, 650, 200, 700}},
      {"[0 0 0 10]", std::nullopt},
      {"[0 0 10]", std::nullopt},
      {"[0 0 10 (x)]", std::nullopt},
      {"[1.5 2 3 4]", Box{1.5, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_page("");
    auto a = b.add(std::string("<< /Subtype /Link /Rect ") + c.rect + " >>");
    auto doc = open(b);
    EXPECT_EQ(annotation_rect(doc, *doc.get(a, 0)->as_dict()), c.want) << c.rect;
  }
}

// Findings of one page rule on a document with the given pages (page
// content, extra page entries) and optional structure tree.
std::vector<Finding> findings(Rule rule, const std::vector<std::pair<std::string, std::string>>& pages,
                              const std::function<void(PdfBuilder&)>& more = {}, bool tree = false) {
  PdfBuilder b;
  // The extra objects are added before the pages so that they get the numbers from 1 up. The tests
  // write those numbers into /Annots and /Parent by hand, so this order must stay.
  if (more) more(b);
  for (const auto& [content, extra] : pages) b.add_page(content, 612, 792, extra);
  if (tree) {
    // The root has no children; the rules only need to know that a tree exists, which the last
    // argument of page_rule tells them.
    auto root = b.add("<< /Type /StructTreeRoot >>");
    b.add_catalog_entry("/StructTreeRoot " + ref(root));
  }
  auto doc = open(b);
  auto list = quarn_model::pages(doc);
  Scan scan;
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < list.size(); ++i) {
    selected.push_back(i);
    // Each page gets a fresh budget, while all pages add to the same Scan under their own index.
    auto budget = quarn_cos::budget::DecodeBudget::page();
    auto bytes = alt::page_content_within(doc, list[i].dict, budget);
    Walk walk{doc, scan, {}, budget, i};
    walk.content(bytes, Walk::sub(doc, list[i].dict, "Resources"), false, 0);
  }
  return page_rule(doc, rule, list, selected, scan, tree);
}

std::vector<std::string> texts(const std::vector<Finding>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.text);
  return out;
}

using V = std::vector<std::string>;

TEST(PageRules, TaggedContent) {
  std::vector<std::pair<std::string, std::string>> pages{{"f", ""}, {"", ""}, {"f", ""}, {"f f", ""}};
  // Without a tree there is a single finding for the document in place of one per page.
  EXPECT_EQ(texts(findings(Rule::TaggedContent, pages)),
            (V{"The document isn't tagged, so none of its content is"}));
  // The blank second page gives no finding, and the wording follows the count: 1 item, 2 items.
  auto tagged = findings(Rule::TaggedContent, pages, {}, true);
  EXPECT_EQ(texts(tagged), (V{"Page 1: 1 untagged content item", "Page 3: 1 untagged content item",
                              "Page 4: 2 untagged content items"}));
  // The page field is zero-based while the text counts from 1, so index 3 belongs to "Page 4". The
  // template keeps its placeholders unfilled.
  EXPECT_EQ(tagged[2].page, 3u);
  EXPECT_EQ(tagged[2].template_, "Page {p}: {n} untagged content items");
  // Even without a tree, a page whose painting is all artifact has nothing to report.
  EXPECT_TRUE(findings(Rule::TaggedContent, {{"/Artifact BMC f EMC", ""}}).empty());
}

TEST(PageRules, AnnotationsAndTabOrder) {
  std::uint32_t link = 0, popup = 0, widget = 0, screen = 0, odd = 0, tabs = 0;
  auto more = [&](PdfBuilder& b) {
    // Objects are numbered in the order they are added here, from 1 for the link to 6 for /S. The
    // /Annots arrays below depend on that order.
    link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 1 >>");
    popup = b.add("<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>");
    widget = b.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /T (f) >>");
    screen = b.add("<< /Type /Annot /Subtype /Screen >>");
    // In a PDF name #20 stands for a space, so the finding reads "My Note".
    odd = b.add("<< /Type /Annot /Subtype /My#20Note >>");
    tabs = b.add("/S");
  };
  // Page 2 lists its annotations through a reference and a direct dictionary;
  // page 3 has only a pop-up; page 4 tabs through a reference to /S.
  std::vector<std::pair<std::string, std::string>> pages{
      {"", "/Annots [1 0 R 2 0 R 3 0 R 4 0 R 5 0 R] /Tabs /S"},
      {"", "/Annots [<< /Subtype /Link /Rect [0 0 1 1] >> 1 0 R]"},
      {"", "/Annots [2 0 R]"},
      {"", "/Annots [1 0 R] /Tabs 6 0 R"},
  };
  // Without a tree a /StructParent doesn't help, so the link is reported on each page that lists
  // it. Pop-ups give no finding, widgets and screens are left to the form field and multimedia
  // rules, and the link written directly into page 2's array isn't reported.
  EXPECT_EQ(texts(findings(Rule::TaggedAnnotations, pages, more)),
            (V{"Link annotation on page 1 isn't tagged", "My Note annotation on page 1 isn't tagged",
               "Link annotation on page 2 isn't tagged", "Link annotation on page 4 isn't tagged"}));
  // With a tree the link's /StructParent makes it count as tagged, which leaves only the
  // annotation that has no such key.
  EXPECT_EQ(texts(findings(Rule::TaggedAnnotations, pages, more, true)),
            (V{"My Note annotation on page 1 isn't tagged"}));
  auto multimedia = findings(Rule::TaggedMultimedia, pages, more, true);
  EXPECT_EQ(texts(multimedia), (V{"Screen annotation on page 1 isn't tagged"}));
  // The screen annotation has no /Rect, so its finding has no box.
  EXPECT_FALSE(multimedia[0].rect);
  auto fields = findings(Rule::TaggedFormFields, pages, more, true);
  EXPECT_EQ(texts(fields), (V{"Form field on page 1 isn't tagged"}));
  EXPECT_EQ(fields[0].rect, (Box{0, 0, 10, 10}));
  // Page 1 has /Tabs /S and page 3 holds only a pop-up, which needs no tab order, so neither is
  // reported.
  EXPECT_EQ(texts(findings(Rule::TabOrder, pages, more)),
            (V{"Page 2 doesn't tab in structure order", "Page 4 doesn't tab in structure order"}));
  (void)link, (void)popup, (void)widget, (void)screen, (void)odd, (void)tabs;
}

TEST(PageRules, FieldDescriptions) {
  // The trailing numbers are the object numbers that /Parent, /Kids and /Annots refer to. Widgets
  // 3 and 4 have no /T and take their name from field 2, whose parent is field 1.
  auto more = [](PdfBuilder& b) {
    b.add("<< /T (address) >>");                                              // 1
    b.add("<< /T (name) /Parent 1 0 R /Kids [3 0 R 4 0 R] >>");               // 2
    b.add("<< /Subtype /Widget /Parent 2 0 R /Rect [1 1 5 5] >>");            // 3
    b.add("<< /Subtype /Widget /Parent 2 0 R /Rect [1 1 5 5] >>");            // 4
    b.add("<< /Subtype /Widget /T (tip) /TU (Your tip) /Rect [1 1 5 5] >>");  // 5
    b.add("<< /Subtype /Widget /T (blank) /TU (   ) /Rect [1 1 5 5] >>");     // 6
    b.add("<< /Subtype /Widget /Rect [1 1 5 5] >>");                          // 7: no field
  };
  std::vector<std::pair<std::string, std::string>> pages{
      {"", "/Annots [3 0 R 5 0 R 7 0 R]"}, {"", ""}, {"", ""}, {"", "/Annots [4 0 R 6 0 R]"}};
  // Widgets 3 and 4 belong to one field, so it is reported once, at its first widget on page 1,
  // under the joined name address.name. Widget 5 has a tooltip, the blank tooltip of widget 6
  // counts as none, and widget 7 has no name and so isn't a field.
  auto list = findings(Rule::FieldDescriptions, pages, more);
  EXPECT_EQ(texts(list), (V{"Field \"address.name\" on page 1 has no description (tooltip)",
                            "Field \"blank\" on page 4 has no description (tooltip)"}));
  EXPECT_EQ(list[0].rect, (Box{1, 1, 5, 5}));
}

TEST(PageRules, CharacterEncoding) {
  struct Case {
    const char* font;
    bool maps;
  };
  // Flags 4 marks a symbolic font and 32 a nonsymbolic one. A symbolic font fails unless an
  // /Encoding, a /ToUnicode or the standard name Symbol tells what its codes mean. A Type3 font
  // needs an /Encoding, and an empty one is enough. A Type0 font with Identity-H depends on its
  // character collection: Identity gives no route to Unicode, Japan1 does.
  const Case cases[] = {
      {"<< /Subtype /TrueType /BaseFont /Plain /FontDescriptor << /Flags 32 >> >>", true},
      {"<< /Subtype /TrueType /BaseFont /Sym /FontDescriptor << /Flags 4 >> >>", false},
      {"<< /Subtype /TrueType /BaseFont /Symbol /FontDescriptor << /Flags 4 >> >>", true},
      {"<< /Subtype /TrueType /BaseFont /Sym /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 4 >> >>",
       true},
      {"<< /Subtype /TrueType /BaseFont /Sym /ToUnicode 1 /FontDescriptor << /Flags 4 >> >>", true},
      {"<< /Subtype /Type3 >>", false},
      {"<< /Subtype /Type3 /Encoding << >> >>", true},
      {"<< /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [<< /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Identity) >> >>] >>",
       false},
      {"<< /Subtype /Type0 /BaseFont /Cid /Encoding /UniJIS-UCS2-H >>", true},
      {"<< /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [<< /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Japan1) >> >>] >>",
       true},
  };
  for (const auto& c : cases) {
    auto more = [&](PdfBuilder& b) {
      auto f = b.add(c.font);
      // Both names lead to the same font object, which is used on the second page as /F1 and on
      // the third as /F2.
      b.add_resources_entry(" /Font << /F1 " + ref(f) + " /F2 " + ref(f) + " >>");
    };
    auto list =
        findings(Rule::CharacterEncoding, {{"", ""}, {"BT /F1 9 Tf ET", ""}, {"BT /F2 9 Tf ET", ""}}, more);
    // A font is reported once however many names and pages use it, and the finding carries the
    // page of its first use, index 1.
    EXPECT_EQ(list.size(), c.maps ? 0u : 1u) << c.font;
    if (!list.empty()) {
      EXPECT_EQ(list[0].page, 1u);
    }
  }
  // A font without /BaseFont is called (unnamed) in the finding.
  auto unnamed = findings(Rule::CharacterEncoding, {{"BT /F1 9 Tf ET", ""}}, [](PdfBuilder& b) {
    auto f = b.add("<< /Subtype /Type3 >>");
    b.add_resources_entry(" /Font << /F1 " + ref(f) + " >>");
  });
  EXPECT_EQ(texts(unnamed), (V{"Font (unnamed) on page 1 doesn't map its characters to Unicode"}));
}

}  // namespace
}  // namespace quarn_a11y::content
