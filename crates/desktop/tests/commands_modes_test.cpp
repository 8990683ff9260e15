/*
 * Checks how mode switches, tool selection, side panels and home-screen pins change the shared
 * tool state. The functions under test edit a plain state object or pin list directly and report
 * outside effects, such as finished edits, organize-grid changes and toasts, to a recording host.
 * Several tests carry one state through a chain of calls, so later expectations depend on what the
 * earlier steps left behind.
 */
#include <gtest/gtest.h>

#include "commands_support.hpp"

namespace quarn_desktop::commands {
namespace {

using quarn_engine::doc_state::DocId;
using state::Mode;
using state::RightPanel;
using testing::RecordingHost;
namespace tool = state::tool;

// Flattens the active tool to a comparable string: empty when no tool is active, the id when the
// variant holds one, and a fixed name for the other alternative.
std::optional<std::string> tool_id(const state::ToolState& s) {
  if (!s.active_tool) return std::nullopt;
  if (const auto* t = std::get_if<std::string>(&*s.active_tool)) return *t;
  return "calculation-order";
}

TEST(CommandsModes, FullSwitchFromEveryModeSetsToolAndPageTool) {
  struct Target {
    Mode mode;
    std::optional<std::string> tool;
    bool edit_text;  // the page tool becomes EditText, else Select
  };
  const Target targets[] = {{Mode::AllTools, std::nullopt, false},
                            {Mode::Read, std::nullopt, false},
                            {Mode::Edit, "edit", true},
                            {Mode::Convert, "export", false},
                            {Mode::Sign, "fill_sign", false}};
  // Covers all 25 pairs, including a switch to the mode already active; Edit to Edit must not
  // finish the paragraph.
  for (Mode from : {Mode::AllTools, Mode::Read, Mode::Edit, Mode::Convert, Mode::Sign}) {
    for (const Target& to : targets) {
      state::ToolState s;
      RecordingHost host;
      host.tab = DocId{1};
      s.mode = from;
      // The page tool starts as EditText when coming from Edit, so leaving Edit has to put Select
      // back for the check below to pass.
      s.quick_tool =
          from == Mode::Edit ? state::QuickTool(tool::EditText{}) : state::QuickTool(tool::Select{});
      // Both flags start opposite to what most targets expect, so a switch that forgot to write
      // them would be noticed.
      s.left_panel_open = false;
      s.all_tools_expanded = true;
      switch_mode(s, host, to.mode, true);
      const auto where = ::testing::Message()
                         << static_cast<int>(from) << " -> " << static_cast<int>(to.mode);
      EXPECT_EQ(s.mode, to.mode) << where;
      EXPECT_EQ(tool_id(s), to.tool) << where;
      EXPECT_TRUE(s.left_panel_open) << where;
      EXPECT_EQ(s.all_tools_expanded, to.mode == Mode::AllTools) << where;
      // One entry holding false means the organize grid was told to close exactly once per full
      // switch.
      EXPECT_EQ(host.organize, std::vector<bool>{false}) << where;
      EXPECT_EQ(std::holds_alternative<tool::EditText>(s.quick_tool), to.edit_text) << where;
      if (!to.edit_text) {
        EXPECT_TRUE(std::holds_alternative<tool::Select>(s.quick_tool)) << where;
      }
      // Leaving edit finishes the paragraph being edited, once.
      EXPECT_EQ(host.finished_edits, from == Mode::Edit && to.mode != Mode::Edit ? 1 : 0) << where;
    }
  }
}

// With false as the last argument, the active tool, the closed left panel and the Hand page tool
// all survive, and the host gets no organize call.
TEST(CommandsModes, APartialSwitchLeavesToolAndLeftPanel) {
  state::ToolState s;
  RecordingHost host;
  host.tab = DocId{1};
  s.active_tool = std::string("organize");
  s.left_panel_open = false;
  s.quick_tool = tool::Hand{};
  switch_mode(s, host, Mode::Convert, false);
  EXPECT_EQ(tool_id(s), "organize");
  EXPECT_FALSE(s.left_panel_open);
  EXPECT_TRUE(host.organize.empty());
  EXPECT_TRUE(std::holds_alternative<tool::Hand>(s.quick_tool));
  EXPECT_EQ(host.finished_edits, 0);
}

TEST(CommandsModes, ReadModeHidesTheRightPanelAndGivesItBack) {
  state::ToolState s;
  RecordingHost host;
  host.tab = DocId{1};
  switch_mode(s, host, Mode::Edit, true);
  choose_right_panel(s, RightPanel::Bookmarks);
  // Entering Read moves the shown panel into read_mode_right_panel, from where leaving Read
  // restores it and clears the memory.
  switch_mode(s, host, Mode::Read, true);
  EXPECT_EQ(host.finished_edits, 1);  // the paragraph being edited is applied
  EXPECT_EQ(s.right_panel, std::nullopt);
  EXPECT_EQ(s.read_mode_right_panel, RightPanel::Bookmarks);
  // The right panel is already empty here, so saving it a second time would overwrite Bookmarks
  // with nothing.
  switch_mode(s, host, Mode::Read, true);  // staying in read keeps the memory
  EXPECT_EQ(s.read_mode_right_panel, RightPanel::Bookmarks);
  switch_mode(s, host, Mode::Edit, true);
  EXPECT_EQ(s.right_panel, RightPanel::Bookmarks);
  EXPECT_EQ(s.read_mode_right_panel, std::nullopt);

  // A panel opened while reading stays; the remembered one is forgotten.
  switch_mode(s, host, Mode::Read, true);
  // An explicit choice made while reading has to clear the memory, or leaving Read would replace
  // Pages with Bookmarks.
  choose_right_panel(s, RightPanel::Pages);
  EXPECT_EQ(s.read_mode_right_panel, std::nullopt);
  switch_mode(s, host, Mode::Sign, true);
  EXPECT_EQ(s.right_panel, RightPanel::Pages);
}

TEST(CommandsModes, SelectToolAndAllTools) {
  state::ToolState s;
  RecordingHost host;
  s.left_panel_open = false;
  s.all_tools_expanded = true;
  select_tool(s, host, "organize");
  EXPECT_EQ(tool_id(s), "organize");
  EXPECT_TRUE(s.left_panel_open);
  EXPECT_FALSE(s.all_tools_expanded);
  EXPECT_TRUE(host.organize.empty());  // no tab: no grid to open

  host.tab = DocId{4};
  select_tool(s, host, "organize");
  select_tool(s, host, "comment");
  // With a tab present the host hears about both selections: true for organize, then false when
  // another tool takes over.
  EXPECT_EQ(host.organize, (std::vector<bool>{true, false}));

  s.mode = Mode::Edit;
  expand_all_tools(s, host);
  EXPECT_EQ(s.mode, Mode::AllTools);
  EXPECT_EQ(tool_id(s), std::nullopt);
  EXPECT_TRUE(s.all_tools_expanded);
  // The target records the situation at the time of the call: here document 4 without combine, and
  // further down no document with combine on.
  EXPECT_EQ(s.left_panel_target, (state::LeftPanelTarget{true, DocId{4}, false}));

  host.tab.reset();
  host.combine = true;
  expand_all_tools(s, host);
  EXPECT_EQ(s.left_panel_target, (state::LeftPanelTarget{false, std::nullopt, true}));
}

// Closing Comments sets both closed flags, while closing another panel sets just
// right_panel_closed. The last panel shown is remembered, so a toggle after closing Layers brings
// back Layers and not Comments.
TEST(CommandsModes, RightPanelToggleAndChoice) {
  state::ToolState s;
  toggle_side_panel(s);  // the first toggle shows Comments
  EXPECT_EQ(s.right_panel, RightPanel::Comments);
  toggle_side_panel(s);
  EXPECT_EQ(s.right_panel, std::nullopt);
  EXPECT_TRUE(s.comments_panel_closed && s.right_panel_closed);
  toggle_side_panel(s);
  EXPECT_EQ(s.right_panel, RightPanel::Comments);
  EXPECT_FALSE(s.comments_panel_closed || s.right_panel_closed);

  choose_right_panel(s, RightPanel::Layers);
  EXPECT_FALSE(s.right_panel_closed);
  toggle_side_panel(s);
  EXPECT_EQ(s.right_panel, std::nullopt);
  EXPECT_TRUE(s.right_panel_closed);
  EXPECT_FALSE(s.comments_panel_closed);
  toggle_side_panel(s);
  EXPECT_EQ(s.right_panel, RightPanel::Layers);
  EXPECT_FALSE(s.right_panel_closed);

  // Choosing no panel closes the current one with the same flags as a toggle.
  choose_right_panel(s, std::nullopt);
  EXPECT_TRUE(s.right_panel_closed);
  EXPECT_FALSE(s.comments_panel_closed);
  const state::ToolState before = s;
  choose_right_panel(s, std::nullopt);  // nothing shown: nothing changes
  EXPECT_EQ(s.right_panel_closed, before.right_panel_closed);
  // The repeated close must not replace the remembered panel with an empty one, or the next toggle
  // would have lost Layers.
  EXPECT_EQ(s.last_right_panel, RightPanel::Layers);
  choose_right_panel(s, RightPanel::Comments);
  choose_right_panel(s, std::nullopt);
  EXPECT_TRUE(s.comments_panel_closed && s.right_panel_closed);
}

// Preparation needs the form tool, an open left panel and no preview. A Field page tool keeps it
// on even with the left panel closed, and the calculation order counts like the form tool.
TEST(CommandsModes, FormPreparationFollowsThePreview) {
  state::ToolState s;
  RecordingHost host;
  EXPECT_FALSE(is_preparing(s));
  // Selecting the tool also opens the left panel, which is why preparation starts without a
  // further step.
  select_tool(s, host, "form");
  EXPECT_TRUE(is_preparing(s));
  s.form_preview = true;
  EXPECT_FALSE(is_preparing(s));
  s.form_preview = false;
  EXPECT_TRUE(is_preparing(s));
  s.left_panel_open = false;
  EXPECT_FALSE(is_preparing(s));
  s.quick_tool = tool::Field{"text"};
  EXPECT_TRUE(is_preparing(s));
  s.quick_tool = tool::Select{};
  s.left_panel_open = true;
  s.active_tool = state::left::CalculationOrder{};
  EXPECT_TRUE(is_preparing(s));
}

TEST(CommandsPins, PinAndUnpin) {
  RecordingHost host;
  std::vector<std::string> pinned;
  // The result tells whether the list changed: the duplicate and the unknown group both return
  // false, leaving one pin and one toast from three calls.
  EXPECT_TRUE(pin_tool(pinned, host, "comment"));
  EXPECT_FALSE(pin_tool(pinned, host, "comment"));
  EXPECT_FALSE(pin_tool(pinned, host, "page.rotate"));  // a command, not a group
  EXPECT_EQ(pinned, std::vector<std::string>{"comment"});
  // Stops the test on a wrong count, so that the index below stays in range.
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_EQ(host.toasts[0],
            "Pinned " + std::string(quarn_engine::catalog::group("comment")->title) + " to Home");

  pinned = {"edit", "old-tool", "organize"};
  host.toasts.clear();
  unpin_tool(pinned, host, "old-tool");  // a pin from an older list: removed without a toast
  EXPECT_TRUE(host.toasts.empty());
  // The list is now edit, stamp, organize; unpinning from the middle has to keep the order of the
  // rest.
  pinned.insert(pinned.begin() + 1, "stamp");
  unpin_tool(pinned, host, "stamp");
  EXPECT_EQ(pinned, (std::vector<std::string>{"edit", "organize"}));
  EXPECT_EQ(host.toasts,
            std::vector<std::string>{"Unpinned " + std::string(quarn_engine::catalog::group("stamp")->title) +
                                     " from Home"});
  unpin_tool(pinned, host, "stamp");  // not pinned: nothing
  EXPECT_EQ(host.toasts.size(), 1u);
}

}  // namespace
}  // namespace quarn_desktop::commands
