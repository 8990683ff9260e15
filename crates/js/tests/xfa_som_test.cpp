// SOM expressions over the host's node list, and the numeric reading of
// values, without the script engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_js/xfa/host.hpp"
#include "quarn_js/xfa/nodes.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::xfa;
using model::XfaNode;
using Ix = std::vector<std::size_t>;

XfaNode named(std::string name, std::vector<XfaNode> children = {}) {
  return XfaNode{.name = std::move(name), .children = std::move(children)};
}

// 0 form > 1 form1 > (2 a > (3 b, 4 b), 5 a > (6 b), 7 x, 8 sub > (9 deep >
// (10 c > (11 c)), 12 c, 13 a))
host::XHost tree() {
  XfaNode form1 = named("form1", {named("a", {named("b"), named("b")}), named("a", {named("b")}), named("x"),
                                  named("sub", {named("deep", {named("c", {named("c")})}), named("c"),
                                                named("a")})});
  return host::XHost(std::move(form1), "", {});
}

TEST(XfaSom, Resolve) {
  struct Case {
    std::size_t from;
    const char* expression;
    Ix want;
  };
  const Case cases[] = {
      {3, "", {3}},
      {3, "  \u00a0", {3}},
      {3, "this", {3}},
      {3, "$", {3}},
      {3, "$form", {0}},
      {3, "xfa.form", {0}},
      {3, "$record", {0}},
      {3, "xfa.datasets.data", {0}},
      {3, "xfa.record", {0}},
      {3, "$form.form1.a.b", {3}},
      {7, "xfa.form.form1.a[1].b", {6}},
      {1, "$.a", {2}},
      // Not a prefix: a plain name, searched upwards and not found.
      {3, "$formX", {}},
      {3, "xfa", {}},
      {1, "a.b[*]", {3, 4}},
      {1, "a[*].b", {3, 6}},
      {1, "a[*].b[*]", {3, 4, 6}},
      {1, "a[1]", {5}},
      {1, "a[5]", {}},
      {1, "a[-1]", {}},
      {1, "a[]", {}},
      {1, "a[x]", {}},
      {1, "a[1.0]", {}},
      {1, "a[+]", {}},
      {1, "a[ 1 ]", {5}},
      {1, "a[+1]", {5}},
      {1, "a[001]", {5}},
      {1, "a[99999999999999999999]", {}},
      {1, "a[1", {5}},
      // The first step climbs to the nearest ancestor that has the name;
      // later steps never do.
      {3, "x", {7}},
      {10, "a", {13}},
      {10, "a[*]", {13}},
      {3, "b[1]", {4}},
      {1, "sub.x", {}},
      {1, "..c", {10}},
      {1, "..c[*]", {10, 12}},
      {1, "sub..c[*]", {10, 12}},
      {3, "parent", {2}},
      {3, "parent.parent", {1}},
      {3, "parent[7]", {2}},
      {0, "parent", {}},
      {1, "a[*].parent", {1}},
      {1, "a.", {}},
      {1, "#subform", {}},
  };
  const host::XHost h = tree();
  for (const Case& c : cases) {
    EXPECT_EQ(nodes::resolve_som(h.nodes, c.from, c.expression), c.want) << c.expression << " from " << c.from;
  }
}

// Unnamed containers add no step to the expressions below them, so names are
// found through them: a field reports form1[0].u[0] and is found by it.
TEST(XfaSom, UnnamedContainersAreLookedThrough) {
  // 0 form > 1 form1 > (2 #subform > (3 u, 4 "" > (5 v)), 6 u, 7 w > (8 #subform > (9 u)))
  const host::XHost h(named("form1", {named("#subform", {named("u"), named("", {named("v")})}), named("u"),
                                      named("w", {named("#subform", {named("u")})})}),
                      "", {});
  struct Case {
    std::size_t from;
    const char* expression;
    Ix want;
  };
  const Case cases[] = {
      {0, "form1[0].u[0]", {3}}, {0, "form1.u[1]", {6}}, {1, "u[*]", {3, 6}}, {1, "v", {5}},
      {9, "v", {5}},             {1, "w.u", {9}},       {3, "w.u[*]", {9}},  {1, "w.v", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodes::resolve_som(h.nodes, c.from, c.expression), c.want) << c.expression << " from " << c.from;
  }
  // The instances of a name stay those directly under the parent.
  EXPECT_EQ(nodes::instances(h.nodes, 1, "u"), Ix{6});
}

TEST(XfaSom, StepsPastSixtyFourAreIgnored) {
  // A chain of 70 nodes named n, each the only child of the one before.
  XfaNode chain = named("n");
  for (int i = 0; i < 69; ++i) chain = named("n", {std::move(chain)});
  const host::XHost h(std::move(chain), "", {});
  std::string expression = "n";
  for (int i = 1; i < 70; ++i) expression += ".n";
  // 64 steps from the root reach the node at depth 64 (index 64); the rest
  // of the text is not read.
  EXPECT_EQ(nodes::resolve_som(h.nodes, 0, expression), Ix{64});
}

TEST(XfaSom, WideStepKeepsEveryCandidateOnceInOrder) {
  // One step over a wide form: every one of 90,000 instances, in child
  // order, and a later step that reaches the same nodes from several
  // places keeps each only once.
  std::vector<XfaNode> rows;
  for (int i = 0; i < 90'000; ++i) rows.push_back(named("r", {named("c")}));
  const host::XHost h(named("form1", std::move(rows)), "", {});
  const Ix all = nodes::resolve_som(h.nodes, 1, "r[*]");
  ASSERT_EQ(all.size(), 90'000u);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 2 + 2 * i);
  EXPECT_EQ(nodes::resolve_som(h.nodes, 1, "r[*].parent").size(), 1u);
  EXPECT_EQ(nodes::resolve_som(h.nodes, 1, "r[*].c[*]").size(), 90'000u);
}

TEST(XfaSom, RemovedInstancesAreSkipped) {
  host::XHost h = tree();
  h.nodes[2].removed = true;
  EXPECT_EQ(nodes::resolve_som(h.nodes, 1, "a[*]"), Ix{5});
  EXPECT_EQ(nodes::resolve_som(h.nodes, 1, "..b"), Ix{6});
  EXPECT_EQ(nodes::child_named(h.nodes, 1, "a"), std::optional<std::size_t>{5});
  EXPECT_EQ(nodes::child_named(h.nodes, 99, "a"), std::nullopt);
}

TEST(XfaSom, NumericValues) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"0", 0},         {"0.5", 0.5},        {"-07", -7},  {"1e3", 1000},  {" 12.50 ", 12.5},
      {"007", {}},      {"+5", {}},          {"", {}},     {"  ", {}},     {"abc", {}},
      {"1e999", {}},    {"nan", {}},         {"inf", {}},  {"1,5", {}},    {"-", {}},
      {"1e", {}},       {"00.5", {}},        {"5.", 5},    {"-0.25e1", -2.5},
  };
  for (const Case& c : cases) EXPECT_EQ(nodes::numeric_value(c.text), c.want) << c.text;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
