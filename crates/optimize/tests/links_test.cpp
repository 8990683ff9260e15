/*
 * Checks which link destinations count as valid, how links and bookmarks with dead targets are
 * cleaned, and how unused named destinations are dropped from the two places that hold them, the
 * catalog's /Dests dictionary and the name tree under /Names. The PDF objects are written by hand;
 * where they point at each other, their numbers are reserved first and the bodies set later. After
 * remove_invalid or remove_unreferenced_dests has changed the document, the tests read it back,
 * using names_tree and tree_entries for the tree.
 */
#include "quarn_optimize/links.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/holding.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize::links;
using quarn_cos::object::Array;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// An explicit destination is valid when its first element is a reference in the page set or an
// integer index below the page count, here 1: index 0 passes, 1 and -1 fail. The real 0.0 fails
// although it equals zero. A name or a string must be in the named set; an empty array, a bare
// number and null are never targets.
TEST(Links, ValidityOfDestinations) {
  PageSet pages{ObjRef{3, 0}};
  NameSet named{"Intro"};
  const std::pair<Object, bool> cases[] = {
      {Object(Array{Object(ObjRef{3, 0}), Object::name("Fit")}), true},
      {Object(Array{Object(ObjRef{12, 0}), Object::name("Fit")}), false},
      {Object(Array{Object(0), Object::name("Fit")}), true},
      {Object(Array{Object(1), Object::name("Fit")}), false},
      {Object(Array{Object(-1), Object::name("Fit")}), false},
      {Object(Array{Object(0.0), Object::name("Fit")}), false},
      {Object(Array{}), false},
      {Object::name("Intro"), true},
      {Object::string("Intro"), true},
      {Object::string("Missing"), false},
      {Object(5), false},
      {Object(), false},
  };
  for (const auto& [dest, want] : cases) {
    EXPECT_EQ(valid(dest, pages, 1, named), want) << static_cast<int>(dest.kind());
  }
}

TEST(Links, InvalidLinksAndBookmarksLoseTheirTargets) {
  PdfBuilder b;
  // No page has object number 99, so this link is dead.
  auto bad = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [99 0 R /Fit] >>");
  // An action other than GoTo has no destination in the file to check, so the link stays.
  auto uri = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x) >> >>");
  auto named_ok = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (Intro) >>");
  // Neither /Dests nor a name tree defines /Missing, so this GoTo action is dead too.
  auto goto_bad = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D /Missing >> >>");
  auto numbered = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [0 /Fit] >>");
  // Page index 7 does not exist, but this is a /Text annotation: only links are judged, so it must
  // survive.
  auto text = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Dest [7 /Fit] >>");
  auto annots = b.add("[" + r(bad) + " " + r(uri) + " " + r(named_ok) + " " + r(goto_bad) + " " +
                      r(numbered) + " " + r(text) + "]");
  auto page = b.add_page("q Q", 612, 792, "/Annots " + r(annots));
  // Outline: item A (dead page) -> item B (valid) -> back to A.
  auto outlines = b.reserve();
  // The numbers are needed before the bodies, since the items and the outline root refer to one
  // another.
  auto a = b.reserve();
  auto bb = b.reserve();
  b.set(outlines, "<< /Type /Outlines /First " + r(a) + " /Last " + r(bb) + " >>");
  // B is both the first child of A and its next sibling, and B leads back to A. The walk has to
  // end all the same and count A once.
  b.set(a, "<< /Title (A) /Parent " + r(outlines) + " /Next " + r(bb) + " /Dest [42 0 R /Fit] /First " +
               r(bb) + " >>");
  b.set(bb, "<< /Title (B) /Parent " + r(outlines) + " /Next " + r(a) + " /Dest [" + r(page) + " /Fit] >>");
  b.add_catalog_entry("/Outlines " + r(outlines) + " /Dests << /Intro [0 /Fit] >>");
  auto doc = open_document(b.build());

  std::vector<ObjRef> pages{{page, 0}};
  auto counts = remove_invalid(doc, pages);
  ASSERT_TRUE(counts) << counts.error().message();
  // Two links went, the missing page and the missing name, and one bookmark lost its target, item
  // A.
  EXPECT_EQ(*counts, (InvalidCounts{2, 1}));

  const auto page_dict = quarn_cos::held::dict_of(doc.get(page, 0));
  // The page was built with a reference in /Annots; the filtered array is now read straight from
  // the page dictionary.
  const Object* kept = page_dict->get("Annots");
  ASSERT_TRUE(kept && kept->as_array());
  std::vector<std::uint32_t> nums;
  for (const auto& e : *kept->as_array()) nums.push_back(e.as_ref()->num);
  EXPECT_EQ(nums, (std::vector<std::uint32_t>{uri, named_ok, numbered, text}));

  const auto item = quarn_cos::held::dict_of(doc.get(a, 0));
  // A bookmark is not deleted like a link. It loses its target but keeps its title and /First, so
  // the items below it stay reachable.
  EXPECT_FALSE(item->contains("Dest"));
  EXPECT_TRUE(item->contains("Title"));
  EXPECT_TRUE(item->contains("First"));
  EXPECT_TRUE(doc.get(bb, 0)->as_dict()->contains("Dest"));
}

// Only items reached through references are cleaned: an outline whose
// /First is written in place has nothing to clean, and a direct /Next ends
// its level, so the referenced dead item after it keeps its /Dest.
TEST(Links, BookmarksBehindDirectItemsAreLeftAlone) {
  for (const bool direct_first : {true, false}) {
    SCOPED_TRACE(direct_first ? "direct /First" : "direct /Next");
    PdfBuilder b;
    auto page = b.add_page("q Q");
    // Object 99 is missing, so this item would lose its /Dest and be counted if the walk ever
    // reached it.
    auto dead = b.add("<< /Title (dead) /Dest [99 0 R /Fit] >>");
    const std::string direct = "<< /Title (direct) /Next " + r(dead) + " >>";
    std::string first;
    if (direct_first) {
      first = direct;
    } else {
      // This first item is held by reference and has a valid target. The walk starts, passes it
      // unchanged and stops at the direct /Next, so the counts stay zero here too.
      first = r(b.add("<< /Title (held) /Dest [" + r(page) + " /Fit] /Next " + direct + " >>"));
    }
    auto outlines = b.add("<< /Type /Outlines /First " + first + " >>");
    b.add_catalog_entry("/Outlines " + r(outlines));
    auto doc = open_document(b.build());

    std::vector<ObjRef> pages{{page, 0}};
    auto counts = remove_invalid(doc, pages);
    ASSERT_TRUE(counts) << counts.error().message();
    EXPECT_EQ(*counts, (InvalidCounts{0, 0}));
    const auto item = quarn_cos::held::dict_of(doc.get(dead, 0));
    EXPECT_TRUE(item->contains("Dest"));
  }
}

TEST(Links, UnreferencedNamedDestinationsGo) {
  PdfBuilder b;
  auto page = b.add_page("q Q");
  // The link is in no page's /Annots, yet its /X must count as used: references are found without
  // going through the pages.
  auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest /X >>");
  (void)link;
  auto leaf = b.reserve();
  auto tree = b.reserve();
  // The kid refers back to the root: read once, the walk ends.
  b.set(leaf, "<< /Names [(C) [0 /Fit] (B) [0 /Fit] (A) [0 /Fit] (Z)] /Kids [" + r(tree) + "] >>");
  b.set(tree, "<< /Kids [" + r(leaf) + "] >>");
  auto names = b.add("<< /Dests " + r(tree) + " >>");
  // Three kinds of use keep a name: the link's /Dest /X, the open action's (C), and a /Dest (A)
  // inside a dictionary under a key with no standard meaning. (B) and /Y are named nowhere.
  b.add_catalog_entry("/Names " + r(names) +
                      " /Dests << /X [0 /Fit] /Y [0 /Fit] >> /OpenAction << /S /GoTo /D (C) >>" +
                      " /Extra << /Dest (A) >>");
  (void)page;
  auto doc = open_document(b.build());

  auto removed = remove_unreferenced_dests(doc);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 2u);  // (B) from the tree, /Y from /Dests

  auto root = names_tree(doc);
  ASSERT_TRUE(root && root->as_ref());
  auto entries = tree_entries(doc, *root);
  // The leaf listed C before A, and the rebuilt tree has them sorted. The lone (Z) has no value,
  // so it is no pair: it is neither kept nor counted as removed.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "A");
  EXPECT_EQ(entries[1].first, "C");
  const auto catalog = quarn_cos::held::dict_of(doc.get(*doc.root()));
  const auto* dests = catalog->get("Dests")->as_dict();
  ASSERT_TRUE(dests);
  EXPECT_TRUE(dests->contains("X"));
  EXPECT_FALSE(dests->contains("Y"));
}

// The rebuilt tree keeps equal keys in the order a breadth-first walk of
// /Kids meets them: every node of a level before those of the next, whatever
// subtree they lie in. Each value is a number telling the pairs apart; the
// unused (U) makes the tree be rebuilt.
TEST(Links, RebuiltTreeKeepsEqualKeysInBreadthFirstOrder) {
  // One tree node: names is the text inside its /Names array, empty for a node that has only kids.
  struct Node {
    std::string names;
    std::vector<int> kids;  // indices into the row's nodes
  };
  // In the second row the walk visits nodes 0, 1, 2, 3 and meets value 2 before 1; going depth
  // first it would visit 0, 1, 3, 2 and give 1, 2. In the third row depth first would give 1, 2,
  // 3, 4 instead of 1, 2, 4, 3.
  const struct {
    const char* what;
    std::vector<Node> nodes;  // nodes[0] is the root
    std::vector<std::int64_t> order;
  } rows[] = {
      {"siblings in their order", {{"", {1, 2}}, {"(K) 1 (U) 0", {}}, {"(K) 2", {}}}, {1, 2}},
      {"a deeper pair after a shallower one of a later subtree",
       {{"", {1, 2}}, {"", {3}}, {"(K) 2", {}}, {"(K) 1 (U) 0", {}}},
       {2, 1}},
      {"the root's pairs, then level one, then level two",
       {{"(K) 1", {1, 2}}, {"(K) 2", {3}}, {"(K) 4 (U) 0", {}}, {"(K) 3", {}}},
       {1, 2, 4, 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    PdfBuilder b;
    b.add_page("q Q");
    std::vector<std::uint32_t> nums;
    // All numbers are reserved first, because a node names kids that come later in the list.
    for (std::size_t i = 0; i < row.nodes.size(); ++i) nums.push_back(b.reserve());
    for (std::size_t i = 0; i < row.nodes.size(); ++i) {
      std::string kids;
      for (int k : row.nodes[i].kids) kids += r(nums[k]) + " ";
      b.set(nums[i], "<< /Names [" + row.nodes[i].names + "] /Kids [" + kids + "] >>");
    }
    // The open action uses (K), so every pair with that key survives and (U) is the one removal.
    b.add_catalog_entry("/Names << /Dests " + r(nums[0]) + " >> /OpenAction << /S /GoTo /D (K) >>");
    auto doc = open_document(b.build());

    auto removed = remove_unreferenced_dests(doc);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, 1u);
    auto root = names_tree(doc);
    ASSERT_TRUE(root);
    std::vector<std::int64_t> order;
    for (const auto& [key, value] : tree_entries(doc, *root)) {
      EXPECT_EQ(key, "K");
      // A value that is not an integer shows up as -1, which no row expects.
      order.push_back(value.as_int().value_or(-1));
    }
    EXPECT_EQ(order, row.order);
  }
}

// With no reference at all, (A) leaves the tree and /X leaves the dictionary. The containers stay
// in place, empty: the tree root keeps an empty /Names array and the catalog an empty /Dests.
TEST(Links, NothingReferencedEmptiesBothStores) {
  PdfBuilder b;
  b.add_page("q Q");
  auto tree = b.add("<< /Names [(A) [0 /Fit]] >>");
  b.add_catalog_entry("/Names << /Dests " + r(tree) + " >> /Dests << /X [0 /Fit] >>");
  auto doc = open_document(b.build());
  auto removed = remove_unreferenced_dests(doc);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 2u);
  auto root = names_tree(doc);
  ASSERT_TRUE(root);
  const auto node = quarn_cos::held::dict_of(doc.resolve(*root));
  ASSERT_TRUE(node && node->get("Names")->as_array());
  EXPECT_TRUE(node->get("Names")->as_array()->empty());
  EXPECT_TRUE(doc.get(*doc.root())->as_dict()->get("Dests")->as_dict()->empty());
}

}  // namespace

namespace {

// A name tree whose second leaf can't be read: the link aiming at a name
// that may lie there keeps its target, and the tree is not rewritten from
// the part that was read.
TEST(Links, AnUnreadableNameTreeLosesNothing) {
  PdfBuilder b;
  auto lost = b.add("<< /Names [(Far) [0 /Fit]] >>");
  auto near = b.add("<< /Names [(Near) [0 /Fit] (Spare) [0 /Fit]] >>");
  auto tree = b.add("<< /Kids [" + r(near) + " " + r(lost) + "] >>");
  auto far_link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (Far) >>");
  auto page = b.add_page("q Q", 612, 792, "/Annots [" + r(far_link) + "]");
  b.add_catalog_entry("/Names << /Dests " + r(tree) + " >> /OpenAction << /S /GoTo /D (Near) >>");
  // The damage is done after building, so the tree still refers to the second leaf but its body
  // can't be read.
  auto doc = open_document(quarn_testkit::damage::break_objects(b.build(), {lost}));

  std::vector<ObjRef> pages{{page, 0}};
  auto counts = remove_invalid(doc, pages);
  ASSERT_TRUE(counts) << counts.error().message();
  // (Far) is not among the names that could be read, but it may be in the broken leaf, so the link
  // can't be called dead.
  EXPECT_EQ(*counts, (InvalidCounts{0, 0}));

  auto removed = remove_unreferenced_dests(doc);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 0u);  // (Spare) is unused, but the tree was not read whole
  auto root = names_tree(doc);
  ASSERT_TRUE(root && root->as_ref());
  // The catalog still points at the original root object, so no new tree took its place.
  EXPECT_EQ(root->as_ref()->num, tree);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
