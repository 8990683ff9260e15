// Bookmark trees as plain data: reading branches, checking and writing
// trees, and finding nodes whose pages a document lacks.

#include "quarn_organize/outline_io.hpp"

#include <gtest/gtest.h>

#include "outline_fixture.hpp"
#include "quarn_cos/holding.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::outline_io;
using outline_fixture::Fixture;
using outline_fixture::Item;
using quarn_organize::outline::kNoLimit;
using quarn_organize::outline::list;

// Reads one level only: children are left out, so a test checks deeper levels with a further call
// on a node's children.
std::vector<std::string> titles(const std::vector<OutlineNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.title);
  return out;
}

// Sets just the title and children; page, view, colour and styles keep their defaults until a test
// fills them in.
OutlineNode node(std::string title, std::vector<OutlineNode> children = {}) {
  OutlineNode n;
  n.title = std::move(title);
  n.children = std::move(children);
  return n;
}

// The first number in a fixture item is its parent's index in the list, not its level, so A2a with
// parent 2 hangs below A2. Paths count positions among siblings instead, which makes A2 [0, 1].
TEST(OutlineTree, ReadsTheWholeOutlineOrOneBranch) {
  Fixture f(2);
  f.outline({{-1, "A", "/Count 2 /Dest [" + f.page(1) + " /XYZ 1 2] /C [1 0 0] /F 2"},
             {0, "A1"},
             {0, "A2"},
             {2, "A2a"},
             {-1, "B"}});
  auto doc = f.open();

  // An empty path stands for the whole outline, and the result then holds the top-level items.
  auto whole = outline_tree(doc, {});
  ASSERT_TRUE(whole.has_value());
  EXPECT_FALSE(whole->truncated);
  ASSERT_EQ(titles(whole->nodes), (std::vector<std::string>{"A", "B"}));
  const auto& a = whole->nodes[0];
  EXPECT_EQ(titles(a.children), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(titles(a.children[1].children), (std::vector<std::string>{"A2a"}));
  EXPECT_EQ(a.page, 1u);
  // The destination gives XYZ two of its three values; the tree pads the last with nullopt.
  EXPECT_EQ(a.view, (View{"XYZ", {1, 2, std::nullopt}}));
  EXPECT_EQ(a.color, (Colour{1, 0, 0}));
  // /F 2 gives bold without italic, and the positive /Count makes the bookmark open.
  EXPECT_TRUE(a.bold && a.open && !a.italic);

  // A branch comes back as a single node, the bookmark at the path itself, with its children below
  // it. A2's sibling A1 and its parent A are left out.
  auto branch = outline_tree(doc, {0, 1});
  ASSERT_TRUE(branch.has_value());
  ASSERT_EQ(titles(branch->nodes), (std::vector<std::string>{"A2"}));
  EXPECT_EQ(titles(branch->nodes[0].children), (std::vector<std::string>{"A2a"}));
  EXPECT_EQ(titles(outline_tree(doc, {1})->nodes), (std::vector<std::string>{"B"}));
  EXPECT_EQ(outline_tree(doc, {5}).error().message(), "there is no bookmark at [5]");

  // Without an outline the empty path still succeeds and gives no nodes, while a path that names a
  // bookmark fails with the same message as before.
  auto empty = Document::new_empty();
  auto none = outline_tree(empty, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->nodes.empty());
  EXPECT_FALSE(none->truncated);
  EXPECT_EQ(outline_tree(empty, {5}).error().message(), "there is no bookmark at [5]");
}

// Covers both sides of the limit: 33 levels are read in full, and of 40 the deepest 7 are dropped
// with truncated set.
TEST(OutlineTree, ReadsAtMost33Levels) {
  for (int levels : {33, 40}) {
    Fixture f(1);
    std::vector<Item> chain;
    // Item i has parent i - 1, so item 0 gets -1 and lands on the top level, and the others form
    // one chain.
    for (int i = 0; i < levels; ++i) chain.push_back({i - 1, "L" + std::to_string(i)});
    f.outline(chain);
    auto doc = f.open();
    auto tree = outline_tree(doc, {});
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->truncated, levels > 33) << levels;
    int depth = 0;
    // Follows the first child down from the top-level list and counts the lists that are not
    // empty, so a single chain of 33 nodes gives 33.
    for (const auto* n = &tree->nodes; !n->empty(); n = &n->front().children) ++depth;
    EXPECT_EQ(depth, 33) << levels;
  }
}

// A missing trailing XYZ value is padded and surplus values are cut, so FitH 1 2 3 keeps 1 and Fit
// 5 keeps none. A null inside FitR or an unknown type such as FitZ drops the view as a whole.
TEST(OutlineTree, KeepsOnlyViewsOfKnownShape) {
  Fixture f(1);
  std::string p = f.page(0);
  f.outline({{-1, "xyz", "/Dest [" + p + " /XYZ 10 20]"},
             {-1, "fith", "/Dest [" + p + " /FitH 1 2 3]"},
             {-1, "fitr", "/Dest [" + p + " /FitR 1 null 3 4]"},
             {-1, "fitz", "/Dest [" + p + " /FitZ 1]"},
             {-1, "fit", "/Dest [" + p + " /Fit 5]"}});
  auto doc = f.open();
  auto tree = outline_tree(doc, {});
  ASSERT_TRUE(tree.has_value());
  ASSERT_EQ(tree->nodes.size(), 5u);
  EXPECT_EQ(tree->nodes[0].view, (View{"XYZ", {10, 20, std::nullopt}}));
  EXPECT_EQ(tree->nodes[1].view, (View{"FitH", {1}}));
  EXPECT_EQ(tree->nodes[2].view, std::nullopt);
  EXPECT_EQ(tree->nodes[3].view, std::nullopt);
  EXPECT_EQ(tree->nodes[4].view, (View{"Fit", {}}));
  // Losing the view does not lose the page: the two bookmarks without a view still point at page
  // 0.
  for (const auto& n : tree->nodes) EXPECT_EQ(n.page, 0u);
}

TEST(ImportOutline, RefusesBadTreesBeforeWriting) {
  auto with_view = [](std::string name, std::vector<std::optional<double>> values) {
    OutlineNode n = node("v");
    n.view = View{std::move(name), std::move(values)};
    return n;
  };
  auto with_colour = [](Colour c) {
    OutlineNode n = node("c");
    n.color = c;
    return n;
  };
  // Builds from the bottom up, wrapping the node so far in a new parent each time. chain(3) is up,
  // up, deepest: one top node and three levels.
  auto chain = [](int levels) {
    OutlineNode n = node("deepest");
    for (int i = 1; i < levels; ++i) n = node("up", {n});
    return std::vector<OutlineNode>{n};
  };
  const double inf = std::numeric_limits<double>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Has a colour value of 2, above the limit of 1; it is used further down to see which of two
  // faults is reported.
  OutlineNode bad_first = with_colour({2, 0, 0});

  struct Case {
    std::string name;
    quarn_organize::outline::Path parent;
    std::vector<OutlineNode> nodes;
    bool replace;
    std::string message;
  };
  // The depth limit counts the parent's path as well as the new levels: 31 + 3 = 34 is refused, 30
  // + 3 = 33 is allowed. Paths in the view messages are relative to the imported nodes, so [0, 1]
  // is the second child of the first node.
  const std::vector<Case> cases{
      {"empty", {}, {}, false, "there are no bookmarks to add"},
      {"replace below a parent", {0}, {node("x")}, true,
       "replace applies to the whole outline: leave the parent out"},
      {"too deep", quarn_organize::outline::Path(31, 0), chain(3), false,
       "bookmarks may nest at most 33 levels deep"},
      // Passing every check, it fails only on the parent it cannot find.
      {"deep enough", quarn_organize::outline::Path(30, 0), chain(3), false,
       "there is no bookmark at [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0]"},
      {"colour above 1", {}, {with_colour({1.5, 0, 0})}, false,
       "a bookmark's colour must be three numbers from 0 to 1"},
      {"colour not a number", {}, {with_colour({0, nan, 0})}, false,
       "a bookmark's colour must be three numbers from 0 to 1"},
      {"short FitR below the first node", {}, {node("a", {node("b"), with_view("FitR", {1, 2, 3})})}, false,
       "the bookmark at [0, 1] has a view that is not a known destination type with its values"},
      {"FitR with a gap", {}, {with_view("FitR", {1, std::nullopt, 3, 4})}, false,
       "the bookmark at [0] has a view that is not a known destination type with its values"},
      {"unknown view", {}, {node("a"), with_view("FitZ", {})}, false,
       "the bookmark at [1] has a view that is not a known destination type with its values"},
      {"infinite value", {}, {with_view("XYZ", {inf, std::nullopt, std::nullopt})}, false,
       "the bookmark at [0] has a view that is not a known destination type with its values"},
  };
  // The documents are empty, so no parent path can be found in them. That the replace and depth
  // messages appear instead of the missing bookmark shows that those checks come before the
  // lookup.
  for (const auto& c : cases) {
    auto doc = Document::new_empty();
    auto before = doc.modified_objects();
    auto result = import_outline(doc, c.parent, 0, c.nodes, c.replace);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    // A refused import must leave the set of modified objects as it was, with no half-written tree
    // behind.
    EXPECT_EQ(doc.modified_objects(), before) << c.name;
  }

  // Too many nodes is reported over any other fault; the limit itself passes
  // the checks (and then fails on the missing parent).
  std::vector<OutlineNode> many(100000, node("n"));
  // With exactly 100000 nodes the colour fault is what gets reported, so the count itself was
  // accepted.
  many.front() = bad_first;
  auto doc = Document::new_empty();
  EXPECT_EQ(import_outline(doc, {}, 0, many, false).error().message(),
            "a bookmark's colour must be three numbers from 0 to 1");
  many.front() = node("n");
  EXPECT_EQ(import_outline(doc, {7}, 0, many, false).error().message(), "there is no bookmark at [7]");
  // Node 100001 goes over the limit while the bad colour is back in front, so both faults are
  // present and the count must win.
  many.push_back(node("n"));
  many.front() = bad_first;
  EXPECT_EQ(import_outline(doc, {}, 0, many, false).error().message(),
            "at most 100000 bookmarks can be added at once");
}

TEST(ImportOutline, InsertsAppendsAndReplaces) {
  Fixture f(5);
  f.outline({{-1, "A", "/Count -1"}, {0, "A1"}, {-1, "B"}});
  auto doc = f.open();

  OutlineNode far = node("far", {node("near")});
  far.page = 7;
  far.open = true;
  // Refers to the child stored inside far, so the settings below reach the imported tree;
  // far.children must not grow while this reference is in use.
  OutlineNode& near = far.children[0];
  near.page = 1;
  near.view = View{"FitH", {10}};
  near.color = Colour{0.1f, 0, 0};
  near.italic = true;

  // Page indices start at 0, so page 7 is missing from a document of 5 pages but is the last one
  // of 8. Only far is named, as near's page 1 exists in both.
  EXPECT_EQ(unmapped({far}, 5), (std::vector<quarn_organize::outline::Path>{{0}}));
  EXPECT_TRUE(unmapped({far}, 8).empty());

  // Position 99 is past the end and means append: after A and B the new bookmark is at [2].
  auto at = import_outline(doc, {}, 99, {far}, false);
  ASSERT_TRUE(at.has_value()) << at.error().message();
  EXPECT_EQ(*at, (quarn_organize::outline::Path{2}));
  auto listed = list(doc, 32, 0, kNoLimit).bookmarks;
  // The listing runs in pre-order as A, A1, B, far, near, which puts the imported nodes at indices
  // 3 and 4.
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[3].title, "far");
  // A page the document lacks does not stop the import: the bookmark is written without a
  // destination, and its child keeps its own.
  EXPECT_EQ(listed[3].page, std::nullopt);
  EXPECT_TRUE(listed[3].open);
  EXPECT_EQ(listed[4].path, (quarn_organize::outline::Path{2, 0}));
  EXPECT_EQ(listed[4].page, 1u);
  EXPECT_EQ(listed[4].view, (View{"FitH", {10}}));
  EXPECT_EQ(listed[4].color, (Colour{0.1f, 0, 0}));
  EXPECT_TRUE(listed[4].italic);
  const auto far_dict = quarn_cos::held::dict_of(doc.get(listed[3].object));
  // Widening 0.1f to double would give about 0.10000000149, which is not equal to 0.1 and would
  // fail here.
  EXPECT_FALSE(far_dict->contains("Dest"));
  // /C holds the short decimal form of the single-precision colour.
  EXPECT_EQ(doc.get(listed[4].object)->as_dict()->get("C")->as_array()->at(0).as_f64(), 0.1);

  // Under a closed bookmark: it opens to show the new child.
  auto under = import_outline(doc, {0}, 0, {node("first")}, false);
  ASSERT_TRUE(under.has_value());
  // Position 0 puts the new child in front of A1, and the returned path is the parent's path with
  // that position added.
  EXPECT_EQ(*under, (quarn_organize::outline::Path{0, 0}));
  auto top = list(doc, 0, 0, kNoLimit).bookmarks;
  EXPECT_TRUE(top[0].open);
  auto a = outline_tree(doc, {0});
  EXPECT_EQ(titles(a->nodes[0].children), (std::vector<std::string>{"first", "A1"}));

  // Replace leaves only the new tree.
  auto replaced = import_outline(doc, {}, 5, {node("only")}, true);
  ASSERT_TRUE(replaced.has_value());
  // The requested position 5 has no effect on a replaced outline: the first new bookmark is at
  // [0].
  EXPECT_EQ(*replaced, (quarn_organize::outline::Path{0}));
  EXPECT_EQ(titles(outline_tree(doc, {})->nodes), (std::vector<std::string>{"only"}));

  // A document without an outline gets a root.
  auto fresh = Document::new_empty();
  EXPECT_EQ(import_outline(fresh, {}, 0, {node("x")}, false), (quarn_organize::outline::Path{0}));
  EXPECT_EQ(titles(outline_tree(fresh, {})->nodes), (std::vector<std::string>{"x"}));
}

// Covers an open and a closed parent, a colour, both styles and five destination types, one with a
// null value. A field lost in reading alone would be missing on both sides and pass here, so the
// tests above check the values themselves.
TEST(ImportOutline, TreeReadBackWritesBackUnchanged) {
  Fixture f(3);
  f.outline({{-1, "Book one", "/Count 2 /Dest [" + f.page(0) + " /Fit]"},
             {0, "Chapter", "/Dest [" + f.page(1) + " /XYZ 0 700 null] /C [0 0.5 1] /F 3"},
             {0, "Closed", "/Count -1 /Dest [" + f.page(2) + " /FitR 1 2 3 4]"},
             {2, "Inside", "/Dest [" + f.page(2) + " /FitBV 3]"},
             {-1, "Book two", "/Dest [" + f.page(1) + " /FitB]"}});
  auto source = f.open();
  auto tree = outline_tree(source, {});
  ASSERT_TRUE(tree.has_value());

  // Nodes hold page indices, not object numbers, so they carry over to another document. This one
  // also has three pages, which gives indices 0 to 2 a target, and its old bookmark must be gone
  // afterwards.
  Fixture g(3);
  g.outline({{-1, "old"}});
  auto target = g.open();
  ASSERT_TRUE(import_outline(target, {}, 0, tree->nodes, true).has_value());
  auto again = outline_tree(target, {});
  ASSERT_TRUE(again.has_value());
  // Compares the nodes with their children, so a difference at a lower level fails too.
  EXPECT_EQ(again->nodes, tree->nodes);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
