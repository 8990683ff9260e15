/*
 * Builds small PDFs from object bodies, walks their outline from object 3 and compares the visited
 * titles, depths and gaps with literal lists. Each test goes through one helper, which turns the
 * callback's items into "title@depth" strings and keeps the gaps the walk returns. Expected values
 * therefore depend on object numbers, which follow the order of the bodies.
 */
#include "quarn_model/outline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_model::outline::Gap;
namespace outline = quarn_model::outline;

namespace {

struct Read {
  // "title@depth" for each item visited.
  std::vector<std::string> items;
  std::vector<Gap> gaps;
};

// Objects numbered from 1 (object 1 the catalog, object 2 the outline root);
// the objects in `damaged` are listed but unreadable.
Read read(std::initializer_list<std::string> bodies, std::initializer_list<std::uint32_t> damaged = {},
          outline::Limits limits = {}) {
  quarn_testkit::PdfBuilder b;
  for (const auto& body : bodies) b.add(body);
  b.set_root(1);
  auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), damaged));
  quarn_model::DocumentSource source(doc);
  Read out;
  // The walk starts here directly, not from the root's /First, so the third body must be the first
  // top-level item.
  const Object first(ObjRef{3, 0});
  auto walked = outline::walk(
      source, first,
      [&](const outline::Item& item) {
        auto title = item.dict->get("Title");
        // "?" stands in for a title that is absent or not a string, so such an item still shows up
        // in the list.
        out.items.push_back((title && title->as_string() ? title->as_string()->bytes : "?") + "@" +
                            std::to_string(item.depth));
        return true;
      },
      limits);
  out.gaps = std::move(walked.gaps);
  return out;
}

using Items = std::vector<std::string>;

}  // namespace

// Items come in document order, each once: a /Next or /First leading back
// ends its level.
TEST(Outline, ItemsInDocumentOrderOnceEach) {
  // A2 points back to A and A1, both already visited, so level 1 ends and the walk resumes at A's
  // /Next, which is B. B1 is a direct dictionary without an object number and is still visited.
  auto got = read({
      "<< /Type /Catalog >>",
      "<< /First 3 0 R >>",
      "<< /Title (A) /First 4 0 R /Next 6 0 R >>",
      "<< /Title (A1) /Next 5 0 R >>",
      "<< /Title (A2) /First 3 0 R /Next 4 0 R >>",
      "<< /Title (B) /Next 3 0 R /First << /Title (B1) >> >>",
  });
  EXPECT_EQ(got.items, (Items{"A@0", "A1@1", "A2@1", "B@0", "B1@1"}));
  EXPECT_TRUE(got.gaps.empty());
}

// What can't be read, and what the limits leave out, is named.
TEST(Outline, UnreadableItemsAndLimitsAreGaps) {
  const std::initializer_list<std::string> chain{
      "<< /Type /Catalog >>", "<< /First 3 0 R >>", "<< /Title (A) /First 4 0 R /Next 5 0 R >>",
      "<< /Title (A1) >>", "<< /Title (B) /Next 6 0 R >>", "<< /Title (C) >>"};
  // Losing A1 costs only A's children: B and C hang off A's own /Next.
  auto lost = read(chain, {4});
  EXPECT_EQ(lost.items, (Items{"A@0", "B@0", "C@0"}));
  ASSERT_EQ(lost.gaps.size(), 1u);
  EXPECT_EQ(lost.gaps[0].message(), "a bookmark could not be read (object 4 0: object 4 is missing)");

  auto shallow = read(chain, {}, {.max_depth = 0});
  EXPECT_EQ(shallow.items, (Items{"A@0", "B@0", "C@0"}));
  ASSERT_EQ(shallow.gaps.size(), 1u);
  EXPECT_EQ(shallow.gaps[0].kind, Gap::Kind::TooDeep);
  // The gap names A, the item whose children were left out, not the child A1.
  EXPECT_EQ(shallow.gaps[0].object, (ObjRef{3, 0}));

  auto few = read(chain, {}, {.max_items = 2});
  EXPECT_EQ(few.items, (Items{"A@0", "A1@1"}));
  ASSERT_EQ(few.gaps.size(), 1u);
  EXPECT_EQ(few.gaps[0].kind, Gap::Kind::TooManyItems);
  // Here the gap names B, the first item not visited once A and A1 have used up the limit of two.
  EXPECT_EQ(few.gaps[0].object, (ObjRef{5, 0}));
}

}  // namespace QUARN_TEST_FILE
