// Full screen: views' presentations kept aside and given back, the page
// tool, the prompt, and the central area's choice.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quarn_desktop/chrome/full_screen.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = quarn_desktop::chrome::full_screen;
namespace tool = quarn_desktop::state::tool;
using quarn_desktop::state::QuickTool;

// Stands in for the application: the full-screen functions work on these members through the Host
// interface, and a test then reads the members to see what was done. Calls with an outward effect
// are only recorded, in call order.
struct FakeHost : fs::Host {
  QuickTool tool = tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight};
  std::vector<fs::ViewPresentation> views;
  std::vector<std::size_t> cleared, shown_top;
  std::set<std::uint64_t> open_documents;
  // When this is false, the functions still switch the state but send no window command.
  bool window = true;
  std::vector<bool> window_commands;

  QuickTool& quick_tool() override { return tool; }
  std::size_t view_count() const override { return views.size(); }
  // Hands out a reference into the vector, so the code under test edits the view in place. Adding
  // a view may move the vector's storage, so no such reference may be kept across a push_back.
  fs::ViewPresentation& view(std::size_t i) override { return views[i]; }
  void clear_text_selection(std::size_t i) override { cleared.push_back(i); }
  void show_page_top(std::size_t i) override { shown_top.push_back(i); }
  bool document_open(std::uint64_t d) const override { return open_documents.contains(d); }
  bool has_window() const override { return window; }
  void send_window_full_screen(bool on) override { window_commands.push_back(on); }
};

// The two presentations differ in zoom, fit and the first and last flags. That shows which
// settings full screen replaces (the fit and the middle flag) and which it carries over.
const fs::Presentation kTwoUp150{1.5f, fs::Fit::None, true, true, true};
const fs::Presentation kSingleWidth{1.0f, fs::Fit::Width, false, true, false};

TEST(ShellFullScreen, ViewsShowPageByPageAndComeBack) {
  FakeHost host;
  // Each view starts with an empty saved slot. Entering fills it with the view's own presentation,
  // and leaving moves that back.
  host.views = {{kTwoUp150, {}}, {kSingleWidth, {}}};
  fs::State state;
  fs::set_full_screen(state, host, true);
  EXPECT_TRUE(state.on);
  EXPECT_EQ(host.window_commands, std::vector<bool>{true});
  // Page by page, fitted, two pages side by side still.
  EXPECT_EQ(host.views[0].current, (fs::Presentation{1.5f, fs::Fit::Page, true, false, true}));
  // The zoom number stays as it was although the fit becomes Page: 1.0 with Width turns into 1.0
  // with Page, and the middle flag goes from true to false.
  EXPECT_EQ(host.views[1].current, (fs::Presentation{1.0f, fs::Fit::Page, false, false, false}));
  EXPECT_EQ(host.cleared, (std::vector<std::size_t>{0, 1}));
  // The last-view records see the views' own settings.
  EXPECT_EQ(fs::presentation_to_remember(host.views[0]), kTwoUp150);
  EXPECT_EQ(host.tool, QuickTool(tool::Select{}));

  // A document that finishes opening meanwhile gets the same treatment.
  host.views.push_back({kSingleWidth, {}});
  // Takes the view's index, so the view must already be in the host's list. It also fills the
  // saved slot, without which leaving could not bring back kSingleWidth for view 2.
  fs::adopt_new_view(state, host, 2);
  EXPECT_EQ(host.views[2].current.fit, fs::Fit::Page);

  // Drops what entering may have recorded, so the list checked below holds the calls made on
  // leaving alone.
  host.shown_top.clear();
  fs::set_full_screen(state, host, false);
  EXPECT_FALSE(state.on);
  EXPECT_EQ(host.views[0].current, kTwoUp150);
  EXPECT_EQ(host.views[1].current, kSingleWidth);
  EXPECT_EQ(host.views[2].current, kSingleWidth);
  // The slot must be empty again, because a filled one marks a view as already put aside.
  EXPECT_FALSE(host.views[0].saved);
  EXPECT_EQ(host.shown_top, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(host.tool, QuickTool(tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight}));
}

TEST(ShellFullScreen, EnteringTwiceKeepsTheFirstMemoriesLeavingTwiceDoesNothing) {
  FakeHost host;
  host.views = {{kTwoUp150, {}}};
  fs::State state;
  fs::apply_full_screen(state, host, true);
  host.tool = tool::Hand{};  // chosen during full screen: overwritten on leaving
  // A zoom changed during full screen is lost in the same way: leaving brings back 1.5, not 3.0.
  host.views[0].current.zoom = 3.0f;
  // Entering again must not save again. Otherwise the memories would become the Hand tool and zoom
  // 3.0, and the user's own settings would be gone.
  fs::apply_full_screen(state, host, true);
  EXPECT_EQ(host.tool, QuickTool(tool::Hand{}));
  fs::apply_full_screen(state, host, false);
  EXPECT_EQ(host.tool, QuickTool(tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight}));
  EXPECT_EQ(host.views[0].current, kTwoUp150);

  host.tool = tool::Crop{};
  host.views[0].current.zoom = 2.0f;
  // The state is already off and its memories are used up, so Crop and zoom 2.0 have to survive.
  // Restoring a second time would bring back the Comment tool.
  fs::apply_full_screen(state, host, false);
  EXPECT_EQ(host.tool, QuickTool(tool::Crop{}));
  EXPECT_EQ(host.views[0].current.zoom, 2.0f);
  EXPECT_TRUE(host.window_commands.empty());  // apply never touches the window
}

TEST(ShellFullScreen, CommandAndEscapeTellTheWindowWhenThereIsOne) {
  FakeHost host;
  fs::State state;
  host.window = false;
  fs::toggle_full_screen(state, host);
  EXPECT_TRUE(state.on);
  EXPECT_TRUE(host.window_commands.empty());
  host.window = true;
  // The state is already on from the toggle made without a window. This toggle therefore sends
  // false, the next sends true and Escape sends false, which gives the three commands expected
  // below.
  fs::toggle_full_screen(state, host);
  fs::toggle_full_screen(state, host);
  fs::leave_with_escape(state, host);
  EXPECT_FALSE(state.on);
  EXPECT_EQ(host.window_commands, (std::vector<bool>{false, true, false}));
}

TEST(ShellFullScreen, PromptEntersOnlyWithConsentForAnOpenDocument) {
  struct Case {
    bool allow, open;
    bool enters;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    FakeHost host;
    host.views = {{kSingleWidth, {}}};
    // The pending prompt names document 7. In the row without this insert the document counts as
    // closed by the time the answer arrives, so even consent must not enter full screen.
    if (c.open) host.open_documents.insert(7);
    fs::State state;
    state.pending_prompt = 7;
    fs::resolve_full_screen_prompt(state, host, c.allow);
    // The prompt is used up by any answer, refused or not, so the same question cannot be answered
    // twice.
    EXPECT_FALSE(state.pending_prompt);
    EXPECT_EQ(state.on, c.enters) << c.allow << c.open;
    EXPECT_EQ(host.window_commands, c.enters ? std::vector<bool>{true} : std::vector<bool>{});
    // Entering changes the fit from Width to Page, so the view equals kSingleWidth exactly when
    // full screen was not entered.
    EXPECT_EQ(host.views[0].current == kSingleWidth, !c.enters);
  }
  // No prompt pending: consent does nothing.
  FakeHost host;
  host.open_documents.insert(7);
  fs::State state;
  fs::resolve_full_screen_prompt(state, host, true);
  EXPECT_FALSE(state.on);
}

TEST(ShellFullScreen, CentralAreaChoice) {
  using A = fs::CentralArea;
  // Inputs a row does not name keep their defaults. The rows show the precedence: one Escape press
  // starts closing the All Tools screen, an overlay keeps that screen even after two presses, and
  // a ready comparison needs a document tab, since without one the combine screen is chosen.
  struct Case {
    fs::CentralInputs in;
    A want;
  } cases[] = {
      {{.all_tools_mode = true, .all_tools_screen = true}, A::AllToolsScreen},
      {{.all_tools_mode = true, .all_tools_screen = true, .escape_presses = 1}, A::AllToolsClosing},
      {{.all_tools_mode = true, .all_tools_screen = true, .overlay_showing = true, .escape_presses = 2},
       A::AllToolsScreen},
      {{.all_tools_mode = false, .all_tools_screen = true, .document_tab = true}, A::DocumentArea},
      {{.document_tab = true, .comparison_ready = true}, A::Comparison},
      {{.document_tab = false, .comparison_ready = true, .combine_open = true}, A::CombineScreen},
      {{}, A::HomeScreen},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(fs::central_area(cases[i].in), cases[i].want) << i;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
