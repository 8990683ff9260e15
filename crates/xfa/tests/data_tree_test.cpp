// The data tree read from datasets texts, paths into it, script operations on
// it, and SOM expressions turned into data paths.

#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/datasets.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_testkit::xfa::datasets_packet;
using quarn_xfa::data::DataNode;
using quarn_xfa::data::DataPath;
namespace path = quarn_xfa::data::path;
namespace op = quarn_xfa::data::op;

// Parses data wrapped in a full packet. The tree's root is the data element itself, so paths start
// at its children. A failed parse is recorded and an empty node returned, because a gtest ASSERT
// cannot be used in a function that returns a value.
DataNode parsed(std::string_view data) {
  auto tree = path::parse_datasets(datasets_packet(data));
  EXPECT_TRUE(tree.has_value());
  return tree.value_or(DataNode{});
}

TEST(XfaDataTree, ReadsTheDataElementWithUntrimmedLeafValues) {
  const DataNode tree = parsed("<form1><a>x</a><a>y</a><b> z </b></form1>");
  EXPECT_EQ(tree.name, "data");
  ASSERT_EQ(tree.children.size(), 1u);
  EXPECT_EQ(tree.text_at({{"form1", 0}, {"a", 1}}), "y");
  EXPECT_EQ(tree.text_at({{"form1", 0}, {"b", 0}}), " z ");
  EXPECT_EQ(tree.count({{"form1", 0}}, "a"), 2u);
  // A missing parent counts as zero children, not as an error.
  EXPECT_EQ(tree.count({{"nope", 0}}, "a"), 0u);
  // An index past the last sibling gives no value, which stays distinct from the empty string of
  // an empty node.
  EXPECT_EQ(tree.text_at({{"form1", 0}, {"a", 2}}), std::nullopt);
}

TEST(XfaDataTree, TextForms) {
  struct Case {
    std::string data;
    std::string value;  // of form1/0, f/0
  };
  // References and CDATA are joined into one value. In the third case the comment's text is kept
  // but the instruction's is not: x, note and y make xnotey. Attributes add nothing to a value.
  const Case cases[] = {
      {"<form1><f>a &amp; b&#x41;<![CDATA[<c>]]></f></form1>", "a & bA<c>"},
      {"<form1><f>Имя ✓</f></form1>", "Имя ✓"},
      {"<form1><f>x<!--note--><?pi ignored?>y</f></form1>", "xnotey"},
      {"<form1><f xmlns:p=\"urn:p\" p:attr=\"1\"></f></form1>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.data).text_at({{"form1", 0}, {"f", 0}}), c.value) << c.data;
}

TEST(XfaDataTree, AnElementWithChildrenKeepsAnEmptyValue) {
  // The loose text on both sides of the child is dropped, since a node has either children or a
  // value.
  const DataNode tree = parsed("<form1>text<a>1</a>more</form1>");
  EXPECT_EQ(tree.text_at({{"form1", 0}}), "");
  EXPECT_EQ(tree.text_at({{"form1", 0}, {"a", 0}}), "1");
}

TEST(XfaDataTree, PrefixedNamesLoseTheirNamespace) {
  // Datasets and data are recognised by local name below an xdp root, whatever their prefix or
  // namespace, and the data's own prefixes are dropped too.
  const auto tree = path::parse_datasets(
      "<xdp:xdp xmlns:xdp=\"urn:x\"><d:datasets xmlns:d=\"urn:d\"><d:data><p:form1 xmlns:p=\"urn:p\"><p:a>v</p:a>"
      "</p:form1></d:data></d:datasets></xdp:xdp>");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->text_at({{"form1", 0}, {"a", 0}}), "v");
}

TEST(XfaDataTree, TextsWithoutADataTree) {
  // All but the last case must be refused: no data element, a root that is not datasets, a cut-off
  // text, no XML at all, and a document type with an entity. The last one shows that a long text
  // alone is accepted.
  const std::string cases[] = {
      "<xfa:datasets xmlns:xfa=\"urn:d\"><other/></xfa:datasets>",
      "<root><data><a>1</a></data></root>",
      "<xfa:datasets xmlns:xfa=\"urn:d\"><xfa:data><a>",
      "not xml",
      "<!DOCTYPE d [<!ENTITY e \"x\">]><datasets><data><a>&e;</a></data></datasets>",
      "<datasets><data>" + std::string(1100, 'x') + "</data></datasets>",
  };
  // 1030 nested elements inside datasets and data exceed the parser's depth limit, although the
  // text is well-formed.
  std::string deep = "<datasets><data>";
  for (int i = 0; i < 1030; ++i) deep += "<a>";
  for (int i = 0; i < 1030; ++i) deep += "</a>";
  deep += "</data></datasets>";
  // The loop stops one short because the last case is expected to parse.
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) EXPECT_FALSE(path::parse_datasets(cases[i])) << cases[i];
  EXPECT_TRUE(path::parse_datasets(cases[std::size(cases) - 1]));
  EXPECT_FALSE(path::parse_datasets(deep));
}

TEST(XfaDataTree, NodesPastSixtyFourLevelsFoldIntoText) {
  // Of 70 nested elements only the outer 64 become nodes.
  std::string data;
  for (int i = 0; i < 70; ++i) data += "<n>";
  data += "t";
  for (int i = 0; i < 70; ++i) data += "</n>";
  const DataNode tree = parsed(data);
  DataPath to64(64, {"n", 0});
  // A path of 63 steps still has one child, the 64th level. The node at step 64 has none, and one
  // step further there is nothing to read.
  EXPECT_EQ(tree.count(DataPath(63, {"n", 0}), "n"), 1u);
  EXPECT_EQ(tree.count(to64, "n"), 0u);
  to64.push_back({"n", 0});
  EXPECT_EQ(tree.text_at(to64), std::nullopt);
}

TEST(XfaDataTree, ValueAtJoinsAListOfValues) {
  const DataNode tree = parsed(
      "<form1><pick><value> a </value><value></value><value>b</value></pick>"
      "<mixed><value>a</value><other>b</other></mixed><leaf>x</leaf></form1>");
  // Each part is trimmed and empty ones are skipped, so three value children give two lines. This
  // differs from the plain text lookup, which keeps spaces.
  EXPECT_EQ(tree.value_at({{"form1", 0}, {"pick", 0}}), "a\nb");
  // A single child with another name means this is not a list, and the result is empty instead of
  // a partial join.
  EXPECT_EQ(tree.value_at({{"form1", 0}, {"mixed", 0}}), "");
  EXPECT_EQ(tree.value_at({{"form1", 0}, {"leaf", 0}}), "x");
  EXPECT_EQ(tree.value_at({{"form1", 0}, {"gone", 0}}), std::nullopt);
}

TEST(XfaDataTree, SetValueAppendsMissingNodesAtTheEnd) {
  DataNode tree = parsed("<form1><x>1</x></form1>");
  // No item exists, so reaching index 2 creates items 0 and 1 as empty nodes first. Together with
  // x that makes four children.
  tree.apply(op::SetValue{{{"form1", 0}, {"item", 2}}, "v"});
  const DataNode& form1 = tree.children[0];
  ASSERT_EQ(form1.children.size(), 4u);
  EXPECT_EQ(form1.children[0].name, "x");
  EXPECT_EQ(form1.children[1].value, "");
  EXPECT_EQ(form1.children[3].value, "v");
  EXPECT_EQ(tree.text_at({{"form1", 0}, {"item", 2}}), "v");

  tree.apply(op::SetValue{{}, "root value"});  // the root has children
  // A node with children never takes a value, so both writes are ignored and the tree keeps its
  // structure.
  tree.apply(op::SetValue{{{"form1", 0}}, "nope"});
  EXPECT_EQ(tree.value, "");
  EXPECT_EQ(tree.text_at({{"form1", 0}}), "");
}

TEST(XfaDataTree, EnsureRefusesIndicesAboveTheCap) {
  DataNode tree;
  // Index 10000 is refused before anything is created, as the empty child list shows. 9999 is the
  // largest index allowed and fills the list up to 10000 nodes.
  EXPECT_EQ(tree.ensure({{"a", 10000}}), nullptr);
  EXPECT_TRUE(tree.children.empty());
  ASSERT_NE(tree.ensure({{"a", 9999}}), nullptr);
  EXPECT_EQ(tree.count({}, "a"), 10000u);
}

TEST(XfaDataTree, EnsureInstances) {
  DataNode tree = parsed("<f><row/><row/></f>");
  // The number is a minimum: 0 leaves both rows, 3 adds one, and 1 afterwards does not take any
  // away.
  tree.apply(op::EnsureInstances{{{"f", 0}}, "row", 0});
  EXPECT_EQ(tree.count({{"f", 0}}, "row"), 2u);
  tree.apply(op::EnsureInstances{{{"f", 0}}, "row", 3});
  EXPECT_EQ(tree.count({{"f", 0}}, "row"), 3u);
  tree.apply(op::EnsureInstances{{{"f", 0}}, "row", 1});
  EXPECT_EQ(tree.count({{"f", 0}}, "row"), 3u);
  DataNode big;
  // Too large a count is cut to the cap here, while a path index above it is refused outright.
  big.apply(op::EnsureInstances{{}, "r", 20000});
  EXPECT_EQ(big.count({}, "r"), 10000u);
}

TEST(XfaDataTree, RemoveInstanceKeepsTheOthersInOrder) {
  DataNode tree = parsed("<f><row>0</row><x/><row>1</row><row>2</row></f>");
  // The full copy lets one comparison prove that the three removals below do nothing: an empty
  // path, an index just past the last row, and a parent that does not exist.
  const DataNode before = tree;
  tree.apply(op::RemoveInstance{{}});
  tree.apply(op::RemoveInstance{{{"f", 0}, {"row", 3}}});
  tree.apply(op::RemoveInstance{{{"g", 0}, {"row", 0}}});
  EXPECT_EQ(tree, before);
  // Index 1 counts among rows only, so the x element between them is not in the way. The row
  // holding 2 then moves up to index 1.
  tree.apply(op::RemoveInstance{{{"f", 0}, {"row", 1}}});
  EXPECT_EQ(tree.text_at({{"f", 0}, {"row", 0}}), "0");
  EXPECT_EQ(tree.text_at({{"f", 0}, {"row", 1}}), "2");
  EXPECT_EQ(tree.count({{"f", 0}}, "row"), 2u);
}

TEST(XfaDataPath, SomToPath) {
  struct Case {
    std::string som;
    DataPath path;
  };
  // Segments that start with a hash sign, empty segments and $record are skipped. Space around a
  // segment is trimmed, but a space before the bracket stays in the name. An index of 250000 is
  // cut to 100000, whereas one that is no number, is negative or does not fit 32 bits reads as 0.
  const Case cases[] = {
      {"form1[0].#subform[0].Address[1].Street[0]", {{"form1", 0}, {"Address", 1}, {"Street", 0}}},
      {"a.#subform[3]. b[2] ..c[x]", {{"a", 0}, {"b", 2}, {"c", 0}}},
      {"a[250000]", {{"a", 100000}}},
      {"a [1]", {{"a ", 1}}},
      {"$record.a[+4]]]", {{"a", 4}}},
      {"a[-1].b[*].c[+].d[99999999999]", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(path::som_to_path(c.som), c.path) << c.som;
}

TEST(XfaDataPath, BindingSkipsAreasAndUnnamedSubforms) {
  struct Case {
    std::string root_attrs;
    std::string body;
    std::string som;
    DataPath path;
  };
  // Areas and unnamed subforms have no node in the data, so their steps vanish from the path.
  // Where the template does not know a name, or the root's name differs as in the fourth case, the
  // expression's own steps are kept with their indices.
  const Case cases[] = {
      {"name=\"form1\"", "<area name=\"page1\"><field name=\"Name\"/></area>", "form1[0].page1[0].Name[0]",
       {{"form1", 0}, {"Name", 0}}},
      {"name=\"form1\"", "<subform><field name=\"Name\"/></subform>", "form1[0].#subform[0].Name[0]",
       {{"form1", 0}, {"Name", 0}}},
      {"name=\"form1\"", "<subform><subform name=\"s\"><field name=\"f\"/></subform></subform>",
       "form1[0].s[2].f[1].x[3]", {{"form1", 0}, {"s", 2}, {"f", 1}, {"x", 3}}},
      {"name=\"top\"", "<area name=\"page1\"><field name=\"Name\"/></area>", "form1[0].page1[0].Name[0]",
       {{"form1", 0}, {"page1", 0}, {"Name", 0}}},
      {"name=\"form1\"", "<field name=\"f\"/>", "form1[0].g[0]", {{"form1", 0}, {"g", 0}}},
  };
  for (const Case& c : cases) {
    const auto parsed = xfa_test::parse_root(c.body, c.root_attrs);
    EXPECT_EQ(path::data_path(parsed.form, c.som), c.path) << c.som;
  }
}

TEST(XfaDataPath, NamedAtLetsARepeatableSubformStandForLaterInstances) {
  // A maximum of -1 lets the row repeat without limit. The second form is the same row without
  // that setting.
  const auto unbounded = xfa_test::parse_root(
      "<subform><subform name=\"row\" ><occur max=\"-1\"/><field name=\"qty\"/></subform></subform>");
  const auto once = xfa_test::parse_root("<subform name=\"row\"><field name=\"qty\"/></subform>");
  const auto& kids = unbounded.form.root.children;
  // The list holds just the unnamed subform, so the row is found by looking through it. The
  // template has one row, and being repeatable it also answers for index 2.
  const auto* row = path::named_at(kids, "row", 2, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(quarn_xfa::model::common_of(*row).name, "row");
  // A subform that may occur once matches index 0 only.
  EXPECT_EQ(path::named_at(once.form.root.children, "row", 2, 0), nullptr);
  EXPECT_NE(path::named_at(once.form.root.children, "row", 0, 0), nullptr);

  // The same rule holds in the middle of an expression: row 5 leads to the field inside the single
  // template row.
  const auto* qty = path::template_field(unbounded.form, "form1[0].#subform[0].row[5].qty[0]");
  ASSERT_NE(qty, nullptr);
  EXPECT_EQ(qty->common.name, "qty");
  EXPECT_EQ(path::template_field(once.form, "form1[0].row[0]"), nullptr);  // a subform, not a field
  // The first step has to name the form's root, even if the rest of the expression would match.
  EXPECT_EQ(path::template_field(once.form, "other[0].row[0].qty[0]"), nullptr);
  EXPECT_EQ(path::template_field(once.form, "form1[0]"), nullptr);
  EXPECT_NE(path::template_field(once.form, "form1[0].row[0].qty[0]"), nullptr);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
