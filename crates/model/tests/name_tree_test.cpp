#include "quarn_model/name_tree.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_model::name_tree::Gap;
using quarn_testkit::PdfBuilder;
namespace name_tree = quarn_model::name_tree;

namespace {

// A file of hand-written objects numbered from 1 (object 1 the catalog),
// the objects in `damaged` listed but unreadable.
Document objects(std::initializer_list<std::string> bodies, std::initializer_list<std::uint32_t> damaged = {}) {
  PdfBuilder b;
  for (const auto& body : bodies) b.add(body);
  b.set_root(1);
  return quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), damaged));
}

std::vector<std::string> keys(const name_tree::Entries& read) {
  std::vector<std::string> out;
  for (const auto& [key, value] : read.entries) out.push_back(key);
  return out;
}

std::vector<std::string> messages(const std::vector<Gap>& gaps) {
  std::vector<std::string> out;
  for (const auto& gap : gaps) out.push_back(gap.message());
  return out;
}

}  // namespace

// Pairs come in document order, each node once however often it is listed,
// and only string keys count.
TEST(NameTree, EntriesInDocumentOrderOnceEach) {
  auto doc = objects({
      "<< /Type /Catalog >>",
      "<< /Names [(root) 1] /Kids [3 0 R 4 0 R 2 0 R 3 0 R] >>",
      "<< /Names [(a) 1 /b 2 (c) 3 (odd)] /Kids [2 0 R] >>",
      "<< /Kids [5 0 R] /Names [(d) 4] >>",
      "<< /Names 6 0 R >>",
      "[(e) 5]",
  });
  auto read = name_tree::entries(doc, Object(ObjRef{2, 0}));
  EXPECT_EQ(keys(read), (std::vector<std::string>{"root", "a", "c", "d", "e"}));
  EXPECT_TRUE(read.complete());
}

// The walk's two orders over one tree: document order goes down each kid's
// subtree in turn, breadth first takes every node of a level before the next
// level; both enter each node once and keep to the depth limit.
TEST(NameTree, DocumentAndBreadthFirstOrders) {
  auto doc = objects({
      "<< /Type /Catalog >>",
      "<< /Names [(root) 0] /Kids [3 0 R 4 0 R 3 0 R] >>",
      "<< /Kids [5 0 R] /Names [(left) 1] >>",
      "<< /Names [(right) 2] /Kids [2 0 R] >>",
      "<< /Names [(deep) 3] >>",
  });
  name_tree::Limits shallow;
  shallow.max_depth = 1;
  const struct {
    const char* what;
    name_tree::Order order;
    name_tree::Limits limits;
    std::vector<std::string> keys;
    bool complete;
  } rows[] = {
      {"document order", name_tree::Order::Document, {}, {"root", "left", "deep", "right"}, true},
      {"breadth first", name_tree::Order::BreadthFirst, {}, {"root", "left", "right", "deep"}, true},
      {"breadth first, one level", name_tree::Order::BreadthFirst, shallow, {"root", "left", "right"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto read = name_tree::entries(doc, Object(ObjRef{2, 0}), row.limits, row.order);
    EXPECT_EQ(keys(read), row.keys);
    EXPECT_EQ(read.complete(), row.complete);
  }
}

// What can't be read is named beside what was read; a lookup that misses
// says where the key may lie, and one that hits is not troubled by it.
TEST(NameTree, UnreadableNodesAndLimitsAreGaps) {
  auto doc = objects(
      {
          "<< /Type /Catalog /Names << /Dests 2 0 R >> /Dests << /old [0 /Fit] /a [9 /Fit] >> >>",
          "<< /Kids [3 0 R 4 0 R 5 0 R] >>",
          "<< /Names [(a) [1 /Fit]] >>",
          "<< /Names [(lost) [2 /Fit]] >>",
          "<< /Names 6 0 R >>",
          "[(b) [3 /Fit]]",
      },
      {4, 6});
  auto read = name_tree::entries(doc, Object(ObjRef{2, 0}));
  EXPECT_EQ(keys(read), (std::vector<std::string>{"a"}));
  EXPECT_EQ(messages(read.gaps),
            (std::vector<std::string>{"part of a name tree could not be read (object 4 0: object 4 is missing)",
                                      "part of a name tree could not be read (object 6 0: object 6 is missing)"}));

  auto hit = name_tree::named_destination(doc, "a");
  ASSERT_TRUE(hit.value);
  EXPECT_EQ(*hit.value->as_array()->front().as_int(), 1);  // the tree before /Dests
  EXPECT_TRUE(hit.gaps.empty());
  auto old = name_tree::named_destination(doc, "old");
  ASSERT_TRUE(old.value);
  EXPECT_EQ(old.gaps.size(), 2u);
  auto miss = name_tree::named_destination(doc, "lost");
  EXPECT_FALSE(miss.value);
  EXPECT_EQ(miss.gaps.size(), 2u);

  // A chain of three nodes under a depth limit of 1 and a node limit of 2.
  auto chain = objects({"<< /Type /Catalog >>", "<< /Names [(k0) 0] /Kids [3 0 R] >>",
                        "<< /Names [(k1) 1] /Kids [4 0 R] >>", "<< /Names [(k2) 2] >>"});
  auto shallow = name_tree::entries(chain, Object(ObjRef{2, 0}), {.max_depth = 1});
  EXPECT_EQ(keys(shallow), (std::vector<std::string>{"k0", "k1"}));
  ASSERT_EQ(shallow.gaps.size(), 1u);
  EXPECT_EQ(shallow.gaps[0].kind, Gap::Kind::TooDeep);
  EXPECT_EQ(shallow.gaps[0].object, (ObjRef{4, 0}));
  auto few = name_tree::entries(chain, Object(ObjRef{2, 0}), {.max_nodes = 2});
  EXPECT_EQ(keys(few), (std::vector<std::string>{"k0", "k1"}));
  ASSERT_EQ(few.gaps.size(), 1u);
  EXPECT_EQ(few.gaps[0].kind, Gap::Kind::TooManyNodes);
  EXPECT_FALSE(name_tree::find(chain, Object(ObjRef{2, 0}), "k2", {.max_depth = 1}).gaps.empty());
  EXPECT_TRUE(name_tree::find(chain, Object(ObjRef{2, 0}), "k2").value);
}

// A lookup goes down by the kids' /Limits; where they are wrong or missing,
// or the key lies outside the ranges they claim, the whole tree is read
// and the name is still found, with what was unreadable named on a miss.
TEST(NameTree, FindByLimitsAndPastDamagedLimits) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> bodies;
  };
  // Object 2 is the root; 3 and 4 its kids; (b) sits in kid 4 in every case.
  const Case cases[] = {
      {"sound /Limits",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [(a) (a)] /Names [(a) 1] >>",
        "<< /Limits [(b) (c)] /Names [(b) 2 (c) 3] >>"}},
      {"a range that leads past the key",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [(a) (c)] /Names [(a) 1] >>",
        "<< /Limits [(d) (e)] /Names [(b) 2 (c) 3] >>"}},
      {"no /Limits",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Names [(a) 1] >>", "<< /Names [(b) 2 (c) 3] >>"}},
      {"bounds that are not strings",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [1 2] /Names [(a) 1] >>",
        "<< /Limits [/b /c] /Names [(b) 2 (c) 3] >>"}},
      {"pairs out of order",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [(a) (a)] /Names [(a) 1] >>",
        "<< /Limits [(b) (c)] /Names [(c) 3 (b) 2] >>"}},
      {"kids that loop",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [(a) (z)] /Kids [3 0 R] >>",
        "<< /Limits [(b) (c)] /Names [(b) 2 (c) 3] >>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PdfBuilder b;
    for (const auto& body : c.bodies) b.add(body);
    b.set_root(1);
    auto doc = quarn_testkit::open_document(b.build());
    auto found = name_tree::find(doc, Object(ObjRef{2, 0}), "b");
    ASSERT_TRUE(found.value);
    EXPECT_EQ(found.value->as_int(), 2);
    EXPECT_TRUE(found.gaps.empty());
    EXPECT_FALSE(name_tree::find(doc, Object(ObjRef{2, 0}), "bb").value);
  }

  // A range that claims the key over an unreadable kid: the miss says where
  // the key may lie; the key beside it is still found.
  auto doc = objects({"<< /Type /Catalog >>", "<< /Kids [3 0 R 4 0 R] >>", "<< /Limits [(a) (c)] /Names 5 0 R >>",
                      "<< /Limits [(d) (e)] /Names [(b) 2 (d) 4] >>", "[(a) 1]"},
                     {5});
  auto lost = name_tree::find(doc, Object(ObjRef{2, 0}), "a");
  EXPECT_FALSE(lost.value);
  EXPECT_EQ(lost.gaps.size(), 1u);
  auto beside = name_tree::find(doc, Object(ObjRef{2, 0}), "b");
  ASSERT_TRUE(beside.value);
  EXPECT_EQ(beside.value->as_int(), 2);
}

namespace {

// One node of a hand-made tree, as it will be written.
struct TreeNode {
  std::string limits;  // the /Limits array's text, none when empty
  std::string names;   // the /Names array's text, none when empty
  std::vector<std::uint32_t> kids;
};

constexpr int kFan = 8, kPerLeaf = 4, kKeys = kFan * kFan * kPerLeaf;
std::string key_of(int i) {
  return fmt::format("k{:03}", i);
}
// Where a node of the three-level tree is listed: the root first, then each
// middle node followed by its leaves; object numbers are these plus 2 (the
// catalog is object 1).
std::size_t middle_at(int m) {
  return 1 + static_cast<std::size_t>(m) * (kFan + 1);
}
std::size_t leaf_at(int m, int l) {
  return middle_at(m) + 1 + static_cast<std::size_t>(l);
}
std::uint32_t object_of(std::size_t at) {
  return static_cast<std::uint32_t>(at + 2);
}

// A root over 8 middle nodes over 8 leaves of 4 pairs each, "k000" to
// "k255" in order, the value of each pair its number; every node below the
// root carries its /Limits.
std::vector<TreeNode> three_levels() {
  std::vector<TreeNode> nodes(1 + kFan * (kFan + 1));
  for (int m = 0; m < kFan; ++m) {
    nodes[0].kids.push_back(object_of(middle_at(m)));
    const int first = m * kFan * kPerLeaf;
    nodes[middle_at(m)].limits =
        fmt::format("[({}) ({})]", key_of(first), key_of(first + kFan * kPerLeaf - 1));
    for (int l = 0; l < kFan; ++l) {
      nodes[middle_at(m)].kids.push_back(object_of(leaf_at(m, l)));
      const int lo = first + l * kPerLeaf;
      TreeNode& leaf = nodes[leaf_at(m, l)];
      leaf.limits = fmt::format("[({}) ({})]", key_of(lo), key_of(lo + kPerLeaf - 1));
      for (int k = lo; k < lo + kPerLeaf; ++k) leaf.names += fmt::format("({}) {} ", key_of(k), k);
      leaf.names = "[" + leaf.names + "]";
    }
  }
  return nodes;
}

Document written(const std::vector<TreeNode>& nodes) {
  PdfBuilder b;
  b.add("<< /Type /Catalog >>");
  for (const auto& n : nodes) {
    std::string body = "<<";
    if (!n.limits.empty()) body += " /Limits " + n.limits;
    if (!n.names.empty()) body += " /Names " + n.names;
    if (!n.kids.empty()) {
      body += " /Kids [";
      for (auto kid : n.kids) body += fmt::format("{} 0 R ", kid);
      body += "]";
    }
    b.add(body + " >>");
  }
  b.set_root(1);
  return quarn_testkit::open_document(b.build());
}

}  // namespace

// Every key of a deeper tree is found, and no absent one, however its
// /Limits are damaged: missing, wrong, malformed, or a kid leading back up.
TEST(NameTree, FindInAThreeLevelTree) {
  struct Case {
    const char* what;
    std::function<void(std::vector<TreeNode>&)> damage;
  };
  const Case cases[] = {
      {"sound", [](auto&) {}},
      {"a middle node without /Limits", [](auto& n) { n[middle_at(3)].limits.clear(); }},
      {"a leaf without /Limits", [](auto& n) { n[leaf_at(6, 2)].limits.clear(); }},
      {"a leaf claiming its neighbour's range",
       [](auto& n) { n[leaf_at(2, 5)].limits = n[leaf_at(2, 6)].limits; }},
      {"a middle node whose range is too narrow",
       [](auto& n) { n[middle_at(4)].limits = "[(k128) (k130)]"; }},
      {"a range running backwards", [](auto& n) { n[middle_at(5)].limits = "[(k191) (k160)]"; }},
      {"one bound, and bounds that are numbers",
       [](auto& n) {
         n[middle_at(1)].limits = "[(k032)]";
         n[leaf_at(5, 0)].limits = "[1 2]";
       }},
      {"a leaf whose kid is the root, and a leaf whose kid is itself",
       [](auto& n) {
         n[leaf_at(7, 7)].kids = {object_of(0)};
         n[leaf_at(0, 0)].kids = {object_of(leaf_at(0, 0))};
       }},
  };
  const std::string absent[] = {"", "j", "k", "k2521", "k256", "k0001", "l"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto nodes = three_levels();
    c.damage(nodes);
    auto doc = written(nodes);
    const Object root(ObjRef{2, 0});
    for (int i = 0; i < kKeys; ++i) {
      auto found = name_tree::find(doc, root, key_of(i));
      ASSERT_TRUE(found.value) << key_of(i);
      EXPECT_EQ(found.value->as_int(), i);
    }
    for (const auto& key : absent) {
      auto found = name_tree::find(doc, root, key);
      EXPECT_FALSE(found.value) << key;
      EXPECT_TRUE(found.gaps.empty()) << key;
    }
  }

  // The lookup goes down by the ranges: a node budget far below the tree's
  // 73 nodes (a walk in order would reach only the first 84 keys) is enough
  // for any key of a sound tree.
  auto sound = written(three_levels());
  for (int i : {0, 131, 200, kKeys - 1})
    EXPECT_TRUE(name_tree::find(sound, Object(ObjRef{2, 0}), key_of(i), {.max_nodes = 24}).value) << i;
  // Where the ranges fail, the walk that stands in keeps the same budget,
  // and says it stopped rather than that the key is absent.
  auto damaged = three_levels();
  damaged[middle_at(6)].limits.clear();
  auto doc = written(damaged);
  auto stopped = name_tree::find(doc, Object(ObjRef{2, 0}), key_of(200), {.max_nodes = 24});
  EXPECT_FALSE(stopped.value);
  ASSERT_EQ(stopped.gaps.size(), 1u);
  EXPECT_EQ(stopped.gaps[0].kind, Gap::Kind::TooManyNodes);
}

}  // namespace QUARN_TEST_FILE
