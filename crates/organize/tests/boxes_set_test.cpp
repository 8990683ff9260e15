// Changing one kind of page box on a set of pages.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_organize::OrganizeErrorKind;
using quarn_organize::boxes::BoxChange;
using quarn_organize::boxes::PageBox;
using quarn_organize::boxes::set_page_box;
using quarn_testkit::compact_text;
using quarn_testkit::from_objects;

// Page 3 0 R inherits /MediaBox and /CropBox from its parent when `inherited`
// is set; `own` adds entries to the page itself.
Document one_page(const std::string& own, const std::string& parent = "/MediaBox [0 0 612 792]") {
  // The objects are numbered from 1 in the order listed, which the fixed references "2 0 R" and "3
  // 0 R" rely on. A new object has to go at the end.
  return from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 " + parent + " >>",
                       "<< /Type /Page /Parent 2 0 R " + own + " >>"});
}

// Looks at the page's own dictionary and not at its parents, so an inherited box shows as "-".
// That is how the tests tell a box written on the page from one it merely inherits.
std::string entry(const Document& doc, const char* key) {
  auto page = doc.get(quarn_cos::object::ObjRef{3, 0});
  const auto* value = page->dict_or_stream_dict()->get(key);
  return value ? compact_text(*value) : "-";
}

TEST(SetPageBox, WritesTheRectangleEachChangeGives) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case starts from a fresh page that inherits a media box of 612 by 792. Margins of 36 thus
  // give 612 - 36 = 576 and 792 - 36 = 756. The bleed case leaves 612 - 305.5 - 305.5 = 1 point of
  // width, which is still accepted, and its -0.0 counts as zero, not as a negative margin.
  const struct {
    std::string own;
    PageBox kind;
    BoxChange change;
    const char* key;
    std::string expected;
  } cases[] = {
      // Clipped to the media box, except a new media box.
      {"", PageBox::Crop, {BoxChange::Rect{-100, -100, 10000, 10000}}, "CropBox", "[0 0 612 792]"},
      {"",
       PageBox::Media,
       {BoxChange::Rect{-100, -100, 10000, 10000}},
       "MediaBox",
       "[-100 -100 10000 10000]"},
      // Corners in any order.
      {"", PageBox::Art, {BoxChange::Rect{500, 700, 10, 20}}, "ArtBox", "[10 20 500 700]"},
      // Margins run from the media box, whatever the crop box.
      {"/CropBox [100 100 200 200]",
       PageBox::Trim,
       {BoxChange::Margins{36, 36, 36, 36}},
       "TrimBox",
       "[36 36 576 756]"},
      {"", PageBox::Bleed, {BoxChange::Margins{305.5, 0, 305.5, -0.0}}, "BleedBox", "[305.5 0 306.5 792]"},
      // Removal of a box the page does not inherit deletes it.
      {"/TrimBox [1 1 500 500]", PageBox::Trim, {BoxChange::Remove{}}, "TrimBox", "-"},
      {"", PageBox::Bleed, {BoxChange::Remove{}}, "BleedBox", "-"},
      // A crop box the page has or inherits becomes the media box.
      {"/CropBox [10 10 100 100]", PageBox::Crop, {BoxChange::Remove{}}, "CropBox", "[0 0 612 792]"},
      {"/MediaBox [0 0 300 400]", PageBox::Crop, {BoxChange::Remove{}}, "CropBox", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Document doc = one_page(c.own);
    ASSERT_TRUE(set_page_box(doc, {0}, c.kind, c.change));
    EXPECT_EQ(entry(doc, c.key), c.expected);
  }
  // The page inherits its crop box from its parent.
  Document inherited = one_page("", "/MediaBox [0 0 600 800] /CropBox [5 5 50 50]");
  // Deleting the key from the page would change nothing here, as the parent's [5 5 50 50] would
  // still apply. The media box is written on the page to override it.
  ASSERT_TRUE(set_page_box(inherited, {0}, PageBox::Crop, {BoxChange::Remove{}}));
  EXPECT_EQ(entry(inherited, "CropBox"), "[0 0 600 800]");
  // Nothing to change, and no value looked at, with no pages listed.
  Document untouched = one_page("");
  // The same kind of rectangle is refused in the next test when pages are listed; an empty list
  // succeeds before the numbers are checked.
  EXPECT_TRUE(set_page_box(untouched, {}, PageBox::Crop, {BoxChange::Rect{nan, 0, 0, 0}}));
  EXPECT_EQ(entry(untouched, "CropBox"), "-");
}

// Covers the refusals and, with them, the rule that a refused call leaves no page changed, even
// when an earlier page in the list could have been done.
TEST(SetPageBox, RefusesBeforeChangingAnyPage) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first case lists no pages and is still refused, so the ban on removing the media box is
  // checked before the empty list. Page numbers in messages start at 1 while the list starts at 0:
  // index 2 is reported as page 3. Margins of 300 and 312 use up the whole width of 612, and a
  // height of 0.5 is below the smallest size of one point.
  const struct {
    std::vector<std::size_t> pages;
    PageBox kind;
    BoxChange change;
    OrganizeErrorKind error;
    std::string message;
  } cases[] = {
      {{},
       PageBox::Media,
       {BoxChange::Remove{}},
       OrganizeErrorKind::BoxRejected,
       "the media box can't be removed"},
      {{0, 1},
       PageBox::Crop,
       {BoxChange::Rect{0, 0, nan, 10}},
       OrganizeErrorKind::BoxRejected,
       "the rectangle is not a number"},
      {{0},
       PageBox::Media,
       {BoxChange::Rect{0, inf, 10, 10}},
       OrganizeErrorKind::BoxRejected,
       "the rectangle is not a number"},
      {{0},
       PageBox::Trim,
       {BoxChange::Margins{0, -1, 0, 0}},
       OrganizeErrorKind::BoxRejected,
       "margins must be zero or more"},
      {{0},
       PageBox::Trim,
       {BoxChange::Margins{0, 0, nan, 0}},
       OrganizeErrorKind::BoxRejected,
       "margins must be zero or more"},
      {{0, 1},
       PageBox::Crop,
       {BoxChange::Margins{300, 0, 312, 0}},
       OrganizeErrorKind::BoxRejected,
       "page 1 would be smaller than a point"},
      {{0, 1},
       PageBox::Media,
       {BoxChange::Rect{0, 0, 10, 0.5}},
       OrganizeErrorKind::BoxRejected,
       "page 1 would be smaller than a point"},
      // Wholly outside the media box once clipped.
      {{0, 1},
       PageBox::Art,
       {BoxChange::Rect{1000, 1000, 1100, 1100}},
       OrganizeErrorKind::BoxRejected,
       "page 1 would be smaller than a point"},
      {{0, 2},
       PageBox::Crop,
       {BoxChange::Margins{0, 0, 0, 0}},
       OrganizeErrorKind::NoSuchPage,
       "page 3 does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    quarn_testkit::PdfBuilder b;
    // Index 0 has the default size and index 1 is 100 by 100, so index 2 does not exist.
    b.add_page("");
    b.add_page("", 100, 100);
    Document doc = quarn_testkit::open_document(b);
    // Page 1 is small, so that the second page's plan is the one refused.
    auto result = set_page_box(doc, c.pages, c.kind, c.change);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.error);
    EXPECT_EQ(result.error().message(), c.message);
    // In the case with pages 0 and 2, page 0 alone would be fine. That it has no /CropBox
    // afterwards shows that the whole list is checked before the first write.
    for (const auto& page : quarn_model::pages(doc)) {
      EXPECT_FALSE(page.dict.contains("CropBox"));
      EXPECT_FALSE(page.dict.contains("ArtBox"));
    }
  }
  // With an empty page tree the message speaks of the damaged document, not of a page that does
  // not exist.
  Document empty =
      from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  auto none = set_page_box(empty, {0}, PageBox::Crop, {BoxChange::Remove{}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the document's page tree lists no pages: the file is damaged");
}

// The two pages differ in size, so a box worked out once and written to both would fail.
TEST(SetPageBox, EachPageUsesItsOwnMediaBox) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_page("", 100, 200);
  Document doc = quarn_testkit::open_document(b);
  // The list is out of order and has page 1 twice. Margins run from the media box and not from the
  // present trim box, so the second turn gives the same result instead of trimming again.
  ASSERT_TRUE(set_page_box(doc, {1, 0, 1}, PageBox::Trim, {BoxChange::Margins{10, 20, 10, 20}}));
  const auto boxes = quarn_organize::boxes::page_boxes(doc);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 2u);
  // 612 - 10 = 602 and 792 - 20 = 772 for the first page; 100 - 10 = 90 and 200 - 20 = 180 for the
  // second.
  EXPECT_EQ((*boxes)[0].trim, (quarn_model::Rect{10, 20, 602, 772}));
  EXPECT_EQ((*boxes)[1].trim, (quarn_model::Rect{10, 20, 90, 180}));
}

TEST(PageBoxName, TakesAnyCaseAndBoxEndings) {
  using quarn_organize::boxes::page_box_from_name;
  // "box" may be repeated at the end, as in "cropboxBOX", but a name has to be left before it, so
  // "box" alone gives none. Spaces are not trimmed: "Trim box" leaves "Trim " with its space,
  // which matches no box.
  const std::pair<const char*, std::optional<PageBox>> cases[] = {
      {"crop", PageBox::Crop},   {"CropBox", PageBox::Crop},     {"cropboxBOX", PageBox::Crop},
      {"MEDIA", PageBox::Media}, {"bleedbox", PageBox::Bleed},   {"Trim", PageBox::Trim},
      {"artbox", PageBox::Art},  {"Trim box", std::nullopt},     {"box", std::nullopt},
      {"", std::nullopt},        {" crop", std::nullopt},        {"crops", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(page_box_from_name(name), expected) << name;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
