/*
 * Checks the tool catalogue, the groups and categories of tools, both on its own and against the
 * command table. Counts, first and last ids and a few titles are pinned as literals, so adding,
 * removing or moving an entry means changing the numbers here too. The walk over the groups ties
 * each ready item to a real command, while the last test checks which sections and items survive
 * once the tagged ones are dropped.
 */
#include "quarn_engine/catalog.hpp"

#include <gtest/gtest.h>

#include <set>

#include "quarn_engine/commands.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using catalog::TOOL_CATEGORIES;
using catalog::TOOL_GROUPS;

namespace {

// Reduces a ready section to its command ids in order, so that a comparison covers both which
// items are left and their sequence.
std::vector<std::string_view> ready_commands(const catalog::ReadySection& section) {
  std::vector<std::string_view> out;
  for (const auto* item : section.second) out.push_back(item->command);
  return out;
}

TEST(ToolCatalogue, GroupsAndCategories) {
  ASSERT_EQ(TOOL_GROUPS.size(), 21u);
  EXPECT_EQ(TOOL_GROUPS.front().id, "export");
  EXPECT_EQ(TOOL_GROUPS.back().id, "javascript");
  std::set<std::string_view> ids;
  for (const auto& g : TOOL_GROUPS) {
    // insert gives false in second when the id is already in the set, which is how a duplicate
    // group shows up.
    EXPECT_TRUE(ids.insert(g.id).second) << g.id;
    EXPECT_FALSE(g.sections.empty()) << g.id;
    // Colours are 24-bit numbers; a larger value would have bits set above the three colour bytes.
    EXPECT_LE(g.colour, 0xFFFFFFu) << g.id;
  }
  // Every group sits in exactly one of the five categories.
  ASSERT_EQ(TOOL_CATEGORIES.size(), 5u);
  const std::string_view titles[] = {"Create & Edit", "Review & Compare", "Forms & Signatures",
                                     "Protect & Standardize", "Customize & Automate"};
  // A multiset, not a set: a group placed in two categories is then held twice and makes the
  // comparison with the unique ids fail.
  std::multiset<std::string_view> placed;
  for (std::size_t i = 0; i < TOOL_CATEGORIES.size(); ++i) {
    EXPECT_EQ(TOOL_CATEGORIES[i].title, titles[i]);
    for (auto id : TOOL_CATEGORIES[i].groups) {
      EXPECT_NE(catalog::group(id), nullptr) << id;
      placed.insert(id);
    }
  }
  EXPECT_EQ(placed, std::multiset<std::string_view>(ids.begin(), ids.end()));
  EXPECT_EQ(TOOL_CATEGORIES[0].groups.front(), "create");
  EXPECT_EQ(TOOL_CATEGORIES[4].groups.back(), "search_index");
}

// Untagged items always name a command of the table, and so do the related
// commands they offer, their own first.
TEST(ToolCatalogue, ReadyItemsNameCommandsOfTheTable) {
  // Tagged items are counted but skip the command checks, so of the 143 items the 120 ready ones
  // are looked up.
  std::size_t items = 0, tagged = 0;
  for (const auto& g : TOOL_GROUPS) {
    for (const auto& section : g.sections) {
      EXPECT_FALSE(section.items.empty()) << g.id << " " << section.title;
      for (const auto& item : section.items) {
        ++items;
        if (!item.ready()) {
          ++tagged;
          continue;
        }
        EXPECT_NE(commands::command(item.command), nullptr) << g.id << " " << item.command;
        // An item may offer no related commands at all; only a list that has entries must start
        // with the item's own command.
        if (!item.commands.empty()) {
          EXPECT_EQ(item.commands.front(), item.command);
        }
        for (auto related : item.commands) EXPECT_NE(commands::command(related), nullptr) << related;
      }
    }
  }
  EXPECT_EQ(items, 143u);
  EXPECT_EQ(tagged, 23u);
  const auto& watermark = catalog::group("edit")->sections[1].items[3];
  EXPECT_EQ(watermark.command, "edit.watermark");
  ASSERT_EQ(watermark.commands.size(), 3u);
  EXPECT_EQ(watermark.commands[2], "edit.watermark.remove");
}

// Case, a hyphen for the underscore, a trailing blank and the empty string all miss, and a miss is
// a null pointer rather than a fallback group.
TEST(ToolCatalogue, GroupLookupIsExact) {
  ASSERT_NE(catalog::group("fill_sign"), nullptr);
  EXPECT_EQ(catalog::group("fill_sign")->title, "Fill & Sign");
  EXPECT_EQ(catalog::group("fill_sign")->colour, 0xe64e8eu);
  for (std::string_view miss : {"Fill_Sign", "fill-sign", "fill_sign ", ""}) {
    EXPECT_EQ(catalog::group(miss), nullptr) << miss;
  }
}

// Each group has sections and each section has items, as the tests above check, so an empty result
// here means that sections left without a ready item are dropped whole.
TEST(ToolCatalogue, ReadySectionsLeaveTaggedItemsOut) {
  for (std::string_view id : {"javascript", "search_index", "certificate"}) {
    const auto* g = catalog::group(id);
    ASSERT_NE(g, nullptr) << id;
    EXPECT_TRUE(g->ready_sections().empty()) << id;
    EXPECT_FALSE(g->has_ready_items()) << id;
  }

  auto print = catalog::group("print_production")->ready_sections();
  // An ASSERT, because the lines below index the list and must not run when it is empty.
  ASSERT_EQ(print.size(), 1u);
  EXPECT_EQ(print[0].first->title, "Print production");
  EXPECT_EQ(ready_commands(print[0]), std::vector<std::string_view>{"page.boxes"});

  auto exports = catalog::group("export")->ready_sections();
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0].first->title, "Export to");
  EXPECT_EQ(ready_commands(exports[0]),
            (std::vector<std::string_view>{"export.docx", "export.pptx", "export.image", "export.all_images",
                                           "export.html", "export.rtf", "export.text"}));
  EXPECT_EQ(exports[1].first->title, "Tables");
  EXPECT_EQ(ready_commands(exports[1]), std::vector<std::string_view>{"ocr.tables"});

  // A group's own tag does not hide its ready items.
  const auto* edit = catalog::group("edit");
  EXPECT_EQ(edit->tag, "M7");
  EXPECT_TRUE(edit->has_ready_items());
  EXPECT_EQ(edit->ready_sections().size(), 2u);
  // A section whose tagged items are mixed with ready ones keeps its order.
  auto comment = catalog::group("comment")->ready_sections();
  ASSERT_EQ(comment.size(), 3u);
  EXPECT_EQ(ready_commands(comment[1]),
            (std::vector<std::string_view>{"comment.ink", "comment.square", "comment.circle", "comment.line",
                                           "comment.arrow"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
