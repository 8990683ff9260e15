/*
 * Checks reading a number tree, both as a whole list and pair by pair under a budget. Small
 * documents are built from object text, with object 2 as the root of the tree, and some objects
 * can be made unreadable. A table then compares either the keys read or the kind of fault. The
 * last test calls the walk itself, to see exactly what uses up its budget.
 */
#include "quarn_model/number_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
namespace number_tree = quarn_model::number_tree;
using Fault = number_tree::Fault;

namespace {

// Hand-written objects numbered from 1 (object 1 the catalog), those in
// `damaged` listed but unreadable.
Document objects(const std::vector<std::string>& bodies, std::initializer_list<std::uint32_t> damaged = {}) {
  // Objects are numbered in the order they are added, so a reference such as `3 0 R` in a test
  // means the third body.
  PdfBuilder b;
  for (const auto& body : bodies) b.add(body);
  b.set_root(1);
  return quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), damaged));
}

// Wraps one leaf in `levels` parents, all written inline, so the leaf lies `levels` steps below
// the root and no reference is involved.
std::string nested(int levels) {
  std::string tree = "<< /Nums [0 (x)] >>";
  for (int i = 0; i < levels; ++i) tree = "<< /Kids [" + tree + "] >>";
  return tree;
}

}  // namespace

// Keys in document order; what can't be read, or reads as a loop, ends the
// whole walk with a fault rather than a shorter list.
TEST(NumberTree, EntriesOrFaults) {
  // The kids are empty and inline, so neither depth, repetition nor pairs can end this walk; the
  // number of kids has to.
  std::string wide = "<< /Kids [";
  for (int i = 0; i < 250'000; ++i) wide += "<< >> ";
  wide += "] >>";
  struct Case {
    const char* what;
    std::vector<std::string> bodies;  // object 2 is the root
    std::vector<std::int64_t> keys;   // when read
    std::optional<Fault::Kind> fault;
    std::initializer_list<std::uint32_t> damaged = {};
  };
  // In the first row object 3 gives only 7: `/x` is no integer key, and the trailing 9 has no
  // value. Object 4 leads through 5 to the array in 6, which gives 12.
  const Case cases[] = {
      {"pairs then kids, in order",
       {"<< /Type /Catalog >>", "<< /Nums [0 (a) 4 (b)] /Kids [3 0 R 4 0 R] >>",
        "<< /Nums [7 (c) /x (d) 9] >>", "<< /Kids [5 0 R] >>", "<< /Nums 6 0 R >>", "[12 (e)]"},
       {0, 4, 7, 12},
       std::nullopt},
      {"a kid that is no dictionary reads as nothing",
       {"<< /Type /Catalog >>", "<< /Nums [1 (a)] /Kids [(oops) 3 0 R] >>", "<< /Nums [2 (b)] >>"},
       {1, 2},
       std::nullopt},
      {"32 levels are read", {"<< /Type /Catalog >>", nested(32)}, {0}, std::nullopt},
      {"33 are too deep", {"<< /Type /Catalog >>", nested(33)}, {}, Fault::Kind::TooDeep},
      {"a cycle",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R] >>", "<< /Kids [2 0 R] >>"},
       {},
       Fault::Kind::Repeated},
      {"one node under two parents",
       {"<< /Type /Catalog >>", "<< /Kids [3 0 R 3 0 R] >>", "<< /Nums [0 (a)] >>"},
       {},
       Fault::Kind::Repeated},
      {"too many kids", {"<< /Type /Catalog >>", wide}, {}, Fault::Kind::TooManyEntries},
      {"an unreadable kid",
       {"<< /Type /Catalog >>", "<< /Nums [0 (a)] /Kids [3 0 R] >>", "<< /Nums [1 (b)] >>"},
       {},
       Fault::Kind::Unreadable,
       {3}},
      {"unreadable pairs",
       {"<< /Type /Catalog >>", "<< /Nums 3 0 R >>", "[0 (a)]"},
       {},
       Fault::Kind::Unreadable,
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = objects(c.bodies, c.damaged);
    auto read = number_tree::entries(doc, Object(ObjRef{2, 0}));
    // A faulty row has no list to compare, so its `keys` stay empty and are not looked at.
    if (c.fault) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind, *c.fault);
      EXPECT_FALSE(read.error().message().empty());
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().message();
    std::vector<std::int64_t> keys;
    for (const auto& [key, value] : *read) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

// The budget is shared across a walk: one a node, one a kid, one a pair,
// a lone trailing key counting as a pair.
TEST(NumberTree, BudgetChargesNodesKidsAndPairs) {
  // The cost is 4: one for the node, two for the pairs 0 and 1, and one for the lone 2.
  auto doc = objects({"<< /Type /Catalog >>", "<< /Nums [0 (a) 1 (b) 2] >>"});
  quarn_model::DocumentSource source(doc);
  auto count = [](const Object&, const Object&) { return true; };
  // The walk takes its charges from this object, so the second run needs a fresh one.
  number_tree::Walk enough;
  enough.budget = 4;
  ASSERT_TRUE(number_tree::walk(source, Object(ObjRef{2, 0}), 0, enough, count));
  // Using the budget up exactly is still a success; only a charge that finds nothing left is
  // refused.
  EXPECT_EQ(enough.budget, 0u);
  number_tree::Walk short_by_one;
  // Three pays for the node and both full pairs, so the lone key is what goes over.
  short_by_one.budget = 3;
  auto refused = number_tree::walk(source, Object(ObjRef{2, 0}), 0, short_by_one, count);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the number tree has too many entries");
}

}  // namespace QUARN_TEST_FILE
