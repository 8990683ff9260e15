// Annotations, links with their targets, form fields (from the tree and from
// widgets alone), the XFA state and layers, read through whole inspections
// of small generated files.

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_render/inspect/annotations.hpp"
#include "quarn_render/inspect/core.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::inspect;
using quarn_testkit::PdfBuilder;

// Generation 0 is fixed, so ref(5) gives "5 0 R"; the tests pass in the object numbers the builder
// hands out.
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// A failed inspection is recorded but does not stop the test: the caller gets an empty DocInfo.
// Callers therefore assert the size of a list before they index into it.
DocInfo inspect_ok(PdfBuilder& b) {
  auto info = core::inspect(render_test::share(b.build()));
  EXPECT_TRUE(info) << info.error().message();
  return info ? *info : DocInfo{};
}

// One page whose /Annots lists the given annotation bodies, each an object.
DocInfo with_annotations(const std::vector<std::string>& bodies, std::string catalog_extra = {}) {
  PdfBuilder b;
  std::string annots;
  // The bodies are listed in the order given, so an annotation's index on the page equals its
  // place in the vector. The trailing space keeps neighbouring references apart.
  for (const auto& body : bodies) annots += ref(b.add(body)) + " ";
  b.add_page("", 612, 792, "/Annots [" + annots + "]");
  if (!catalog_extra.empty()) b.add_catalog_entry(catalog_extra);
  return inspect_ok(b);
}

// Ten bodies go in, each made to hit one reading rule, and their /Rect tops are spread out so that
// the expected order follows from the page position and not from the order of the list.
TEST(InspectAnnotations, RecordFields) {
  // The doubled backslashes leave PDF escapes in the file, so the carriage returns and line feeds
  // only appear once the string is decoded. /F 144 is 128 + 16, the locked and no-rotate bits
  // together. /F 4294967312 is 2^32 + 16, which would look like no-rotate if it were cut to 32
  // bits.
  auto info = with_annotations({
      "<< /Subtype /Text /Rect [10 10 30 30] /T (Ann) /Contents (a\\r\\nb\\rc) /M (D:20240102030405Z) /NM (n1) "
      "/C [1 0] /F 144 >>",
      "<< /Subtype /FreeText /Rect [0 500 10 510] /C [1 0 0] /DA (/Helv 12 Tf 0 0 1 rg) /IT /FreeTextTypeWriter >>",
      "<< /Subtype /FreeText /Rect [0 400 10 410] /C [1 0 0] /DA (1 rg 0 0 0) >>",
      "<< /Subtype /Highlight /Rect [0 100 10 110] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /F 4294967312 >>",
      "<< /Subtype /Line /Rect [0 50 1 51] /L [1 2 3 4 5 6] /F 16.0 >>",
      "<< /Subtype /Stamp /Rect [0 0 1 1] /Name /TQCustomSignature >>",
      "<< /Subtype /Stamp /Rect [0 0 1 2] /Name /TQCustomSignature /TQPictureImage true >>",
      "<< /Subtype /Popup /Rect [0 0 1 1] >>",
      "<< /Subtype /Widget /Rect [0 0 1 1] >>",
      "<< /Rect [0 0 1 1] >>",
  });
  // The popup, the widget and the dictionary without a /Subtype give no record, which leaves seven
  // of the ten.
  ASSERT_EQ(info.annotations.size(), 7u);
  // Sorted by page, then top edge downward.
  const auto& a = info.annotations;
  // This is the second body: its top edge at 510 is the highest on the page.
  EXPECT_EQ(a[0].subtype, "FreeText");
  // A text box takes its colour from the rg operator in /DA, here blue, ahead of the red in /C.
  EXPECT_EQ(a[0].color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_TRUE(a[0].fill_sign);
  // In "1 rg 0 0 0" only one operand stands before rg, so /DA yields no colour and the red of /C
  // is used.
  EXPECT_EQ(a[1].color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(a[2].subtype, "Highlight");
  // Eight numbers make a quad; the four left over from the twelve are dropped.
  EXPECT_EQ(a[2].quads.size(), 1u);
  // A flag value that does not fit in 32 bits sets no flag, although its low bits hold 16.
  EXPECT_FALSE(a[2].locked || a[2].no_rotate);
  EXPECT_EQ(a[3].subtype, "Line");
  // A line needs exactly two points, so the six numbers in /L give none at all.
  EXPECT_TRUE(a[3].points.empty());
  // The flags were written as the real 16.0, which still counts as the integer 16.
  EXPECT_TRUE(a[3].no_rotate);
  EXPECT_FALSE(a[3].locked);
  EXPECT_EQ(a[4].subtype, "Text");
  // Both the CR LF pair and the lone CR become a single line feed.
  EXPECT_EQ(a[4].contents, "a\nb\nc");
  // The date is kept to the minute: the seconds, 05, are left out.
  EXPECT_EQ(a[4].modified, "2024-01-02 03:04");
  EXPECT_EQ(a[4].author, "Ann");
  // Two numbers in /C match no colour space, so there is no colour, as opposed to black.
  EXPECT_EQ(a[4].color, std::nullopt);
  EXPECT_TRUE(a[4].locked && a[4].no_rotate);
  // The index is the place in the page's /Annots array, not in the sorted result: the first body
  // is sorted fifth and still has index 0.
  EXPECT_EQ(a[4].index, 0u);
  // The two stamps share a name and differ in /TQPictureImage, and exactly one of them may count
  // as fill_sign. The check holds whichever of the two is sorted first.
  EXPECT_TRUE(a[5].fill_sign != a[6].fill_sign);
}

// An element of /C that is no number reads as 0, and so does an rg operand
// of a text box's /DA that does not parse; neither is a warning.
TEST(InspectAnnotations, ColourElementsThatAreNoNumbersReadAsZero) {
  auto info = with_annotations({
      "<< /Subtype /FreeText /Rect [0 300 10 310] /C [1 0 0] /DA (/Helv 12 Tf 0 x 1 rg) >>",
      "<< /Subtype /Square /Rect [0 200 10 210] /C [1 (red) 0] >>",
  });
  ASSERT_EQ(info.annotations.size(), 2u);
  // The operands "0 x 1" read as 0, 0, 1. The bad one keeps its place, so the text box is blue and
  // does not fall back to the red in /C.
  EXPECT_EQ(info.annotations[0].color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(info.annotations[1].color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_TRUE(info.warnings.empty());
}

// One annotation object can be reached many times, twice within one array and again from other
// pages. It must give one record, placed where it is met first, and replies must point to that
// place.
TEST(InspectAnnotations, SharedArraysRepeatsAndReplies) {
  PdfBuilder b;
  const std::uint32_t top = b.add("<< /Subtype /Text /Rect [0 0 1 1] /NM (top) >>");
  const std::uint32_t popup = b.add("<< /Subtype /Popup /Rect [0 0 1 1] >>");
  const std::uint32_t answer = b.add("<< /Subtype /Text /Rect [0 0 1 1] /IRT " + ref(top) + " >>");
  const std::uint32_t to_popup = b.add("<< /Subtype /Text /Rect [0 0 1 1] /IRT " + ref(popup) + " >>");
  // The first two pages use this same array object, which itself lists the first annotation twice.
  const std::uint32_t shared = b.add("[" + ref(top) + " " + ref(top) + " " + ref(popup) + "]");
  b.add_page("", 612, 792, "/Annots " + ref(shared));
  b.add_page("", 612, 792, "/Annots " + ref(shared));
  b.add_page("", 612, 792, "/Annots [" + ref(answer) + " " + ref(top) + " " + ref(to_popup) + "]");
  auto info = inspect_ok(b);
  // The three records are the shared annotation on page 0 and the two replies on page 2. Page 1
  // adds nothing, and neither does the repeat on page 2.
  ASSERT_EQ(info.annotations.size(), 3u);
  EXPECT_EQ(info.annotations[0].page, 0u);
  EXPECT_EQ(info.annotations[0].index, 0u);
  // The key is a page and an index in that page's array, so the reply leads to the first listing
  // on page 0 and not to the repeat on its own page.
  EXPECT_EQ(info.annotations[1].in_reply_to, (model::AnnotKey{0, 0}));
  EXPECT_EQ(info.annotations[1].reply_to_name, "top");
  // A popup has no record of its own, so a reply to one has nothing to point to.
  EXPECT_EQ(info.annotations[2].in_reply_to, std::nullopt);
}

TEST(InspectAnnotations, WrittenInThePagesOwnArrays) {
  // Annotations written straight into a page's array, beside references,
  // read as they would from objects: a reply to one on a later page, and a
  // link among them.
  PdfBuilder b;
  // The builder returns the page's object number, which the link's /Dest below needs.
  const std::uint32_t target = b.add_page("");
  const std::uint32_t later = b.add("<< /Subtype /Text /Rect [0 0 1 1] /NM (later) /Contents (three) >>");
  b.add_page("", 612, 792,
             "/Annots [<< /Subtype /Text /Rect [0 0 1 1] /Contents (one) /IRT " + ref(later) +
                 " >> << /Subtype /Link /Rect [0 0 5 5] /Dest [" + ref(target) + " /Fit] >>]");
  b.add_page("", 612, 792,
             "/Annots [<< /Subtype /Square /Rect [0 0 2 2] /Contents (two) >> " + ref(later) + "]");
  // A scope without page geometry and fonts must give the same annotations and links as a whole
  // inspection, so the same checks run for both.
  for (const bool scoped : {false, true}) {
    SCOPED_TRACE(scoped ? "scoped" : "whole");
    core::Scope scope;
    scope.page_geometry = !scoped;
    scope.fonts = !scoped;
    auto inspected = core::inspect_scoped(render_test::share(b.build()), scope);
    ASSERT_TRUE(inspected) << inspected.error().message();
    const DocInfo& info = inspected->info;
    ASSERT_EQ(info.annotations.size(), 3u);
    // Records are looked up by their text, so the checks do not depend on the sort order. Falling
    // back to the front element is valid because the size was asserted just above.
    auto with = [&](const char* contents) -> const model::Annotation& {
      for (const auto& a : info.annotations)
        if (a.contents == contents) return a;
      ADD_FAILURE() << "no annotation holds " << contents;
      return info.annotations.front();
    };
    const auto& one = with("one");
    EXPECT_EQ(one.subtype, "Text");
    EXPECT_EQ((std::pair{one.page, one.index}), (std::pair<std::size_t, std::size_t>{1, 0}));
    // An annotation written inside the array has no object number to be known by; its fingerprint
    // must still be set.
    EXPECT_EQ(one.object, std::nullopt);
    EXPECT_NE(one.fingerprint, 0u);
    // The reply target comes second in the array of page 2, after the square, and that page is
    // read later than the reply itself.
    EXPECT_EQ(one.in_reply_to, (model::AnnotKey{2, 1}));
    EXPECT_EQ(one.reply_to_name, "later");
    const auto& two = with("two");
    EXPECT_EQ(two.subtype, "Square");
    EXPECT_EQ((std::pair{two.page, two.index}), (std::pair<std::size_t, std::size_t>{2, 0}));
    EXPECT_EQ(with("three").object, (quarn_cos::object::ObjRef{later, 0}));
    ASSERT_EQ(info.links.size(), 1u);
    // The index counts every entry of /Annots, so the link has index 1 although it is the only
    // link on the page.
    EXPECT_EQ((std::pair{info.links[0].page, info.links[0].index}), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_EQ(info.links[0].rect, (model::Rect4{0, 0, 5, 5}));
  }
}

TEST(InspectLinks, Targets) {
  PdfBuilder b;
  // The page and its links refer to each other, so the page's number is reserved before either is
  // written.
  const std::uint32_t p0 = b.reserve();
  // Each entry is the part of a link dictionary that says where it leads. PAGE stands for the
  // reference to the page, filled in below. The /F path with doubled backslashes ends up as
  // C:\docs\a.pdf after both C++ and PDF escapes are decoded.
  std::vector<std::string> links = {
      "/Dest [PAGE /XYZ null null 0]",
      "/A << /S /URI /URI (https://example.org/) >>",
      "/A << /S /Launch /F (report.PDF) >>",
      "/A << /S /Launch /F (notes.txt) >>",
      "/A << /S /Launch /F (C:\\\\docs\\\\a.pdf) /NewWindow true >>",
      "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>",
      "/A << /S /GoToR /F (other.pdf) /D [5 0 R /Fit] >>",
      "/A << /S /GoToR /F << /FS /URL /F (http://x/y.pdf) >> >>",
      "/A << /S /SetOCGState /State [/OFF 5 0 R /Bogus 6 0 R /ON 7 0 R] >>",
      "/A << /S /JavaScript /JS (1) >>",
      "/Dest [7 /Fit]",
      "/A << /URI (no type) >>",
  };
  std::string annots;
  for (auto& l : links) {
    if (auto at = l.find("PAGE"); at != std::string::npos) l.replace(at, 4, ref(p0));
    annots += ref(b.add("<< /Subtype /Link /Rect [0 0 10 10] " + l + " >>")) + " ";
  }
  const std::uint32_t content = b.add_stream("", "");
  const std::uint32_t pages = b.add("<< /Type /Pages /Kids [" + ref(p0) + "] /Count 1 >>");
  b.set(p0, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " + ref(content) +
                " /Annots [" + annots + "] >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  auto info = inspect_ok(b);
  using LT = model::LinkTarget;
  using RD = model::RemoteDestination;
  // A launch of a PDF counts as a remote document whatever the case of its extension, while a text
  // file stays a plain action. Backslashes in the path become slashes. A remote page must be a
  // number: the reference "5 0 R" leaves just the action's name. In the layer list /OFF gives 1
  // and /ON gives 0, and the /Bogus entry is passed over with its layer.
  std::vector<LT> expected = {
      LT{LT::GoTo{{0, {model::DestView::Xyz{}}}}},
      LT{LT::Uri{"https://example.org/"}},
      LT{LT::Remote{"report.PDF", {RD::Unspecified{}}, true, std::nullopt}},
      LT{LT::Action{"Launch"}},
      LT{LT::Remote{"C:/docs/a.pdf", {RD::Unspecified{}}, true, true}},
      LT{LT::Remote{"other.pdf", {RD::Page{{model::DestView::Fit{}}, 0}}, false, std::nullopt}},
      LT{LT::Action{"GoToR"}},
      LT{LT::Action{"GoToR"}},
      LT{LT::Layers{{{1, {5, 0}}, {0, {7, 0}}}, true}},
      LT{LT::Action{"JavaScript"}},
      // A page number is kept as written, past the last page too.
      LT{LT::GoTo{{7, {model::DestView::Fit{}}}}},
  };
  // Twelve links give eleven targets, because an action without /S is no link at all. The sizes
  // must agree before the loop indexes both lists.
  ASSERT_EQ(info.links.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(info.links[i].target, expected[i]) << i;
  // The one JavaScript link is enough to set the flag for the whole document.
  EXPECT_TRUE(info.has_javascript);
  EXPECT_TRUE(info.annotations.empty());
}

// Destinations read straight from the inspector: named ones through the
// names tree and the older /Dests dictionary, and arrays of each shape.
TEST(InspectLinks, Destinations) {
  PdfBuilder b;
  const std::uint32_t p0 = b.add_page("");
  const std::uint32_t p1 = b.add_page("");
  // The keys are deliberately unsorted. "broken" has a usable twin in /Dests and "dup" occurs
  // twice, so a wrong lookup order would show as a different page.
  b.add_catalog_entry("/Names << /Dests << /Names [(viaDict) << /D [" + ref(p1) + " /Fit] >> (loopA) (loopB) "
                      "(loopB) (loopA) (broken) 5 (dup) [" + ref(p0) + " /Fit] (dup) [" + ref(p1) + " /Fit]] >> >> "
                      "/Dests << /broken [" + ref(p1) + " /Fit] /old [" + ref(p1) + " /FitH 3] >>");
  // The cases sit in one array object, so a single lookup fetches them all. Strings and names are
  // both tried: /dup is found in the names tree, /old only in the /Dests dictionary.
  const std::uint32_t list = b.add("[(viaDict) (loopA) (broken) /dup /old /missing [" + ref(p0) + " /XYZ null null 0] [" +
                                   ref(p1) + "] [] [7 /Fit] [-1 /Fit] << /D (dup) >>]");
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  ASSERT_TRUE(doc);
  // The document is moved into the view, so doc must not be used after this.
  auto view = quarn_render::structure::LazyStructure::over(std::move(*doc));
  ASSERT_TRUE(view);
  core::Inspector in(**view);
  const auto& dests = *(*(*view)->get_object({list, 0}))->as_array();
  using D = model::Destination;
  using V = model::DestView;
  // One entry for each element of the list, in the same order. A page without a view becomes Top,
  // an empty array and page -1 give nothing, and the last element is a dictionary read through its
  // /D.
  const std::optional<D> expected[] = {
      D{1, {V::Fit{}}},
      std::nullopt,  // named destinations naming each other: the nesting limit ends it
      std::nullopt,  // found in the tree but unreadable: not looked up in /Dests again
      D{0, {V::Fit{}}},  // the first of duplicate keys
      D{1, {V::FitH{3}}},
      std::nullopt,
      D{0, {V::Xyz{}}},
      D{1, {V::Top{}}},
      std::nullopt,
      D{7, {V::Fit{}}},  // taken as written, past the last page
      std::nullopt,
      D{0, {V::Fit{}}},
  };
  ASSERT_EQ(dests.size(), std::size(expected));
  for (std::size_t i = 0; i < dests.size(); ++i) EXPECT_EQ(in.dest(dests[i], 0), expected[i]) << i;
}

// A names tree 40 levels deep: the entries of its first 33 levels (the
// root and 32 below it) are read, the deeper ones are not.
TEST(InspectLinks, NamedDestinationsBelowTheDepthLimit) {
  PdfBuilder b;
  const std::uint32_t page = b.add_page("");
  std::vector<std::uint32_t> nodes;
  // All numbers are reserved first because each node names the next one in its /Kids.
  for (int i = 0; i < 40; ++i) nodes.push_back(b.reserve());
  // Every node carries one name of its own besides its kid, so the name n followed by i is found
  // exactly i levels below the root.
  for (std::size_t i = 0; i < nodes.size(); ++i)
    b.set(nodes[i], "<< /Names [(n" + std::to_string(i) + ") [" + ref(page) + " /Fit]]" +
                        (i + 1 < nodes.size() ? " /Kids [" + ref(nodes[i + 1]) + "]" : std::string()) + " >>");
  b.add_catalog_entry("/Names << /Dests " + ref(nodes[0]) + " >>");
  // The middle two names sit on either side of the limit: n32 is in the last level read and n33 in
  // the first one left out.
  const std::uint32_t list = b.add("[(n0) (n32) (n33) (n39)]");
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  ASSERT_TRUE(doc);
  auto view = quarn_render::structure::LazyStructure::over(std::move(*doc));
  ASSERT_TRUE(view);
  core::Inspector in(**view);
  const auto& names = *(*(*view)->get_object({list, 0}))->as_array();
  const model::Destination fit{0, {model::DestView::Fit{}}};
  EXPECT_EQ(in.dest(names[0], 0), fit);
  EXPECT_EQ(in.dest(names[1], 0), fit);
  EXPECT_EQ(in.dest(names[2], 0), std::nullopt);
  EXPECT_EQ(in.dest(names[3], 0), std::nullopt);
}

// A web address is paid for from the shared text budget: one that does not
// fit names the action alone; one that fits exactly empties the budget.
TEST(InspectLinks, AddressesPaidFromTheTextBudget) {
  PdfBuilder b;
  b.add_page("");
  const std::uint32_t a = b.add("<< /S /URI /URI (https://x.test/) >>");
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  ASSERT_TRUE(doc);
  auto view = quarn_render::structure::LazyStructure::over(std::move(*doc));
  ASSERT_TRUE(view);
  core::Inspector in(**view);
  const auto& action = *(*(*view)->get_object({a, 0}))->as_dict();
  using LT = model::LinkTarget;
  const std::uint64_t length = std::string_view("https://x.test/").size();
  // The address is 15 bytes long, so a budget of 14 is one short.
  std::uint64_t budget = length - 1;
  EXPECT_EQ(in.action_target(action, budget), (LT{LT::Action{"URI"}}));
  // A refused address costs nothing: the budget is still 14 and is left for shorter text.
  EXPECT_EQ(budget, length - 1);
  budget = length;
  EXPECT_EQ(in.action_target(action, budget), (LT{LT::Uri{"https://x.test/"}}));
  EXPECT_EQ(budget, 0u);
}

// Pages numbered against the order they are listed in: each page is found
// at its place for link targets, and annotations keep the order of the
// pages.
TEST(InspectLinks, PagesNumberedAgainstTheirOrder) {
  PdfBuilder b;
  const std::uint32_t pages = b.reserve();
  // Reserving in this order gives low the smallest number and high the largest; /Kids below lists
  // them the other way round.
  const std::uint32_t low = b.reserve(), mid = b.reserve(), high = b.reserve();
  std::string links;
  for (std::uint32_t target : {low, mid, high})
    links += ref(b.add("<< /Subtype /Link /Rect [0 0 10 10] /Dest [" + ref(target) + " /Fit] >>")) + " ";
  const std::uint32_t on_low = b.add("<< /Subtype /Text /Rect [0 0 1 1] /NM (low) >>");
  const std::uint32_t on_high = b.add("<< /Subtype /Text /Rect [0 0 1 1] /NM (high) >>");
  const std::string page = "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] ";
  b.set(high, page + "/Annots [" + links + ref(on_high) + "] >>");
  b.set(mid, page + ">>");
  b.set(low, page + "/Annots [" + ref(on_low) + "] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + ref(high) + " " + ref(mid) + " " + ref(low) + "] /Count 3 >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  auto info = inspect_ok(b);
  ASSERT_EQ(info.pages.size(), 3u);
  const model::DestView fit{model::DestView::Fit{}};
  using LT = model::LinkTarget;
  ASSERT_EQ(info.links.size(), 3u);
  // The links aim at low, mid and high in turn, which stand at places 2, 1 and 0. Places taken
  // from the object numbers would give 0, 1, 2.
  EXPECT_EQ(info.links[0].target, (LT{LT::GoTo{{2, fit}}}));
  EXPECT_EQ(info.links[1].target, (LT{LT::GoTo{{1, fit}}}));
  EXPECT_EQ(info.links[2].target, (LT{LT::GoTo{{0, fit}}}));
  for (const auto& link : info.links) EXPECT_EQ(link.page, 0u);
  ASSERT_EQ(info.annotations.size(), 2u);
  // The page with the largest object number comes first in the document, and so do its
  // annotations.
  EXPECT_EQ(info.annotations[0].name, "high");
  EXPECT_EQ(info.annotations[0].page, 0u);
  EXPECT_EQ(info.annotations[1].name, "low");
  EXPECT_EQ(info.annotations[1].page, 2u);
}

TEST(InspectLinks, RectangleReading) {
  using quarn_cos::object::Object;
  const auto rect = [](std::vector<Object> v) { return annotations::rect4(Object(quarn_cos::object::Array(v))); };
  // The corners may come in either order: 30, 40.5, 10, 20 is turned so that the smaller x and y
  // come first.
  EXPECT_EQ(rect({Object(30), Object(40.5), Object(10), Object(20)}), (model::Rect4{10, 20, 30, 40.5f}));
  // An element that is no number reads as 0 and the others keep their places.
  EXPECT_EQ(rect({Object(1), Object::name("x"), Object(3), Object(4)}), (model::Rect4{1, 0, 3, 4}));
  // Fewer than four elements make the whole rectangle zero; the numbers that are there are not
  // used.
  EXPECT_EQ(rect({Object(1), Object(2), Object(3)}), (model::Rect4{0, 0, 0, 0}));
}

// Fields are gathered first from the form's tree and then from page widgets the tree did not
// reach. The data mixes inherited entries, a field listed twice, a field without a widget and two
// fields that are each other's parent.
TEST(InspectFields, TreeAndWidgets) {
  PdfBuilder b;
  const std::uint32_t parent = b.reserve(), child = b.reserve(), sig = b.reserve(), list = b.reserve();
  const std::uint32_t orphan = b.reserve(), loop_a = b.reserve(), loop_b = b.reserve();
  // /Ff 32768 is 2^15, the radio flag of a button. The child has neither /FT nor /Ff and takes
  // both from here.
  b.set(parent, "<< /T (a) /FT /Btn /Ff 32768 /Kids [" + ref(child) + "] >>");
  b.set(child, "<< /T (b) /Parent " + ref(parent) + " /Subtype /Widget /Rect [1 2 3 4] /AA << >> >>");
  b.set(sig, "<< /T (s) /FT /Sig /V << /Type /Sig >> /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(list, "<< /T (l) /FT /Ch /V [(x) 5 (y)] /TU (Pick) >>");
  b.set(orphan, "<< /T (o) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] /V (hi) >>");
  // Following /Parent from this widget never reaches a root, so the walk has to end by itself; the
  // widget gives no field.
  b.set(loop_a, "<< /T (la) /Parent " + ref(loop_b) + " /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(loop_b, "<< /T (lb) /Parent " + ref(loop_a) + " >>");
  b.add_page("");
  b.add_page("", 612, 792,
             "/Annots [" + ref(child) + " " + ref(sig) + " " + ref(orphan) + " " + ref(loop_a) + "]");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(parent) + " " + ref(sig) + " " + ref(list) + " " + ref(parent) +
                      "] >>");
  auto info = inspect_ok(b);
  // The four are a.b, s, l and o. The second listing of the parent adds nothing.
  ASSERT_EQ(info.fields.size(), 4u);
  const auto& f = info.fields;
  EXPECT_EQ(f[0].name, "a.b");
  EXPECT_EQ(f[0].kind, model::FieldKind::Radio);
  EXPECT_EQ(f[0].page, 1u);
  EXPECT_EQ(f[0].rect, (model::Rect4{1, 2, 3, 4}));
  EXPECT_TRUE(f[0].has_actions);
  // A signature value is a dictionary, so its presence is reported in place of a text.
  EXPECT_EQ(f[1].value, "signed");
  // The number in the /V array is skipped and the two strings are joined.
  EXPECT_EQ(f[2].value, "x, y");
  EXPECT_EQ(f[2].kind, model::FieldKind::List);
  EXPECT_EQ(f[2].tooltip, "Pick");
  EXPECT_EQ(f[2].page, std::nullopt);
  EXPECT_EQ(f[3].name, "o");
  EXPECT_EQ(f[3].value, "hi");
  // The only trigger in this file is the child's /AA, which counts even though it is empty.
  EXPECT_TRUE(info.has_javascript);
  // With fields and no XFA there is no XFA state.
  EXPECT_EQ(info.xfa_dynamic, std::nullopt);
}

// Kids with a /T are child fields and alone are followed; without any, every
// kid stands for a widget, and a first kid that is no dictionary gives the
// field no widget of its own while the others still place it on a page.
TEST(InspectFields, KidsAreChildFieldsOrWidgets) {
  PdfBuilder b;
  const std::uint32_t mixed = b.reserve(), child = b.reserve(), stray = b.reserve();
  const std::uint32_t bare = b.reserve(), number = b.reserve(), widget = b.reserve();
  b.set(mixed, "<< /T (m) /FT /Tx /Kids [" + ref(stray) + " " + ref(child) + "] >>");
  b.set(child, "<< /T (c) >>");
  b.set(stray, "<< /Subtype /Widget /Parent " + ref(mixed) + " /Rect [0 0 5 5] >>");
  b.set(bare, "<< /T (w) /FT /Tx /Kids [" + ref(number) + " " + ref(widget) + "] >>");
  // The first kid is an object that exists but holds a number, not a dictionary.
  b.set(number, "7");
  b.set(widget, "<< /Subtype /Widget /Parent " + ref(bare) + " /Rect [1 1 2 2] >>");
  b.add_page("");
  b.add_page("", 612, 792, "/Annots [" + ref(stray) + " " + ref(widget) + "]");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(mixed) + " " + ref(bare) + "] >>");
  auto info = inspect_ok(b);
  ASSERT_EQ(info.fields.size(), 2u);
  EXPECT_EQ(info.fields[0].name, "m.c");
  // The kid without a /T is on a page, yet it lends neither its page nor its rectangle to the
  // field next to it.
  EXPECT_EQ(info.fields[0].page, std::nullopt);
  EXPECT_EQ(info.fields[0].rect, std::nullopt);
  EXPECT_EQ(info.fields[1].name, "w");
  // The rectangle comes from the first kid alone, while the page may come from a later one.
  EXPECT_EQ(info.fields[1].rect, std::nullopt);
  EXPECT_EQ(info.fields[1].page, 1u);
}

// Widgets of fields the form leaves out are found in page order, each once
// however many pages' annotations list it, with the other annotations
// passed over.
TEST(InspectFields, WidgetsLeftOutOfTheFormInPageOrder) {
  PdfBuilder b;
  // late gets the smallest number although its page comes last, so sorting by object number would
  // fail the order checked below.
  const std::uint32_t late = b.reserve(), early = b.reserve(), shared = b.reserve(), link = b.reserve();
  b.set(late, "<< /T (late) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(early, "<< /T (early) /FT /Tx /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(shared, "<< /T (shared) /FT /Btn /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(link, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://example.com/) >> >>");
  b.add_page("", 612, 792, "/Annots [" + ref(link) + " " + ref(early) + " " + ref(shared) + "]");
  b.add_page("");
  b.add_page("", 612, 792, "/Annots [" + ref(shared) + " " + ref(late) + "]");
  b.add_catalog_entry("/AcroForm << /Fields [] >>");
  auto info = inspect_ok(b);
  ASSERT_EQ(info.fields.size(), 3u);
  EXPECT_EQ(info.fields[0].name, "early");
  EXPECT_EQ(info.fields[1].name, "shared");
  // The button is listed on pages 0 and 2 and keeps the first.
  EXPECT_EQ(info.fields[1].page, 0u);
  EXPECT_EQ(info.fields[2].name, "late");
  EXPECT_EQ(info.fields[2].page, 2u);
  EXPECT_EQ(info.links.size(), 1u);
}

TEST(InspectForms, XfaState) {
  struct Case {
    std::string config;
    bool utf16le;
    std::string catalog;
    std::optional<bool> expected;
  };
  // The blanks around VALUE are part of the test: the setting must be recognised with white space
  // on both sides.
  const std::string xml = "<xdp:xdp xmlns:xdp='x'><config><acrobat><acrobat7><dynamicRender> VALUE "
                          "</dynamicRender></acrobat7></acrobat></config></xdp:xdp>";
  auto with = [&](std::string v) {
    std::string s = xml;
    s.replace(s.find("VALUE"), 5, v);
    return s;
  };
  // The setting decides by itself in either encoding, but /NeedsRendering true in the catalog
  // outweighs "forbidden".
  const Case cases[] = {
      {with("required"), false, "", true},
      {with("forbidden"), false, "", false},
      {with("forbidden"), true, "", false},
      {with("forbidden"), false, "/NeedsRendering true", true},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    std::string data = c.config;
    if (c.utf16le) {
      std::string le = "\xFF\xFE";
      // A zero byte after each character is valid UTF-16LE here because the packet is plain ASCII;
      // the two bytes put in front are the byte order mark.
      for (char ch : data) le += std::string{ch, '\0'};
      data = le;
    }
    const std::uint32_t packet = b.add_stream("", data);
    b.add_page("");
    b.add_catalog_entry("/AcroForm << /Fields [] /XFA [(config) " + ref(packet) + "] >> " + c.catalog);
    EXPECT_EQ(inspect_ok(b).xfa_dynamic, c.expected) << c.config << c.utf16le;
  }
  // Without an XFA form there is no state to report, so /NeedsRendering alone must not give one.
  PdfBuilder none;
  none.add_page("");
  none.add_catalog_entry("/NeedsRendering true");
  EXPECT_EQ(inspect_ok(none).xfa_dynamic, std::nullopt);
}

TEST(InspectForms, Layers) {
  PdfBuilder b;
  const std::uint32_t a = b.add("<< /Type /OCG /Name (A) >>");
  const std::uint32_t bb = b.add("<< /Type /OCG /Name (B) >>");
  // A layer without a /Name is listed under the fallback name checked below.
  const std::uint32_t c = b.add("<< /Type /OCG >>");
  b.add_page("");
  // The 7 in /OCGs is no reference and gives no layer. B stands in both /ON and /OFF, where /OFF
  // must win, and A is in neither and follows /BaseState.
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(a) + " " + ref(bb) + " " + ref(c) +
                      " 7] /D << /BaseState /OFF /ON [" + ref(bb) + "] /OFF [" + ref(bb) + " " + ref(c) +
                      "] /RBGroups [[" + ref(a) + " " + ref(bb) + "] [] [" + ref(c) + " 5]] >> >>");
  auto info = inspect_ok(b);
  ASSERT_EQ(info.layers.size(), 3u);
  EXPECT_EQ(info.layers[2].name, "Layer");
  for (const auto& l : info.layers) EXPECT_FALSE(l.visible || l.default_visible) << l.name;
  // Only the group with two layers is kept; the empty one and the one with a single reference are
  // dropped.
  EXPECT_EQ(info.layer_radio_groups, (std::vector<std::vector<model::Ref>>{{{a, 0}, {bb, 0}}}));
}

// The limit of 4096 members is shared by all radio groups, not counted for each. Three groups of
// 1500 ask for 4500 in total.
TEST(InspectForms, RadioGroupBudget) {
  PdfBuilder b;
  b.add_page("");
  std::string groups;
  for (int g = 0; g < 3; ++g) {
    groups += "[";
    for (int i = 0; i < 1500; ++i) groups += std::to_string(100 + g * 1500 + i) + " 0 R ";
    groups += "]";
  }
  b.add_catalog_entry("/OCProperties << /OCGs [] /D << /RBGroups [" + groups + "] >> >>");
  auto info = inspect_ok(b);
  ASSERT_EQ(info.layer_radio_groups.size(), 3u);
  // The first two groups take 3000, so the third is cut to 1096 members but still listed.
  EXPECT_EQ(info.layer_radio_groups[2].size(), 4096u - 3000u);
}

}  // namespace

namespace {

TEST(InspectFields, DepthLimit) {
  // The two lengths sit on either side of the limit. With 34, the last field is too deep to be
  // read, and the ones above it give no field because each has a child field, so the result is
  // empty.
  for (int levels : {33, 34}) {
    PdfBuilder b;
    std::vector<std::uint32_t> nums;
    for (int i = 0; i < levels; ++i) nums.push_back(b.reserve());
    for (int i = 0; i < levels; ++i)
      b.set(nums[i], "<< /T (f" + std::to_string(i) + ") /FT /Tx" +
                         (i + 1 < levels ? " /Kids [" + ref(nums[i + 1]) + "]" : std::string()) + " >>");
    b.add_page("");
    b.add_catalog_entry("/AcroForm << /Fields [" + ref(nums[0]) + "] >>");
    auto info = inspect_ok(b);
    // The root is at depth 0: a chain of 33 ends at depth 32, the last one read.
    ASSERT_EQ(info.fields.size(), levels == 33 ? 1u : 0u) << levels;
    if (levels == 33) {
      // The full name joins all 33 partial names with dots, from f0 to f32.
      EXPECT_TRUE(info.fields[0].name.starts_with("f0.f1.f2."));
      EXPECT_TRUE(info.fields[0].name.ends_with(".f32"));
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
