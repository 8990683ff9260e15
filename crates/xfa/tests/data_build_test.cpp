// New data elements written as XML for wanted values, value escaping,
// element names made of field names, and the notes of fields left out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/build.hpp"
#include "quarn_xfa/data/datasets.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace build = quarn_xfa::data::build;
using quarn_xfa::data::DataPath;
using quarn_xfa::data::values::Want;

TEST(XfaDataBuild, GrowsElementsAlongThePaths) {
  std::vector<std::string> notes;
  // An index counts from 0 among siblings of one name, so Addr 1 first creates an empty Addr 0. A
  // want with an empty path has no element to go to and is dropped without a note.
  const std::vector<Want> wants = {
      {"f.Name", {{"form1", 0}, {"Name", 0}}, "Bob", false},
      {"f.Addr", {{"form1", 0}, {"Addr", 1}}, "x", false},
      {"f.Name", {{"form1", 0}, {"Name", 0}}, "Ann", false},  // the later value wins
      {"root", {}, "ignored", false},
  };
  EXPECT_EQ(build::build_children(wants, notes), "<form1><Name>Ann</Name><Addr></Addr><Addr>x</Addr></form1>");
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(build::build_children({}, notes), "");
}

TEST(XfaDataBuild, AnElementWithChildrenWritesOnlyThem) {
  std::vector<std::string> notes;
  // Once h exists below g, the value wanted for g itself is not written.
  const std::vector<Want> wants = {
      {"a", {{"form1", 0}, {"g", 0}}, "lost", false},
      {"b", {{"form1", 0}, {"g", 0}, {"h", 0}}, "kept", false},
  };
  EXPECT_EQ(build::build_children(wants, notes), "<form1><g><h>kept</h></g></form1>");
}

TEST(XfaDataBuild, EscapesValuesAndNotesCharactersLeftOut) {
  std::vector<std::string> notes;
  // The bell, U+0085 and U+FFFE are left out and noted by the field's key. A carriage return is
  // written as a character reference, because an XML reader turns a bare one into a newline.
  const std::string value = "a<b&c\"d\re\x07'f\tg\nh\xC2\x85i\xEF\xBF\xBEj";
  EXPECT_EQ(build::build_children({{"form1.F", {{"F", 0}}, value, false}}, notes),
            "<F>a&lt;b&amp;c&quot;d&#xD;e'f\tg\nhij</F>");
  EXPECT_EQ(notes, std::vector<std::string>{std::string(build::kCharsLeftOut) + ": form1.F"});
  const auto plain = build::escape("x > y, Имя");
  EXPECT_EQ(plain.text, "x &gt; y, Имя");
  EXPECT_FALSE(plain.left_out);
  EXPECT_TRUE(build::escape("bad \xFF byte").left_out);
}

TEST(XfaDataBuild, XmlNames) {
  struct Case {
    std::string name, element;
  };
  // A character that no XML name may hold becomes one underscore, as does the colon, which would
  // split off a namespace prefix. A character that may stand inside a name but not begin it, such
  // as a digit, the minus or the middle dot, is kept behind an added underscore.
  const Case cases[] = {
      {"", "_"},          {"1st", "_1st"},       {"my field", "my_field"}, {"2nd item", "_2nd_item"},
      {"Имя", "Имя"},     {"名前", "名前"},      {"a:b", "a_b"},           {"-x", "_-x"},
      {".x", "_.x"},      {"x-1.2_y", "x-1.2_y"}, {"a\xFF", "a_"},         {"a×b", "a_b"}, {"✓", "_"},
      {"_ok", "_ok"},     {"ab·c", "ab·c"},      {"·c", "_·c"},
  };
  for (const Case& c : cases) EXPECT_EQ(build::xml_name(c.name), c.element) << c.name;
}

TEST(XfaDataBuild, NonAsciiNamesReadBack) {
  std::vector<std::string> notes;
  const std::string children = build::build_children({{"k", {{"Форма", 0}, {"Имя", 0}}, "Пётр", false}}, notes);
  EXPECT_EQ(children, "<Форма><Имя>Пётр</Имя></Форма>");
  const auto tree = quarn_xfa::data::path::parse_datasets(quarn_testkit::xfa::datasets_packet(children));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->text_at({{"Форма", 0}, {"Имя", 0}}), "Пётр");
  // Two names of as many non-ASCII letters stay apart: neither value
  // takes the other's place.
  const std::string two = build::build_children(
      {{"a", {{"Имя", 0}}, "Пётр", false}, {"b", {{"Фам", 0}}, "Иванов", false}}, notes);
  EXPECT_EQ(two, "<Имя>Пётр</Имя><Фам>Иванов</Фам>");
  EXPECT_TRUE(notes.empty());
}

TEST(XfaDataBuild, NamesThatMapAlikeCountTogether) {
  build::Build root;
  build::Budget budget;
  // Siblings are counted by the mapped name. "a b" and "a_b" both map to a_b, so the path "a b"
  // with index 1 finds the element made for "a_b".
  ASSERT_NE(root.at({{"a b", 0}}, budget), nullptr);
  ASSERT_NE(root.at({{"a_b", 1}}, budget), nullptr);
  EXPECT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.at({{"a b", 1}}, budget), &root.children[1]);
}

TEST(XfaDataBuild, RefusedPaths) {
  std::vector<std::string> notes;
  const DataPath deep(65, {"n", 0});
  EXPECT_EQ(build::build_children({{"deep", deep, "v", false}, {"many", {{"r", 10001}}, "v", false}}, notes), "");
  EXPECT_EQ(notes, std::vector<std::string>{std::string(build::kTooDeep) + ": deep, many"});

  build::Build root;
  build::Budget budget;
  // Index 10000 is the highest accepted and creates 10001 elements, each taking one from the
  // budget of 20000 nodes.
  ASSERT_NE(root.at({{"r", 10000}}, budget), nullptr);
  EXPECT_EQ(root.children.size(), 10001u);
  EXPECT_EQ(budget.nodes, 20000u - 10001u);

  build::Budget small{3, 100};
  build::Build partial;
  // The element a takes one of the three nodes; b with index 5 would then need six, and only two
  // are left.
  EXPECT_EQ(partial.at({{"a", 0}, {"b", 5}}, small), nullptr);
  EXPECT_EQ(partial.children.size(), 1u);  // the first step stays
  build::Budget few_bytes{100, 5};
  EXPECT_EQ(partial.at({{"abc", 1}}, few_bytes), nullptr);
  // A step refused for its bytes leaves the node count as it was.
  EXPECT_EQ(few_bytes.nodes, 100u);
}

TEST(XfaDataBuild, BudgetRunsOutAcrossWants) {
  std::vector<Want> wants;
  // Each want needs one new element, so the first 20000 use up the budget and the last, f20000, is
  // refused while the earlier ones stay.
  for (int i = 0; i < 20001; ++i) wants.push_back({"f" + std::to_string(i), {{"n" + std::to_string(i), 0}}, "", false});
  std::vector<std::string> notes;
  const std::string out = build::build_children(wants, notes);
  EXPECT_NE(out.find("<n19999></n19999>"), std::string::npos);
  EXPECT_EQ(out.find("<n20000>"), std::string::npos);
  EXPECT_EQ(notes, std::vector<std::string>{std::string(build::kTooDeep) + ": f20000"});
}

TEST(XfaDataBuild, SkippedNamesFiveFieldsThenAnEllipsis) {
  std::vector<std::string> notes;
  // Fields six and seven add nothing more once the ellipsis stands.
  for (int i = 1; i <= 7; ++i) build::skipped(notes, "M", "f" + std::to_string(i));
  EXPECT_EQ(notes, std::vector<std::string>{"M: f1, f2, f3, f4, f5, …"});

  // With twenty notes in the list no new one is added, but a note that already begins with the
  // same message still takes further fields.
  std::vector<std::string> full(20, "other");
  build::skipped(full, "M", "f");
  EXPECT_EQ(full.size(), 20u);
  full[3] = "M: a";
  build::skipped(full, "M", "b");
  EXPECT_EQ(full[3], "M: a, b");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
