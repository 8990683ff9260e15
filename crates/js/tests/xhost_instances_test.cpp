/*
 * Tests adding, removing and counting repeated form rows in the host's flat node list. The helpers
 * row and form build a nested tree, XHost flattens it parent first into h.nodes, and the tests
 * then address nodes by index, so the shape the helpers build determines numbers such as 2 for the
 * table. Results are checked in the tree, through nodes::instances and the som paths, and in
 * h.effects, the ordered record of changes. Several refusals are also checked to record no effect.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_js/xfa/host.hpp"
#include "quarn_js/xfa/instances.hpp"
#include "quarn_js/xfa/nodes.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::xfa;
using model::NodeKind;
using model::XfaEffect;
using model::XfaNode;
namespace fx = model::effect;

// One instance of row: form1 > table > row[i] > (cell field, #subformSet >
// note field, item[0], item[1] repeated).
XfaNode row(std::uint64_t i, std::uint64_t min, std::optional<std::uint64_t> max) {
  const std::string som = "form1[0].table[0].row[" + std::to_string(i) + "]";
  // The limits sit on each row rather than on the table, so form hands the same pair to all of its
  // rows.
  XfaNode r{.name = "row", .som = som, .occur_max = max, .occur_min = min, .instance_index = i,
            .repeatable = true};
  r.children.push_back(XfaNode{.name = "cell", .som = som + ".cell[0]", .value = "filled",
                               .formatted = "Filled", .kind = NodeKind::Field});
  // The set adds no segment to the path: it shares the row's som, and the note inside it is
  // addressed directly under the row.
  XfaNode set{.name = "#subformSet", .som = som};
  set.children.push_back(XfaNode{.name = "note", .som = som + ".note[0]", .value = "n", .kind = NodeKind::Field});
  r.children.push_back(std::move(set));
  // Two items, so that a copied row can be seen to keep just one of them.
  for (std::uint64_t k = 0; k < 2; ++k) {
    r.children.push_back(XfaNode{.name = "item", .som = som + ".item[" + std::to_string(k) + "]",
                                 .instance_index = k, .repeatable = true});
  }
  return r;
}

XfaNode form(std::uint64_t rows, std::uint64_t min = 0, std::optional<std::uint64_t> max = std::nullopt) {
  XfaNode top{.name = "form1", .som = "form1[0]"};
  XfaNode table{.name = "table", .som = "form1[0].table[0]"};
  for (std::uint64_t i = 0; i < rows; ++i) table.children.push_back(row(i, min, max));
  // A sibling after the rows shows whether a new row is linked next to its kind or merely at the
  // end.
  table.children.push_back(XfaNode{.name = "footer", .som = "form1[0].table[0].footer[0]"});
  top.children.push_back(std::move(table));
  return top;
}

// Flattening puts the form root at 0, form1 at 1 and the table at 2. With at least one row, row[0]
// follows at 3 and its cell at 4.
constexpr std::size_t kTable = 2;

// Goes through nodes::instances, which leaves out removed rows, so the result shows the numbering
// of the surviving ones.
std::vector<std::string> row_paths(const host::XHost& h) {
  std::vector<std::string> out;
  for (const auto i : nodes::instances(h.nodes, kTable, "row")) out.push_back(h.nodes[i].som);
  return out;
}

TEST(XhostInstances, ChildSom) {
  EXPECT_EQ(instances::child_som("form1[0].table[0]", "row", 2), "form1[0].table[0].row[2]");
  // An empty parent path gives no leading dot.
  EXPECT_EQ(instances::child_som("", "row", 0), "row[0]");
  // An unnamed child, like one whose name starts with #, takes its parent's path and the index is
  // ignored.
  EXPECT_EQ(instances::child_som("a[0]", "", 3), "a[0]");
  EXPECT_EQ(instances::child_som("a[0]", "#subformSet", 3), "a[0]");
}

TEST(XhostInstances, AddCopiesTheFirstInstance) {
  host::XHost h(form(1, 0, 3), "", {});
  const auto first = h.add_instance(kTable, "row");
  ASSERT_TRUE(first);
  const auto second = h.add_instance(kTable, "row");
  ASSERT_TRUE(second);
  EXPECT_FALSE(h.add_instance(kTable, "row"));  // maximum 3 reached
  EXPECT_EQ(h.added, 2u);

  EXPECT_EQ(row_paths(h), (std::vector<std::string>{"form1[0].table[0].row[0]", "form1[0].table[0].row[1]",
                                                     "form1[0].table[0].row[2]"}));
  // Linked after the last row, before the footer.
  const auto& table = h.nodes[kTable].children;
  EXPECT_EQ(h.nodes[table.back()].name, "footer");

  const auto& copy = h.nodes[*first];
  EXPECT_EQ(copy.instance_index, 1u);
  EXPECT_EQ(copy.parent, kTable);
  // cell, #subformSet and one item: the second repeated item is not copied.
  ASSERT_EQ(copy.children.size(), 3u);
  const auto& cell = h.nodes[copy.children[0]];
  EXPECT_EQ(cell.som, "form1[0].table[0].row[1].cell[0]");
  // A copy starts blank: the source cell's "filled" and its formatted text are dropped, while its
  // kind is kept.
  EXPECT_EQ(cell.value, "");
  EXPECT_FALSE(cell.formatted);
  EXPECT_EQ(cell.kind, NodeKind::Field);
  const auto& set = h.nodes[copy.children[1]];
  EXPECT_EQ(h.nodes[set.children.at(0)].som, "form1[0].table[0].row[1].note[0]");
  EXPECT_EQ(h.nodes[copy.children[2]].som, "form1[0].table[0].row[1].item[0]");

  EXPECT_EQ(h.effects, (std::vector<XfaEffect>{fx::AddInstance{"form1[0].table[0].row[1]"},
                                               fx::AddInstance{"form1[0].table[0].row[2]"}}));
  EXPECT_EQ(h.barrier, 2u);
}

TEST(XhostInstances, AddRefusals) {
  // With no row there is nothing to copy, although the table itself exists at index 2.
  host::XHost none(form(0), "", {});
  EXPECT_FALSE(none.add_instance(kTable, "row"));
  EXPECT_FALSE(none.add_instance(999, "row"));

  host::XHost fixed(form(1), "", {});
  // Node 3 is row[0], the instance that a new row would be copied from.
  fixed.nodes[3].repeatable = false;
  EXPECT_FALSE(fixed.add_instance(kTable, "row"));

  // No maximum is set here, so the refusal comes from the count of additions in one run. It adds
  // no note.
  host::XHost many(form(1), "", {});
  for (int i = 0; i < 1'000; ++i) ASSERT_TRUE(many.add_instance(kTable, "row")) << i;
  EXPECT_FALSE(many.add_instance(kTable, "row"));  // the 1,001st of the run
  EXPECT_EQ(many.added, 1'000u);
  EXPECT_TRUE(many.notes().empty());

  host::XHost full(form(1), "", {});
  // Padding the list with default nodes up to the limit leaves no room for even one more.
  full.nodes.resize(host::kMaxNodes);
  EXPECT_FALSE(full.add_instance(kTable, "row"));
  EXPECT_TRUE(full.effects.empty());
}

TEST(XhostInstances, RemoveKeepsIndexesAndRenumbersLaterOnes) {
  host::XHost h(form(3), "", {});
  // A row takes six nodes, so the three rows stand at 3, 9 and 15.
  const auto before = nodes::instances(h.nodes, kTable, "row");
  const std::size_t nodes_before = h.nodes.size();
  EXPECT_TRUE(h.remove_instance(kTable, "row", 0));
  EXPECT_EQ(h.nodes.size(), nodes_before);
  EXPECT_TRUE(h.nodes[before[0]].removed);
  // The removed row keeps its old path, and row[1] is renumbered to the same one. From here on the
  // path alone does not tell the two apart; the removed flag does.
  EXPECT_EQ(h.nodes[before[0]].som, "form1[0].table[0].row[0]");
  EXPECT_EQ(nodes::instances(h.nodes, kTable, "row"), (std::vector<std::size_t>{before[1], before[2]}));
  EXPECT_EQ(row_paths(h), (std::vector<std::string>{"form1[0].table[0].row[0]", "form1[0].table[0].row[1]"}));
  const auto& moved = h.nodes[before[1]];
  EXPECT_EQ(moved.instance_index, 0u);
  EXPECT_EQ(h.nodes[moved.children[0]].som, "form1[0].table[0].row[0].cell[0]");
  // Renumbering reaches all levels below the row, including the note inside the set that has no
  // path segment.
  EXPECT_EQ(h.nodes[h.nodes[moved.children[1]].children[0]].som, "form1[0].table[0].row[0].note[0]");
  EXPECT_EQ(h.effects, std::vector<XfaEffect>{fx::RemoveInstance{"form1[0].table[0].row[0]"}});

  // A field of the removed row still carries the path that now names the
  // surviving row's field: changes through it must not reach that field.
  const std::size_t stale_cell = h.nodes[before[0]].children[0];
  EXPECT_FALSE(h.set_value(stale_cell, "x"));
  h.set_state(stale_cell, fx::SetPresence{h.nodes[stale_cell].som, "hidden"});
  EXPECT_EQ(h.nodes[stale_cell].presence, "visible");
  EXPECT_EQ(h.effects.size(), 1u);
}

TEST(XhostInstances, RemoveRefusals) {
  // The position counts from 0 among the rows, so with three rows the last valid one is 2.
  struct Case {
    std::uint64_t rows, min, position;
  };
  const Case cases[] = {
      {1, 0, 0},  // the only instance, minimum 0
      {1, 1, 0},
      {2, 2, 1},  // the second of two, minimum 2
      {3, 0, 3},  // past the end
      {3, 0, 5},
  };
  for (const auto& c : cases) {
    host::XHost h(form(c.rows, c.min), "", {});
    EXPECT_FALSE(h.remove_instance(kTable, "row", c.position)) << c.rows << " " << c.min << " " << c.position;
    EXPECT_EQ(nodes::instances(h.nodes, kTable, "row").size(), c.rows);
    EXPECT_TRUE(h.effects.empty());
  }
}

TEST(XhostInstances, SetInstancesAimsAtMostAThousand) {
  host::XHost h(form(1), "", {});
  // The target 5,000 is lowered to 1,000. Starting from one row that takes 999 additions, which
  // stays within the 1,000 allowed per run.
  h.set_instances(kTable, "row", 5'000);
  EXPECT_EQ(nodes::instances(h.nodes, kTable, "row").size(), 1'000u);
  EXPECT_EQ(h.effects.size(), 999u);

  h.set_instances(kTable, "row", 2);
  EXPECT_EQ(row_paths(h), (std::vector<std::string>{"form1[0].table[0].row[0]", "form1[0].table[0].row[1]"}));
  h.set_instances(kTable, "row", 0);  // the last instance stays
  EXPECT_EQ(nodes::instances(h.nodes, kTable, "row").size(), 1u);

  host::XHost kept(form(3, 2), "", {});
  // The minimum of 2 stops the shrinking: of three rows just one goes, though the target is 0.
  kept.set_instances(kTable, "row", 0);
  EXPECT_EQ(nodes::instances(kept.nodes, kTable, "row").size(), 2u);
}

TEST(XhostInstances, CloneRefusesPastLimits) {
  host::XHost h(form(1), "", {});
  const std::size_t size = h.nodes.size();
  // The last argument is the depth at which the copy starts; 65 is refused outright and nothing is
  // appended.
  EXPECT_FALSE(instances::clone_subtree(h.nodes, 3, kTable, 65));
  // A source index equal to the size is one past the end.
  EXPECT_FALSE(instances::clone_subtree(h.nodes, size, kTable, 0));
  EXPECT_EQ(h.nodes.size(), size);
  // A copy cut short by the node limit keeps what it copied.
  h.nodes.resize(host::kMaxNodes - 2);
  const auto part = instances::clone_subtree(h.nodes, 3, kTable, 0);
  ASSERT_TRUE(part);
  EXPECT_EQ(h.nodes.size(), host::kMaxNodes);
  EXPECT_EQ(h.nodes[*part].children.size(), 1u);
}

TEST(XhostNodes, DescendantsNamedStopsAtMatches) {
  XfaNode top{.name = "form1"};
  XfaNode a{.name = "a"};
  a.children.push_back(XfaNode{.name = "x"});
  XfaNode x{.name = "x"};
  x.children.push_back(XfaNode{.name = "x"});
  a.children.push_back(std::move(x));
  top.children.push_back(std::move(a));
  top.children.push_back(XfaNode{.name = "x"});
  host::XHost h(std::move(top), "", {});
  // 0 form, 1 form1, 2 a, 3 x, 4 x, 5 x (inside 4), 6 x
  EXPECT_EQ(nodes::descendants_named(h.nodes, 1, "x"), (std::vector<std::size_t>{3, 4, 6}));
  h.nodes[4].removed = true;
  // Removing node 4 hides its whole subtree: node 5 does not surface in its place.
  EXPECT_EQ(nodes::descendants_named(h.nodes, 1, "x"), (std::vector<std::size_t>{3, 6}));
  EXPECT_TRUE(nodes::descendants_named(h.nodes, 99, "x").empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
