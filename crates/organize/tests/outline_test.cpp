// The outline's structure: finding items, paths, relinking and counting, on
// well-formed and on damaged outlines.

#include "quarn_organize/outline.hpp"

#include <gtest/gtest.h>

#include "outline_fixture.hpp"
#include "quarn_cos/holding.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::outline;
using outline_fixture::Fixture;
using outline_fixture::Item;
using quarn_cos::object::Object;

std::optional<std::int64_t> count_of(const Document& doc, std::uint32_t num) {
  auto object = doc.get(ObjRef{num, 0});
  const auto* dict = object->dict_or_stream_dict();
  if (!dict || !dict->get("Count")) return std::nullopt;
  return dict->get("Count")->as_int();
}

std::vector<std::uint32_t> nums(const std::vector<ObjRef>& refs) {
  std::vector<std::uint32_t> out;
  for (auto r : refs) out.push_back(r.num);
  return out;
}

TEST(OutlineError, Messages) {
  const std::vector<std::pair<OutlineError, std::string>> cases{
      {OutlineError::not_found({3, 0}), "there is no bookmark at [3, 0]"},
      {OutlineError::not_found({}), "there is no bookmark at []"},
      {OutlineError::into_itself(), "a bookmark cannot be moved inside itself"},
      {OutlineError::empty_title(), "the title must not be empty"},
      {OutlineError::bad_position(), "a bookmark's position must be a finite number"},
      {OutlineError::bad_colour(), "a bookmark's colour must be three numbers from 0 to 1"},
      {OutlineError::no_headings(), "this document has no tagged headings to make bookmarks from"},
      {OutlineError::nothing_to_add(), "there are no bookmarks to add"},
      {OutlineError::bad_view({0, 1}),
       "the bookmark at [0, 1] has a view that is not a known destination type with its values"},
      {OutlineError::too_deep(33), "bookmarks may nest at most 33 levels deep"},
      {OutlineError::too_many(100000), "at most 100000 bookmarks can be added at once"},
      {OutlineError::organize(quarn_organize::OrganizeError("the document has no page tree")),
       "the document has no page tree"},
      {OutlineError::cos(quarn_cos::CosError::not_dictionary(ObjRef{12, 0})), "object 12 0 R is not a dictionary"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.message(), text);
    EXPECT_EQ(fmt::format("{}", error), text);
  }
}

TEST(OutlineStructure, DamagedChainsEndWhereTheyRepeatOrBreak) {
  // Top level A -> B -> C -> back to A; B's /First points back at the
  // root's first child; C has a child list that is cut by a missing object.
  Fixture f(1);
  auto root = f.builder.reserve();
  auto a = f.builder.reserve(), b = f.builder.reserve(), c = f.builder.reserve();
  auto c1 = f.builder.reserve();
  auto r = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  f.builder.set(root, "<< /First " + r(a) + " >>");
  f.builder.set(a, "<< /Title (A) /Next " + r(b) + " >>");
  f.builder.set(b, "<< /Title (B) /Next " + r(c) + " /First " + r(a) + " >>");
  f.builder.set(c, "<< /Title (C) /Next " + r(a) + " /First " + r(c1) + " >>");
  f.builder.set(c1, "<< /Title (C1) /Next 999 0 R >>");
  f.builder.add_catalog_entry("/Outlines " + r(root));
  auto doc = f.open();

  ASSERT_EQ(outline_root(doc), (ObjRef{root, 0}));
  EXPECT_EQ(nums(children(doc, ObjRef{root, 0})), (std::vector<std::uint32_t>{a, b, c}));
  // Alone, B's children run from A until the chain comes back to B.
  EXPECT_EQ(nums(children(doc, ObjRef{b, 0})), (std::vector<std::uint32_t>{a}));
  EXPECT_EQ(nums(children(doc, ObjRef{c, 0})), (std::vector<std::uint32_t>{c1}));

  // Sharing one visited set, B has no children left to list.
  auto found = resolve_path(doc, {2, 0});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->item.num, c1);
  EXPECT_EQ(found->parent.num, c);
  EXPECT_EQ(resolve_path(doc, {1, 0}).error().message(), "there is no bookmark at [1, 0]");
  EXPECT_EQ(resolve_path(doc, {2, 1}).error().message(), "there is no bookmark at [2, 1]");
  EXPECT_EQ(resolve_path(doc, {}).error().message(), "there is no bookmark at []");

  // The walk meets each item once, in pre-order.
  Visit visit(doc, 32);
  std::vector<std::pair<std::uint32_t, Path>> walked;
  while (auto item = visit.step()) walked.emplace_back(item->num, visit.path());
  EXPECT_EQ(walked, (std::vector<std::pair<std::uint32_t, Path>>{{a, {0}}, {b, {1}}, {c, {2}}, {c1, {2, 0}}}));

  // Recounting terminates and counts each reachable item once.
  ASSERT_TRUE(recount(doc).has_value());
  EXPECT_EQ(count_of(doc, root), 3);
  EXPECT_EQ(count_of(doc, c), -1);
}

TEST(OutlineStructure, RootOnlyThroughReferences) {
  Fixture direct(1);
  direct.builder.add_catalog_entry("/Outlines << /First 1 0 R >>");
  auto doc = direct.open();
  EXPECT_FALSE(outline_root(doc).has_value());
  // The first container replaces the direct entry with a new, empty root.
  auto created = container(doc, {});
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(outline_root(doc), *created);
  auto root = doc.get(*created);
  ASSERT_TRUE(root->as_dict());
  EXPECT_EQ(root->as_dict()->size(), 1u);
  EXPECT_EQ(root->as_dict()->name("Type"), "Outlines");
  // An existing root is reused.
  EXPECT_EQ(container(doc, {}), *created);

  auto bare = Document::new_empty();
  bare.trailer.remove("Root");
  EXPECT_EQ(container(bare, {}).error().message(), "the document has no page tree");
}

TEST(OutlineStructure, RecountKeepsOpenStatesAndWritesIntegers) {
  // A (open) with B, C; C (/Count 3.0, open) with F; D (closed) with E;
  // G (/Count 2.5) and H (/Count 0) each with one child: both closed.
  Fixture f(1);
  f.outline({{-1, "A", "/Count 1"},
             {0, "B"},
             {0, "C", "/Count 3.0"},
             {2, "F"},
             {-1, "D", "/Count -7"},
             {4, "E", "/Count 4"},
             {-1, "G", "/Count 2.5"},
             {6, "G1"},
             {-1, "H", "/Count 0"},
             {8, "H1"}});
  auto doc = f.open();
  ASSERT_TRUE(recount(doc).has_value());
  EXPECT_EQ(count_of(doc, f.item(2)), 1);
  EXPECT_EQ(count_of(doc, f.item(0)), 3);
  EXPECT_EQ(count_of(doc, f.item(4)), -1);
  EXPECT_EQ(count_of(doc, f.item(6)), -1);
  EXPECT_EQ(count_of(doc, f.item(8)), -1);
  EXPECT_EQ(count_of(doc, f.root), 7);  // A, B, C, F, D, G, H
  // A childless item loses its /Count.
  EXPECT_EQ(count_of(doc, f.item(5)), std::nullopt);
  EXPECT_EQ(doc.get(ObjRef{f.item(2), 0})->as_dict()->get("Count")->kind(), Object::Kind::Integer);

  // A second pass, and relinking the same children, write nothing.
  auto edited = doc.modified_objects();
  ASSERT_TRUE(recount(doc).has_value());
  ASSERT_TRUE(relink(doc, ObjRef{f.root, 0}, children(doc, ObjRef{f.root, 0})).has_value());
  EXPECT_EQ(doc.modified_objects(), edited);
}

TEST(OutlineStructure, RelinkAndShowChildren) {
  Fixture f(1);
  f.outline({{-1, "A"}, {-1, "B"}, {-1, "C"}});
  auto doc = f.open();
  ObjRef root{f.root, 0}, a{f.item(0), 0}, b{f.item(1), 0}, c{f.item(2), 0};

  // C, A under the root; B moves under A, which then shows it.
  ASSERT_TRUE(relink(doc, root, {c, a}).has_value());
  ASSERT_TRUE(relink(doc, a, {b}).has_value());
  ASSERT_TRUE(show_children(doc, a, 1).has_value());
  ASSERT_TRUE(recount(doc).has_value());
  EXPECT_EQ(nums(children(doc, root)), (std::vector<std::uint32_t>{c.num, a.num}));
  const auto ad = quarn_cos::held::dict_of(doc.get(a));
  EXPECT_EQ(ad->reference("Prev"), c);
  EXPECT_FALSE(ad->contains("Next"));
  EXPECT_EQ(doc.get(b)->as_dict()->reference("Parent"), a);
  EXPECT_EQ(count_of(doc, a.num), 1);
  EXPECT_EQ(count_of(doc, root.num), 3);

  // Emptying the root removes its links and its count; it stays referenced.
  ASSERT_TRUE(relink_and_recount(doc, root, {}).has_value());
  const auto rd = quarn_cos::held::dict_of(doc.get(root));
  EXPECT_FALSE(rd->contains("First") || rd->contains("Last") || rd->contains("Count"));
  EXPECT_EQ(outline_root(doc), root);

  // Writing into something that is not a dictionary is refused.
  auto number = doc.add(Object(std::int64_t{5}));
  EXPECT_EQ(put(doc, number, "Count", Object(std::int64_t{1})).error().message(),
            fmt::format("object {} 0 R is not a dictionary", number.num));
  // Removing an absent key writes nothing, even there.
  EXPECT_TRUE(put(doc, number, "Count", std::nullopt).has_value());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
