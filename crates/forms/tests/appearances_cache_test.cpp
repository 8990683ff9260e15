/*
 * Checks the store that keeps generated field appearances and the list of objects that decides
 * whether a stored one still holds. FieldAppearanceCache finds a stream by widget reference plus
 * an Inputs list, comparing the inputs by content and order. widget_inputs gathers that list from
 * the widget, its ancestors and the form's resources, so an object left out of it could change
 * without causing a redraw.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "quarn_forms/appearances.hpp"
#include "quarn_testkit/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::appearances;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_testkit::from_objects;

Stream sized(std::size_t length) { return Stream({}, quarn_cos::bytes::Bytes::from(quarn_cos::Buffer(length, 'x'))); }

// Each call makes a new object, so two calls with the same number differ in address and agree only
// in content.
ObjectPtr shared(int value) { return std::make_shared<const Object>(value); }

TEST(FieldAppearanceCache, HitsOnTheSameInputs) {
  FieldAppearanceCache cache;
  const ObjRef widget{5, 0};
  Inputs inputs = {shared(1), shared(2)};
  cache.store(widget, inputs, sized(10));
  EXPECT_TRUE(cache.find(widget, inputs));
  // Objects read again after the object layer let them go: same content.
  EXPECT_TRUE(cache.find(widget, {shared(1), shared(2)}));
  EXPECT_FALSE(cache.find(widget, {shared(1), shared(3)}));
  EXPECT_FALSE(cache.find(widget, {inputs[0]}));
  // The same objects in another order are a miss, so inputs have to be gathered in the same order
  // on each pass.
  EXPECT_FALSE(cache.find(widget, {inputs[1], inputs[0]}));
  EXPECT_FALSE(cache.find(ObjRef{6, 0}, inputs));
}

// Storing under a widget that already has a stream takes the old size off the total: 100 + 50 -
// 100 + 30 = 80. Adding without subtracting would report 180.
TEST(FieldAppearanceCache, CountsReplacedStreamsOnce) {
  FieldAppearanceCache cache;
  cache.store({1, 0}, {}, sized(100));
  cache.store({2, 0}, {}, sized(50));
  cache.store({1, 0}, {}, sized(30));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.bytes(), 80u);
}

// The first two streams make 60 MiB and stay. Ten more would pass the budget, so the cache is
// emptied first and then holds the new stream alone; no entry is singled out for removal.
TEST(FieldAppearanceCache, DropsEverythingBeforePassingTheBudget) {
  FieldAppearanceCache cache;
  cache.store({1, 0}, {}, sized(40u << 20));
  cache.store({2, 0}, {}, sized(20u << 20));
  EXPECT_EQ(cache.size(), 2u);
  cache.store({3, 0}, {}, sized(10u << 20));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), 10u << 20);
  EXPECT_TRUE(cache.find({3, 0}, {}));
  // A stream larger than the whole budget is never held.
  cache.store({4, 0}, {}, sized(FieldAppearanceCache::kMaxBytes + 1));
  EXPECT_FALSE(cache.find({4, 0}, {}));
  EXPECT_LE(cache.bytes(), FieldAppearanceCache::kMaxBytes);
}

bool holds(const Inputs& inputs, const Object& value) {
  return std::any_of(inputs.begin(), inputs.end(), [&](const ObjectPtr& p) { return *p == value; });
}

TEST(WidgetInputs, TakesTheChainAndTheFormResources) {
  // 1 catalog, 2 form, 3 resources, 4 fonts, 5 font, 6 widget, 7 parent,
  // 8 /MK by reference, 9 page (skipped as /P).
  auto doc = from_objects({
      "<< /Type /Catalog /AcroForm 2 0 R >>",
      "<< /Fields [7 0 R] /DR 3 0 R >>",
      "<< /Font 4 0 R >>",
      "<< /Helv 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /MK 8 0 R /P 9 0 R >>",
      "<< /T (a) /FT /Tx /Kids [6 0 R] >>",
      "<< /BG [1] >>",
      "<< /Type /Page >>",
  });
  const Inputs inputs = widget_inputs(doc, {6, 0});
  // The widget's own references come first, then the widget and its parent, then the resources
  // from the outer dictionary down to the font, and last the object that holds the form.
  std::vector<std::uint32_t> expected_order = {8, 6, 7, 3, 4, 5, 2};
  ASSERT_EQ(inputs.size(), expected_order.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(*inputs[i], *doc.get(ObjRef{expected_order[i], 0})) << i;
  }
  EXPECT_FALSE(holds(inputs, *doc.get(ObjRef{9, 0})));
}

// When the form is a direct dictionary there is no form object to list, so the catalog that
// contains it takes that place. The font is still reached through the reference inside /DR.
TEST(WidgetInputs, FollowsResourcesOfAFormWrittenInTheCatalog) {
  auto doc = from_objects({
      "<< /Type /Catalog /AcroForm << /Fields [] /DR << /Font 2 0 R >> >> >>",
      "<< /Helv 3 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx >>",
  });
  const Inputs inputs = widget_inputs(doc, {4, 0});
  EXPECT_TRUE(holds(inputs, *doc.get(ObjRef{3, 0})));
  EXPECT_TRUE(holds(inputs, *doc.get(ObjRef{1, 0})));
}

TEST(WidgetInputs, BoundsTheAncestorWalk) {
  // A widget whose /Parent chain runs through 100 nodes; node i has /T (i).
  std::vector<std::string> bodies = {"<< /Type /Catalog >>"};
  for (int i = 0; i < 100; ++i) {
    std::string body = "<< /T (" + std::to_string(i) + ")";
    // Node i is object i + 2, because the catalog is object 1, so its parent is object i + 3. The
    // last node has no parent.
    if (i + 1 < 100) body += " /Parent " + quarn_testkit::r(static_cast<std::uint32_t>(i + 3));
    bodies.push_back(body + " >>");
  }
  auto doc = from_objects(bodies);
  // The catalog counts once, as the holder of a missing form.
  EXPECT_EQ(widget_inputs(doc, {2, 0}).size(), 64u + 1u);

  auto looping = from_objects({"<< /Type /Catalog >>", "<< /T (w) /Parent 3 0 R >>", "<< /T (p) /Parent 2 0 R >>"});
  // Two nodes that name each other as parent are listed once each, so a loop ends well before the
  // limit of 64.
  EXPECT_EQ(widget_inputs(looping, {2, 0}).size(), 2u + 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
