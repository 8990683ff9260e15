/*
 * Checks which objects a page offers for selection, with what index, rectangle, type and text, and
 * when listing is refused. Fixture builds a page whose content streams each test chooses; the
 * document is then opened and read with editable_objects, or with objects_of and geometry_of when
 * the test supplies the added items itself. An index is a position in the page's full list of
 * images or paragraphs, so objects left out of the listing still take up a number. The error
 * messages are compared exactly.
 */
#include "quarn_edit/objects.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../src/objects_added.hpp"
#include "images_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_edit::objects::AddedItem;
using quarn_edit::objects::editable_objects;
using quarn_edit::objects::ObjectKind;
using quarn_edit::objects::ObjectTarget;
using quarn_edit_test::open_pdf;
using Rect = quarn_content::Rect;

// A page under construction, with an image named Im1 in the resources. Streams belong to the page
// only once contents names them, so a test adds its streams, calls contents, and then builds.
struct Fixture {
  quarn_testkit::PdfBuilder b;
  std::uint32_t page = 0;
  std::uint32_t image = 0;

  Fixture() {
    image = quarn_edit_test::add_image(b);
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    page = b.add_page("");
  }
  // Takes one reference or a bracketed array, written as it stands. An empty string leaves the
  // Contents key out altogether. The call replaces the whole page dictionary, so the last call
  // wins.
  void contents(const std::string& value) {
    b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                    " 0 R /MediaBox [0 0 612 792] " + (value.empty() ? "" : "/Contents " + value) + " >>");
  }
  std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }
  // Returns the stream's object number, which the tests use both in the contents list and as the
  // ObjRef of the AddedItem.
  std::uint32_t item(const std::string& data, const std::string& params = "/Rect [0 0 100 20]") {
    return b.add_stream("/TQMark /Added /TQAdded << " + params + " >>", data);
  }
};

TEST(EditableObjects, ImagesAreListedByTheirPositionInTheImageList) {
  Fixture f;
  // The second image is clipped away: not listed, and the third keeps its
  // index 2. The first is partly clipped and listed with its visible part.
  auto s = f.b.add_stream("",
                          "q 0 0 50 612 re W n 100 0 0 100 0 0 cm /Im1 Do Q "
                          "q 500 500 1 1 re W n 100 0 0 100 0 0 cm /Im1 Do Q "
                          "q 10 0 0 10 300 300 cm /Im1 Do Q");
  f.contents(f.ref(s));  // a single reference reads as a one-element list
  auto doc = open_pdf(f.b.build());
  auto objects = editable_objects(doc, 0);
  ASSERT_TRUE(objects) << objects.error().message();
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].index, 0u);
  EXPECT_EQ((*objects)[0].type, "image");
  // The clip covers x from 0 to 50 and the image is 100 by 100, so half its width remains. The
  // second image's clip starts at 500, 500 and misses its square entirely.
  EXPECT_EQ((*objects)[0].rect, (Rect{0, 0, 50, 100}));
  EXPECT_EQ((*objects)[1].index, 2u);
  EXPECT_EQ((*objects)[1].kind, ObjectKind::Image);
  EXPECT_FALSE((*objects)[1].text);
}

TEST(EditableObjects, ReadingLimits) {
  std::string deep, deeper;
  for (int i = 0; i < 1024; ++i) deep += "q ";
  deeper = deep + "q ";
  struct Case {
    std::string data;
    int copies;
    std::optional<std::string> error;
  };
  // Pairs of cases sit on both sides of each limit: 1024 open saves pass and 1025 fail, 10000
  // streams pass and 10001 fail, 100000 operators pass and 110000 fail. The two leading Q
  // operators have nothing to restore and must not be an error.
  const Case cases[] = {
      {"Q Q " + deep, 1, std::nullopt},
      {deeper, 1, "the page graphics state is nested too deeply"},
      {"n", 10000, std::nullopt},
      {"n", 10001, "this page has too many content streams to select objects together"},
      {"n n n n n n n n n n", 10000, std::nullopt},
      {"n n n n n n n n n n n", 10000, "this page has too many content operations for group selection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 20) + " x" + std::to_string(c.copies));
    Fixture f;
    auto s = f.b.add_stream("", c.data);
    std::string list = "[";
    // The same stream is listed again and again. Each mention counts as a stream and its operators
    // count anew, so a tiny document can reach the limits.
    for (int i = 0; i < c.copies; ++i) list += f.ref(s) + " ";
    f.contents(list + "]");
    auto doc = open_pdf(f.b.build());
    auto objects = editable_objects(doc, 0);
    if (c.error) {
      ASSERT_FALSE(objects);
      EXPECT_EQ(objects.error().message(), *c.error);
    } else {
      EXPECT_TRUE(objects) << objects.error().message();
    }
  }
}

TEST(EditableObjects, PagesWithoutContentAndMissingPages) {
  Fixture f;
  f.contents("");
  auto doc = open_pdf(f.b.build());
  auto none = editable_objects(doc, 0);
  ASSERT_TRUE(none) << none.error().message();
  // A page without a Contents key is valid and gives an empty list, whereas a page number past the
  // end is an error.
  EXPECT_TRUE(none->empty());
  auto missing = editable_objects(doc, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");

  Fixture g;
  // Nothing here adds an object 99, so that reference leads nowhere. The check has to refuse the
  // page instead of skipping the entry, which would shift the positions of later streams.
  g.contents("[" + g.ref(g.image) + " 99 0 R]");
  auto broken = open_pdf(g.b.build());
  auto res = quarn_edit::objects::checked_streams(broken, 0);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "a page content stream is missing");
}

TEST(AddedItems, GeometryFollowsTheOpeningAndMoveOrigin) {
  struct Case {
    std::string before;  // page content ahead of the item
    std::string item;
    std::string params;
    std::optional<Rect> bounds;
    std::string error;
  };
  // With a MoveOrigin the bounds come from it and not from the cm, so the second case lists x = 50
  // although the cm says 60. An earlier cm counts only if it is still in force: 80 + 100 = 180 in
  // the third case, no effect in the fourth, where Q undoes it. A stream must open with q and then
  // cm. A malformed MoveOrigin is reported even when Rect is missing as well.
  const Case cases[] = {
      {"", "q 1 0 0 1 50 80 cm 0 0 100 20 re f Q", "/Rect [0 0 100 20]", Rect{50, 80, 150, 100}, ""},
      {"", "q 1 0 0 1 60 80 cm Q", "/Rect [0 0 100 20] /MoveOrigin [1 0 0 1 50 80]", Rect{50, 80, 150, 100},
       ""},
      {"1 0 0 1 0 100 cm", "q 1 0 0 1 50 80 cm Q", "/Rect [0 0 100 20]", Rect{50, 180, 150, 200}, ""},
      {"q 1 0 0 1 0 100 cm Q", "q 2 0 0 2 0 0 cm Q", "/Rect [0 0 100 20]", Rect{0, 0, 200, 40}, ""},
      {"", "1 0 0 1 50 80 cm", "/Rect [0 0 100 20]", std::nullopt,
       "an added item has an unsupported placement"},
      {"", "q 0 0 m", "/Rect [0 0 100 20]", std::nullopt, "an added item has an unsupported placement"},
      {"", "q 1 0 0 1 cm", "/Rect [0 0 100 20]", std::nullopt, "an added item has invalid geometry"},
      {"", "q 1 0 0 1 0 0 cm", "/Rect [0 0 100]", std::nullopt, "an added item has invalid geometry"},
      {"", "q 1 0 0 1 0 0 cm", "/Rect [10 0 0 20]", std::nullopt, "an added item has invalid geometry"},
      {"", "q 1 0 0 1 0 0 cm", "/MoveOrigin [1 0 0 1]", std::nullopt, "an added item has invalid geometry"},
      {"", "q 1 0 0 1 0 0 cm", "/Other 1", std::nullopt, "an added item has no rectangle"},
      {"", "", "/Rect [0 0 100 20]", std::nullopt, "an added item has no placement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + " | " + c.params);
    Fixture f;
    auto before = f.b.add_stream("", c.before);
    auto item = f.item(c.item, c.params);
    auto after = f.b.add_stream("", "q 100 0 0 100 0 0 cm /Im1 Do Q");
    f.contents("[" + f.ref(before) + " " + f.ref(item) + " " + f.ref(after) + "]");
    auto doc = open_pdf(f.b.build());
    // The item record is handed in directly, so this test covers geometry and listing without
    // depending on how added items are found on a page.
    std::vector<AddedItem> items{{quarn_cos::object::ObjRef{item, 0}, true, "Hello"}};
    auto geometry = quarn_edit::objects::geometry_of(doc, 0, items);
    if (!c.bounds) {
      ASSERT_FALSE(geometry);
      EXPECT_EQ(geometry.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(geometry) << geometry.error().message();
    ASSERT_EQ(geometry->second.size(), 1u);
    const auto& g = geometry->second.front();
    EXPECT_EQ(g.bounds, *c.bounds);
    // The stream in front of the item is number 0, even when it is empty. The rect below stays in
    // the item's own space, while bounds is the same rectangle on the page.
    EXPECT_EQ(g.stream_index, 1u);
    EXPECT_EQ(g.rect, (Rect{0, 0, 100, 20}));

    auto objects = quarn_edit::objects::objects_of(doc, 0, items);
    ASSERT_TRUE(objects) << objects.error().message();
    ASSERT_EQ(objects->size(), 2u);
    EXPECT_EQ((*objects)[0].kind, ObjectKind::Added);
    EXPECT_EQ((*objects)[0].text, "Hello");
    EXPECT_EQ((*objects)[1].kind, ObjectKind::Image);
  }
}

TEST(AddedItems, ImagesInsideAnItemBelongToIt) {
  Fixture f;
  auto item = f.item("q 1 0 0 1 0 0 cm q 100 0 0 20 0 0 cm /Im1 Do Q Q");
  auto own = f.b.add_stream("", "q 50 0 0 50 200 200 cm /Im1 Do Q");
  f.contents("[" + f.ref(item) + " " + f.ref(own) + "]");
  auto doc = open_pdf(f.b.build());
  std::vector<AddedItem> items{{quarn_cos::object::ObjRef{item, 0}, false, std::nullopt}};
  auto objects = quarn_edit::objects::objects_of(doc, 0, items);
  ASSERT_TRUE(objects) << objects.error().message();
  // Two entries for two drawn images: the item as a whole and the page's own image. Listing the
  // inner image too would let it be moved separately from the item that holds it.
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].type, "image");
  EXPECT_FALSE((*objects)[0].text);
  EXPECT_EQ((*objects)[1].index, 1u);  // the item's own image is image 0
}

TEST(AddedItems, TextInsideAnItemIsNotAParagraph) {
  Fixture f;
  f.b.add_font("F1");
  auto item = f.item("q 1 0 0 1 0 0 cm BT /F1 12 Tf 10 700 Td (Inside) Tj ET Q");
  auto own = f.b.add_stream("", "BT /F1 12 Tf 10 400 Td (Outside) Tj ET");
  f.contents("[" + f.ref(item) + " " + f.ref(own) + "]");
  auto doc = open_pdf(f.b.build());
  std::vector<AddedItem> items{{quarn_cos::object::ObjRef{item, 0}, true, "Inside"}};
  auto objects = quarn_edit::objects::objects_of(doc, 0, items);
  ASSERT_TRUE(objects) << objects.error().message();
  // The item's text is left out as a paragraph but still counted, so the page's own paragraph
  // keeps index 1, its place in the full paragraph list.
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0].kind, ObjectKind::Added);
  EXPECT_EQ((*objects)[1].kind, ObjectKind::Text);
  EXPECT_EQ((*objects)[1].index, 1u);  // paragraph 0 is the item's own text
  EXPECT_EQ((*objects)[1].text, "Outside");
  EXPECT_EQ((*objects)[1].type, "text");
}

TEST(ObjectTargets, OrderByKindThenIndex) {
  // Inserted out of order on purpose. The set sorts by kind first, Added before Text before Image,
  // and then by index, so Added 2 comes before Added 5 and Image 0 goes last despite its low
  // index.
  std::set<ObjectTarget> set{
      {ObjectKind::Image, 0}, {ObjectKind::Added, 5}, {ObjectKind::Text, 1}, {ObjectKind::Added, 2}};
  std::vector<ObjectTarget> order(set.begin(), set.end());
  EXPECT_EQ(
      order,
      (std::vector<ObjectTarget>{
          {ObjectKind::Added, 2}, {ObjectKind::Added, 5}, {ObjectKind::Text, 1}, {ObjectKind::Image, 0}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
