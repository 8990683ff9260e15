/*
 * Checks how a session lists a document's bookmarks in pages of rows, the tree flattened so that a
 * parent comes before its children. Each test opens a document built in memory and calls
 * bookmark_page with an offset and a row count, then compares the rows, the paths of child indexes
 * and the paging flags. While the document has its editor, levels past 33 are left out; once a
 * test drops the editor, the rows come from the outline held in the document's info, at any depth.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using quarn_engine::session::Session;

namespace {

quarn_organize::outline_io::OutlineNode node(std::string title, std::size_t page) {
  quarn_organize::outline_io::OutlineNode n;
  n.title = std::move(title);
  n.page = page;
  n.open = true;
  return n;
}

// One page with a chain of `levels` bookmarks, each the only child of the one before.
engine_test::SharedBytes chained_outline(std::size_t levels) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, "");
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  // Every object number is reserved before a body is written, because a parent and its child refer
  // to each other. `levels` must be at least 1, since the root takes items.front().
  auto root = b.reserve();
  std::vector<std::uint32_t> items;
  for (std::size_t i = 0; i < levels; ++i) items.push_back(b.reserve());
  b.set(root, "<< /Type /Outlines /First " + ref(items.front()) + " /Last " + ref(items.front()) + " >>");
  for (std::size_t i = 0; i < levels; ++i) {
    // With three levels, the first item names the second as both First and Last, and the third
    // gets neither, which ends the chain.
    std::string kids = i + 1 < levels ? " /First " + ref(items[i + 1]) + " /Last " + ref(items[i + 1]) : "";
    b.set(items[i], "<< /Title (level " + std::to_string(i + 1) + ") /Parent " + ref(i == 0 ? root : items[i - 1]) +
                        kids + " >>");
  }
  b.add_catalog_entry("/Outlines " + ref(root));
  return engine_test::shared(b.build());
}

}  // namespace

TEST(BookmarkPage, EditableOutlinesSayWhenLevelsPast33AreLeftOut) {
  struct Case {
    std::size_t levels;
    std::size_t listed;
    bool truncated;
  };
  for (const auto& c : {Case{33, 33, false}, Case{34, 33, true}, Case{40, 33, true}}) {
    SCOPED_TRACE(c.levels);
    Session s;
    auto id = s.open("deep.pdf", std::nullopt, chained_outline(c.levels)).value();
    auto all = s.bookmark_page(id, 0, 1000).value();
    EXPECT_EQ(all.rows.size(), c.listed);
    // In a single chain the last row is the deepest, and its path holds one index per level.
    EXPECT_EQ(all.rows.back().path.size(), 33u);
    EXPECT_EQ(all.truncated, c.truncated);
    // The flag speaks for the whole outline, not for the rows of one page.
    EXPECT_EQ(s.bookmark_page(id, 0, 1).value().truncated, c.truncated);
  }
}

TEST(BookmarkPage, EditableOutlinePagesInTreeOrder) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, engine_test::simple_pdf(3)).value();
  std::vector<quarn_organize::outline_io::OutlineNode> tree;
  for (int i = 0; i < 250; ++i)
    tree.push_back(node("b" + std::to_string(i), static_cast<std::size_t>(i % 3)));
  // Only the first bookmark has a child, so top-level bookmark i, from 1 on, stands at row i + 1.
  tree[0].children = {node("child", 2)};
  ASSERT_TRUE(s.apply(id, quarn_engine::edit::ImportBookmarks{{}, tree, 0, false}));

  // 251 rows: the child follows its parent.
  auto first = s.bookmark_page(id, 0, 100).value();
  ASSERT_EQ(first.rows.size(), 100u);
  EXPECT_TRUE(first.more);
  EXPECT_EQ(first.next, 100u);
  EXPECT_EQ(first.rows[1].title, "child");
  EXPECT_EQ(first.rows[1].path, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(first.rows[1].page, 2u);
  EXPECT_TRUE(first.rows[1].view.has_value());
  EXPECT_EQ(first.rows[2].path, (std::vector<std::size_t>{1}));
  // 151 + 100 is exactly 251, so a full page can still be the last one.
  auto middle = s.bookmark_page(id, 151, 100).value();
  EXPECT_EQ(middle.rows.size(), 100u);
  EXPECT_FALSE(middle.more);
  // An offset past the end gives an empty page, while an unknown document id is an error.
  auto past = s.bookmark_page(id, 400, 100).value();
  EXPECT_TRUE(past.rows.empty());
  EXPECT_FALSE(past.more);
  EXPECT_FALSE(s.bookmark_page({99}, 0, 10));
}

TEST(BookmarkPage, ReadOnlyDocumentsListTheTreeReadAtOpening) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, engine_test::simple_pdf(1)).value();
  auto* doc = s.get_mut(id);
  TestHook::editor(*doc).reset();
  using quarn_render::inspect::model::OutlineItem;
  OutlineItem deep;
  deep.title = "leaf";
  // The tree grows from the leaf outwards: 40 wrappings around one leaf make 41 levels.
  for (int i = 0; i < 40; ++i) {
    OutlineItem parent;
    parent.title = "level";
    parent.children.push_back(std::move(deep));
    deep = std::move(parent);
  }
  OutlineItem second;
  second.title = "second";
  second.page = 0;
  TestHook::info(*doc).outline = {std::move(deep), std::move(second)};
  // The flag is set by hand on a complete tree, so the listing must pass it on rather than work it
  // out from depth.
  TestHook::info(*doc).outline_truncated = true;

  // No depth limit here: 41 nested rows, then the second top-level one.
  auto all = s.bookmark_page(id, 0, 1000).value();
  ASSERT_EQ(all.rows.size(), 42u);
  EXPECT_EQ(all.rows[40].title, "leaf");
  EXPECT_EQ(all.rows[40].path.size(), 41u);
  EXPECT_EQ(all.rows[41].path, (std::vector<std::size_t>{1}));
  EXPECT_EQ(all.rows[41].page, 0u);
  EXPECT_TRUE(all.truncated);
  EXPECT_FALSE(all.more);
  auto page = s.bookmark_page(id, 40, 1).value();
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_TRUE(page.more);
  EXPECT_EQ(page.next, 41u);
  // The next offset holds at the largest value instead of wrapping.
  auto end = s.bookmark_page(id, 5, std::numeric_limits<std::size_t>::max()).value();
  // Plain 64-bit addition of 5 and the largest value would give 4, sending a caller back to
  // earlier rows.
  EXPECT_EQ(end.next, std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(end.more);
}

}  // namespace QUARN_TEST_FILE
