// The Tags view's rules apart from the window: which property edits a
// draft makes (and when they are one batch), and which rows a search or a
// collapsed tag leaves listed.

#include <gtest/gtest.h>

#include "quarn_desktop/tools/tags_ui.hpp"

namespace QUARN_TEST_FILE {

namespace tu = quarn_desktop::tools::tags_ui;
namespace edit = quarn_engine::edit;
using quarn_a11y::tags::TagInfo;
using quarn_cos::object::ObjRef;

namespace {

TagInfo tag(std::uint32_t num, std::uint64_t depth, std::optional<std::uint32_t> parent, std::string type,
            std::optional<std::string> title = std::nullopt) {
  TagInfo t;
  t.reference = ObjRef{num, 0};
  t.depth = depth;
  if (parent) t.parent = ObjRef{*parent, 0};
  t.tag_type = std::move(type);
  t.title = std::move(title);
  return t;
}

// (property, value) of each property edit, in order.
std::vector<std::pair<int, std::optional<std::string>>> changes(const std::optional<edit::Edit>& e) {
  std::vector<std::pair<int, std::optional<std::string>>> out;
  if (!e) return out;
  auto one = [&](const edit::Edit& x) {
    const auto& set = std::get<edit::SetTagProperty>(x.value);
    EXPECT_EQ(set.element, (ObjRef{7, 0}));
    out.emplace_back(set.property, set.value);
  };
  if (const auto* batch = std::get_if<edit::Batch>(&e->value)) {
    EXPECT_EQ(batch->label, "Change tag properties");
    EXPECT_GE(batch->edits.size(), 2u);
    for (const auto& x : batch->edits) one(x);
  } else {
    one(*e);
  }
  return out;
}

}  // namespace

TEST(TagsDraft, EditsOnlyWhatDiffersAndBatchesSeveral) {
  TagInfo t = tag(7, 0, std::nullopt, "P", "Intro");
  t.alternate_text = "Old";
  using Changes = std::vector<std::pair<int, std::optional<std::string>>>;
  struct Case {
    const char* name;
    std::array<std::string, 5> texts;
    Changes expected;
  };
  const Case cases[] = {
      {"unchanged", {"P", "Intro", "", "Old", ""}, {}},
      {"a title", {"P", "Outro", "", "Old", ""}, {{1, "Outro"}}},
      {"alternate text cleared", {"P", "Intro", "", "", ""}, {{3, std::nullopt}}},
      {"absent actual text left empty", {"P", "Intro", "", "Old", ""}, {}},
      {"type and language", {"H1", "Intro", "", "Old", "en"}, {{0, "H1"}, {4, "en"}}},
      {"title removed, actual text set", {"P", "", "x", "Old", ""}, {{1, std::nullopt}, {2, "x"}}},
  };
  for (const Case& c : cases) {
    tu::Draft d{c.texts};
    EXPECT_EQ(changes(d.edit(t)), c.expected) << c.name;
  }
  EXPECT_EQ(tu::Draft::from_tag(t).texts, (std::array<std::string, 5>{"P", "Intro", "", "Old", ""}));
}

TEST(TagsRows, CollapsingHidesDescendantsAndSearchKeepsAncestorsOnly) {
  // 1 Document > 2 Sect > (3 H1 "Deep title", 4 P), then 5 Sect > 6 P.
  const std::vector<TagInfo> tags{tag(1, 0, std::nullopt, "Document"), tag(2, 1, 1, "Sect"),
                                  tag(3, 2, 2, "H1", "Deep title"),   tag(4, 2, 2, "P"),
                                  tag(5, 1, 1, "Sect"),               tag(6, 2, 5, "P")};
  using Rows = std::vector<std::size_t>;
  EXPECT_EQ(tu::rows(tags, "", {}), (Rows{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tu::rows(tags, "", {ObjRef{2, 0}}), (Rows{0, 1, 4, 5}));
  // A collapsed tag inside a collapsed one is simply not listed.
  EXPECT_EQ(tu::rows(tags, "", {ObjRef{1, 0}, ObjRef{2, 0}}), (Rows{0}));
  // By title, by type, with collapsing ignored; case folded.
  EXPECT_EQ(tu::rows(tags, "deep TITLE", {ObjRef{1, 0}}), (Rows{0, 1, 2}));
  EXPECT_EQ(tu::rows(tags, "sect", {}), (Rows{0, 1, 4}));
  EXPECT_EQ(tu::rows(tags, "Table", {}), Rows{});
}

TEST(TagsRows, AHostileParentChainIsWalkedOnlySoFar) {
  // 600 tags each the parent of the next, and the first naming the last as
  // its parent: the walk up from a match stops after 256 steps.
  std::vector<TagInfo> chain;
  for (std::uint32_t i = 1; i <= 600; ++i)
    chain.push_back(tag(i, i - 1, i == 1 ? std::optional<std::uint32_t>(600) : std::optional<std::uint32_t>(i - 1),
                        i == 600 ? "Match" : "Div"));
  EXPECT_EQ(tu::rows(chain, "match", {}).size(), tu::kAncestorSteps + 1);
  EXPECT_TRUE(tu::warnings(chain).size() == 1);
  chain.resize(12);
  EXPECT_TRUE(tu::warnings(chain).empty());
}

TEST(TagsSelection, ATagChosenElsewhereClearsTheSearchAndKeepsTheFoldsOfItsDocument) {
  const TagInfo first = tag(1, 0, std::nullopt, "Document");
  const TagInfo figure = tag(3, 1, 1, "Figure", "Chart");
  tu::State s;
  s.document = quarn_engine::doc_state::DocId{1};
  s.query = "table";
  s.collapsed = {ObjRef{1, 0}};
  // Same document: the search goes (the chosen tag may not match it), the
  // folds stay.
  ASSERT_TRUE(s.select_from_elsewhere(quarn_engine::doc_state::DocId{1}, figure));
  EXPECT_EQ(s.selection, (ObjRef{3, 0}));
  EXPECT_EQ(s.draft.texts[1], "Chart");
  EXPECT_EQ(s.query, "");
  EXPECT_EQ(s.collapsed, (std::set<ObjRef>{ObjRef{1, 0}}));
  // Another document: folds and search both go.
  s.query = "x";
  ASSERT_TRUE(s.select_from_elsewhere(quarn_engine::doc_state::DocId{2}, first));
  EXPECT_EQ(s.document, quarn_engine::doc_state::DocId{2});
  EXPECT_EQ(s.query, "");
  EXPECT_TRUE(s.collapsed.empty());
}

}  // namespace QUARN_TEST_FILE
