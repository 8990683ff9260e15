/*
 * Moves images, paragraphs and added items on a one-page document and checks where they end up.
 * Most tests build the page with item_page, call move_objects with a list of targets and a
 * page-space offset, then read the result back through listed or item_of. Refused moves are
 * checked by comparing the saved bytes from before and after, since a group has to move whole or
 * stay untouched. An added item carries its position twice, in its stream's opening cm and in its
 * stored Rect and MoveOrigin, and the tests check that both follow the move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "images_fixture.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::object::Object;
using quarn_edit::objects::editable_objects;
using quarn_edit::objects::move_objects;
using quarn_edit::objects::ObjectKind;
using quarn_edit::objects::ObjectTarget;
using quarn_edit_test::open_pdf;
using Rect = quarn_content::Rect;

std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

// One letter page: `before` as its first stream, then an added text item
// drawn by `item` with `params` in its TQAdded, then an image at 300, 300.
quarn_cos::document::Document item_page(const std::string& item,
                                        const std::string& params = "/Rect [0 0 100 20]",
                                        const std::string& before = "") {
  // The page is added empty first because its Contents array needs the stream numbers, which exist
  // only after the add_stream calls. The final set then replaces the page dictionary. The item is
  // the second of three streams, which item_of relies on.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto im = quarn_edit_test::add_image(b);
  b.add_resources_entry("/XObject << /Im1 " + ref(im) + " >>");
  auto page = b.add_page("");
  auto s0 = b.add_stream("", before);
  auto s1 = b.add_stream("/TQMark /Added /TQAdded << /Kind /Text /Text (Hello) " + params + " >>", item);
  auto s2 = b.add_stream("", "q 100 0 0 100 300 300 cm /Im1 Do Q");
  b.set(page, "<< /Type /Page /Parent " + ref(b.pages_object()) + " /MediaBox [0 0 612 792] /Contents [" +
                  ref(s0) + " " + ref(s1) + " " + ref(s2) + "] >>");
  return open_pdf(b.build());
}

// A missing entry gives an empty list. An element that is not a number becomes NAN, which equals
// nothing, so comparing the list with expected values fails instead of passing by chance.
std::vector<double> numbers(const quarn_cos::document::Document& doc, const Object* o) {
  std::vector<double> out;
  if (!o) return out;
  auto resolved = doc.resolve(*o);
  if (const auto* a = resolved->as_array())
    for (const auto& v : *a) out.push_back(v.as_f64().value_or(NAN));
  return out;
}

// The item's stored parameters and its decoded stream (the second content
// stream of page 0).
struct Item {
  std::vector<double> origin, rect;
  std::string data;
};
// Starts from the page tree on each call, so it finds the item even if a move put a new stream
// object in the array. It needs Contents to be an array with the item at position 1.
Item item_of(const quarn_cos::document::Document& doc) {
  auto pages = quarn_model::pages(doc);
  auto contents = doc.resolve(*pages.at(0).dict.get("Contents"));
  auto stream = doc.resolve(contents->as_array()->at(1));
  const auto* s = stream->as_stream();
  auto params = doc.resolve(*s->dict.get("TQAdded"));
  auto data = s->decoded();
  return {numbers(doc, params->as_dict()->get("MoveOrigin")), numbers(doc, params->as_dict()->get("Rect")),
          std::string(data->begin(), data->end())};
}

// Uses EXPECT and ADD_FAILURE because the fatal ASSERT macros cannot be used in a function that
// returns a value. After a failure the caller goes on with an empty rectangle.
Rect listed(const quarn_cos::document::Document& doc, ObjectKind kind, std::uint64_t index = 0) {
  auto objects = editable_objects(doc, 0);
  EXPECT_TRUE(objects) << objects.error().message();
  if (objects)
    for (const auto& o : *objects)
      if (o.kind == kind && o.index == index) return o.rect;
  ADD_FAILURE() << "not listed";
  return {};
}

// Writing the whole document lets one string comparison notice a change in any object that is
// written, not just in the objects that were selected.
std::string saved(const quarn_cos::document::Document& doc) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(MoveObjects, RequestChecks) {
  const ObjectTarget item{ObjectKind::Added, 0}, image{ObjectKind::Image, 0};
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<ObjectTarget> many;
  // One more than the accepted 1000, so the count is what gets refused; these images are not on
  // the page either, yet the count message is the one expected.
  for (std::uint64_t i = 0; i < 1001; ++i) many.push_back({ObjectKind::Image, i});
  struct Case {
    std::vector<ObjectTarget> targets;
    std::array<double, 2> offset;
    const char* error;  // none: the move succeeds
    const char* before = "";  // the page's own content before the item
  };
  // Text at a horizontal scale of 0 has no width: it is still listed and
  // moves up and down, but not sideways.
  const char* flat = "BT /F1 12 Tf 0 Tz 72 700 Td (Flat) Tj ET";
  // An offset of 1.0000001e9 is refused as a request, while exactly 1e9 passes that check and is
  // refused later as too large for the objects. Negative zero counts as zero. Without `before` the
  // page has no paragraph, so Text 0 does not exist there.
  const Case cases[] = {
      {{}, {10, 0}, "select between 1 and 1000 objects to move"},
      {many, {10, 0}, "select between 1 and 1000 objects to move"},
      {{item}, {0, 0}, "the move must be finite and non-zero"},
      {{item}, {-0.0, 0}, "the move must be finite and non-zero"},
      {{item}, {inf, 0}, "the move must be finite and non-zero"},
      {{item}, {0, NAN}, "the move must be finite and non-zero"},
      {{item}, {1.0000001e9, 0}, "the move must be finite and non-zero"},
      {{item}, {0, 0.5}, nullptr},
      {{item, image, item}, {1, 1}, "an object was selected more than once"},
      {{{ObjectKind::Image, 1}}, {1, 1}, "a selected object no longer exists; select the objects again"},
      {{{ObjectKind::Text, 0}}, {1, 1}, "a selected object no longer exists; select the objects again"},
      {{image, item}, {1e9, 0}, "the object move is too large"},
      {{{ObjectKind::Text, 0}}, {0, 10}, nullptr, flat},
      {{image, {ObjectKind::Text, 0}}, {0, -4}, nullptr, flat},
      {{{ObjectKind::Text, 0}}, {10, 0}, "a selected paragraph has no horizontal advance", flat},
      {{image, {ObjectKind::Text, 0}}, {3, 3}, "a selected paragraph has no horizontal advance", flat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error ? c.error : "moves");
    auto doc = item_page("q 1 0 0 1 50 80 cm Q", "/Rect [0 0 100 20]", c.before);
    const auto before = saved(doc);
    // Read only when the case puts a paragraph on the page; otherwise listed would report a
    // failure of its own.
    const Rect text_before = *c.before ? listed(doc, ObjectKind::Text) : Rect{};
    auto r = move_objects(doc, 0, c.targets, c.offset);
    if (!c.error) {
      EXPECT_TRUE(r) << r.error().message();
      if (*c.before) {
        const Rect text_after = listed(doc, ObjectKind::Text);
        EXPECT_NEAR(text_after[1], text_before[1] + c.offset[1], 0.01);
        EXPECT_NEAR(text_after[0], text_before[0], 0.01);
      }
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    // A refusal must leave the document byte for byte as it was, including the cases where another
    // target in the group could have moved.
    EXPECT_EQ(saved(doc), before);
  }
}

TEST(MoveObjects, AThousandObjectsMoveAtOnce) {
  std::string content;
  for (int i = 0; i < 1000; ++i)
    content += "q 1 0 0 1 " + std::to_string(i % 600) + " " + std::to_string(i / 2) + " cm /Im1 Do Q ";
  auto doc = quarn_edit_test::image_page(content);
  std::vector<ObjectTarget> all;
  for (std::uint64_t i = 0; i < 1000; ++i) all.push_back({ObjectKind::Image, i});
  auto r = move_objects(doc, 0, all, {3, 4});
  ASSERT_TRUE(r) << r.error().message();
  // Image 999 is a unit square at 999 % 600 = 399 and 999 / 2 = 499, so the offset of 3, 4 puts
  // its corner at 402, 503.
  EXPECT_EQ(listed(doc, ObjectKind::Image, 999), (Rect{402, 503, 403, 504}));
}

TEST(MoveObjects, AnAddedItemKeepsPlacementOriginAndRectInStep) {
  auto doc = item_page("q 1 0 0 1 50 80 cm 0 0 100 20 re f Q");
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Added, 0}}, {10, -5}));
  auto moved = item_of(doc);
  // The origin keeps the placement from before the first move, and the offset goes into Rect
  // instead. The listed rectangle is Rect seen through the origin: 10 + 50 = 60 and -5 + 80 = 75.
  // The stream's own cm gets the same shift, found right after "q ".
  EXPECT_EQ(moved.origin, (std::vector<double>{1, 0, 0, 1, 50, 80}));
  EXPECT_EQ(moved.rect, (std::vector<double>{10, -5, 110, 15}));
  EXPECT_EQ(moved.data.find("1 0 0 1 60 75 cm"), 2u) << moved.data;
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{60, 75, 160, 95}));

  // A second move stores the same origin again.
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Added, 0}}, {10, -5}));
  auto again = item_of(doc);
  // If the origin followed the cm, the shift would count twice: 20 + 60 would list the left edge
  // at 80 instead of 70.
  EXPECT_EQ(again.origin, (std::vector<double>{1, 0, 0, 1, 50, 80}));
  EXPECT_EQ(again.rect, (std::vector<double>{20, -10, 120, 10}));
  EXPECT_NE(again.data.find("1 0 0 1 70 70 cm"), std::string::npos) << again.data;
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{70, 70, 170, 90}));

  // Off the page is allowed.
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Added, 0}}, {-10000, 0}));
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{-9930, 70, -9830, 90}));
}

TEST(MoveObjects, UnderAScaledBaseTheOffsetStaysInPageSpace) {
  // The scaling cm has no q around it, so it is still in force when the item's stream starts. The
  // item's left edge is listed at 2 * 50 = 100 and its lower edge at 2 * 80 = 160.
  auto doc = item_page("q 1 0 0 1 50 80 cm Q", "/Rect [0 0 100 20]", "2 0 0 2 0 0 cm");
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{100, 160, 300, 200}));
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Added, 0}}, {10, -6}));
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{110, 154, 310, 194}));
  auto moved = item_of(doc);
  // The page offset 10, -6 is divided by the base scale of 2 before it is stored, giving 5, -3:
  // the cm goes from 50, 80 to 55, 77 and Rect shifts by the same amount.
  EXPECT_NE(moved.data.find("1 0 0 1 55 77 cm"), std::string::npos) << moved.data;
  EXPECT_EQ(moved.rect, (std::vector<double>{5, -3, 105, 17}));
}

TEST(MoveObjects, AGroupMovesTogetherOrNotAtAll) {
  auto doc = item_page("q 1 0 0 1 50 80 cm Q");
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Image, 0}, {ObjectKind::Added, 0}}, {10, -5}));
  EXPECT_EQ(listed(doc, ObjectKind::Image), (Rect{310, 295, 410, 395}));
  EXPECT_EQ(listed(doc, ObjectKind::Added), (Rect{60, 75, 160, 95}));

  // The item's own space is a millionth of the page's: its Rect would pass
  // 1e9 although its listed rectangle stays small. The image stays too.
  auto tiny = item_page("q 1 0 0 1 0 0 cm Q", "/Rect [0 0 9e8 9e8] /MoveOrigin [1e-6 0 0 1e-6 0 0]");
  EXPECT_EQ(listed(tiny, ObjectKind::Added), (Rect{0, 0, 900, 900}));
  const auto before = saved(tiny);
  // 200 page units are 2e8 in the item's space, so its right edge would go from 9e8 to 1.1e9. The
  // image comes first in the list and could move alone, so this also shows that no partial result
  // is left.
  auto r = move_objects(tiny, 0, {{ObjectKind::Image, 0}, {ObjectKind::Added, 0}}, {200, 0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the added item move is too large");
  EXPECT_EQ(saved(tiny), before);
}

// Text moves with the added item in one step; a paragraph that is gone
// refuses the whole group.
TEST(MoveObjects, ParagraphsMoveWithTheGroup) {
  auto doc = item_page("q 1 0 0 1 50 80 cm Q", "/Rect [0 0 100 20]", "BT /F1 12 Tf 72 700 Td (Body) Tj ET");
  const auto before = saved(doc);
  // The page has one paragraph, so index 5 is stale. The added item ahead of it in the list is
  // valid and must still not move.
  auto stale = move_objects(doc, 0, {{ObjectKind::Added, 0}, {ObjectKind::Text, 5}}, {10, 10});
  ASSERT_FALSE(stale);
  EXPECT_EQ(saved(doc), before);
  ASSERT_TRUE(move_objects(doc, 0, {{ObjectKind::Added, 0}, {ObjectKind::Text, 0}}, {10, 10}));
  auto lines = quarn_edit::text::lines::text_lines(doc, 0);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  // The paragraph began at x = 72 and moved by 10. It is the sole line because this item's stream
  // draws no text, whatever its parameters say.
  EXPECT_NEAR(lines->front().rect[0], 82, 0.01);
}

TEST(TranslateAdded, PositionsAndPages) {
  auto doc = item_page("q 1 0 0 1 50 80 cm Q");
  // Page 7 does not exist, yet an empty list succeeds, so the page is not looked up first. Page
  // arguments count from 0 while the error messages count from 1.
  EXPECT_TRUE(quarn_edit::objects::translate_added(doc, 7, {}, 1, 1)) << "an empty list reads nothing";
  auto missing = quarn_edit::objects::translate_added(doc, 1, {0}, 1, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
  auto gone = quarn_edit::objects::translate_added(doc, 0, {1}, 1, 1);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "a selected added item no longer exists");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
