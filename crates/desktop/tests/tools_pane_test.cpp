// The Tools pane as the user meets it: a group's items with the way back
// and out, the All tools list with its pins, the search of the All Tools
// screen, the Edit panel's rows and the stamp palette.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/all_tools_ui.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace atu = quarn_desktop::panels::all_tools_ui;
namespace edit = quarn_desktop::panels::edit;
namespace catalog = quarn_engine::catalog;
namespace state = quarn_desktop::state;
using app_test::Frames;
using app_test::TempDir;
using quarn_desktop::QuarnApp;

// Frames that draw one body into a pane-sized region of their own.
struct Pane {
  // Holds the context, the clock, the queued input events and the last frame's output, so a test
  // that passes this same object to open_one shares them between the whole app and the lone pane.
  Frames frames;
  tk::Vec2 size{340, 1400};
  std::function<void(tk::Ui&)> body;

  Pane() = default;
  explicit Pane(std::function<void(tk::Ui&)> b) : body(std::move(b)) {}
  // Runs one whole frame: it takes the queued events, moves the clock on by 1/60 s, lets the body
  // draw into the pane region and keeps the output in frames.last. Events pushed after this call
  // wait for the next one.
  void draw() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, frames.screen);
    raw.time = (frames.time += 1.0 / 60.0);
    raw.events = std::move(frames.pending);
    // A moved-from vector is only guaranteed to be valid, not empty, so the clear makes sure that
    // no event is delivered a second time.
    frames.pending.clear();
    frames.ctx.begin_frame(std::move(raw));
    tk::Ui root = frames.ctx.root_ui();
    tk::Ui pane = root.child_with_id(tk::Rect::from_min_size({0, 0}, size), tk::Id::from("test-pane"));
    body(pane);
    frames.last = frames.ctx.end_frame();
  }
  // Gathers the nodes with exactly this label, in node order. The pointers lead into the context's
  // own nodes, so read what you need from them before the next draw and look them up again
  // afterwards.
  std::vector<const tk::AccessNode*> all(std::string_view label) const {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label) out.push_back(&n);
    return out;
  }
  // Gives the first match in node order, or null. Where a label occurs more than once, as with the
  // stamps or the pin toggles, use all() or search by position instead.
  const tk::AccessNode* find(std::string_view label) const {
    auto nodes = all(label);
    return nodes.empty() ? nullptr : nodes.front();
  }
  bool has(std::string_view label) const { return find(label) != nullptr; }
  // Sends the move and the press in one frame and the release in the next, so a click takes two
  // draws. What the click caused is in the output of the second one.
  void click_at(tk::Vec2 at) {
    frames.pending.push_back(tk::event::PointerMoved{at});
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    draw();
    frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    draw();
  }
  // Clicks the widget and draws once more, so the next state shows.
  void click(std::string_view label) {
    const tk::AccessNode* node = find(label);
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
    // on with its next line.
    ASSERT_NE(node, nullptr) << label;
    click_at(node->bounds.center());
    draw();
  }
  // Rests the pointer on the widget until its hover text shows.
  std::optional<std::string> hover_text(std::string_view label) {
    const tk::AccessNode* node = find(label);
    if (!node) return std::nullopt;
    const tk::Vec2 at = node->bounds.center();
    // Forty frames of 1/60 s are about 0.67 s of frame time, all with the pointer at the same
    // place, which is what the hover text waits for. No real time passes.
    for (int i = 0; i < 40; ++i) {
      frames.pending.push_back(tk::event::PointerMoved{at});
      draw();
    }
    // Returns the label of the first tooltip found. Without one the result is empty, which differs
    // from a tooltip with empty text.
    for (const auto* tip : frames.nodes(tk::Role::Tooltip)) return tip->label;
    return std::nullopt;
  }
};

// Builds a body that goes through the app's own steps in order: take the pane's state, draw it,
// hand the drawn pane back, then carry out what was asked. The effect of a click is therefore in
// the app once the draw returns. The app is captured by reference and must outlive the body.
std::function<void(tk::Ui&)> tools_pane(QuarnApp& app) {
  return [&app](tk::Ui& ui) {
    namespace tools = quarn_desktop::panels::tools;
    tools::Pane pane = app.parts().tools_pane().pane();
    tools::left_panel(ui, pane);
    app.parts().tools_pane().hand_over(pane);
    app.carry_out_asked(ui.ctx());
  };
}

// Opens a document from bytes in memory under the name a.pdf and runs one app frame. Tests that
// index view_state.views rely on that frame, since opening alone goes only through app.docs.
quarn_desktop::DocId open_one(QuarnApp& app, Frames& frames) {
  auto id = quarn_desktop::open::open_bytes_with_focus(app.docs, "a.pdf", std::nullopt,
                                                       open_support::pdf_bytes(2), true);
  EXPECT_TRUE(id);
  frames.run(app);  // the view of the new tab
  return *id;
}

// No toast reads as an empty string, so comparing with "" checks that nothing was announced.
std::string toast(const QuarnApp& app) {
  return app.docs.notices.toast ? app.docs.notices.toast->text : "";
}

// ---- The group detail ----

TEST(ToolsPane, GroupShowsItsReadyItemsAndLeadsBackAndOut) {
  // Starts in the Edit mode with text editing armed, so that the way back has something to undo:
  // it must clear the group, return the mode to AllTools and put the tool back to Select.
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("comment");
  app->tools.mode = state::Mode::Edit;
  app->tools.quick_tool = state::tool::EditText{};
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  for (const char* label : {"Add comments", "Sticky note", "Highlight text", "Arrow", "Comment list"})
    EXPECT_TRUE(pane.has(label)) << label;
  EXPECT_FALSE(pane.has("Cloud")) << "a planned item has no row";
  // The helper returns an optional, so a tooltip that never shows fails this comparison as well.
  EXPECT_EQ(pane.hover_text("Sticky note"), "Sticky note \u2014 comment.note");

  pane.click("Back to all tools");
  EXPECT_FALSE(app->tools.active_tool);
  EXPECT_EQ(app->tools.mode, state::Mode::AllTools);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(app->tools.quick_tool)) << "text editing was left";
  EXPECT_TRUE(pane.has("View more"));
  EXPECT_TRUE(pane.has("Export a PDF"));

  // The way back has just cleared the group, so it is set again to reach the header with the close
  // button.
  app->tools.active_tool = std::string("comment");
  pane.draw();
  pane.click("Close panel");
  EXPECT_FALSE(app->tools.left_panel_open);
}

// Goes through the signature entry's states: nothing saved, a typed signature saved, and removed
// again. The initials entry is checked beside it to show that the two are kept apart.
TEST(ToolsPane, FillAndSignLeavesSignaturesToSignYourself) {
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("fill_sign");
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  for (const char* label : {"Add text", "Checkmark", "Cross", "Dot", "Line", "Date"})
    EXPECT_TRUE(pane.has(label)) << label;
  for (const char* label : {"Signature", "Initials", "Change signature", "Change initials"})
    EXPECT_FALSE(pane.has(label)) << label;
  // Nothing saved: each entry offers to make one.
  EXPECT_TRUE(pane.has("Add signature"));
  EXPECT_TRUE(pane.has("Add initials"));
  EXPECT_FALSE(pane.has("Use signature"));
  // A saved signature is used, changed or removed from its entry.
  app->prefs.signature = quarn_desktop::prefs::SavedSig{quarn_desktop::prefs::SavedSig::Typed{"Ann"}};
  // The saved signature was put straight into the preferences, and one draw is enough to show it:
  // the pane reads them afresh instead of keeping its own copy.
  pane.draw();
  EXPECT_TRUE(pane.has("Use signature"));
  EXPECT_TRUE(pane.has("Add initials"));
  pane.click("Remove saved signature");
  EXPECT_FALSE(app->prefs.signature);
  EXPECT_TRUE(pane.has("Add signature"));
}

TEST(ToolsPane, UnknownGroupAndOrganizeWithoutItsGridFallBack) {
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("no-such-group");
  Pane pane(tools_pane(*app));
  pane.draw();
  // The unknown id is dropped while the pane draws, so the state is already clear here. The list
  // that takes its place is looked for after one more draw.
  EXPECT_FALSE(app->tools.active_tool);
  pane.draw();
  EXPECT_TRUE(pane.has("View more"));

  // Without a document the organise group is a plain item list.
  app->tools.active_tool = std::string("organize");
  pane.draw();
  EXPECT_TRUE(pane.has("Page grid"));

  // With one, and its grid closed, the mode's own group takes its place.
  open_one(*app, pane.frames);
  // The group expected for each mode once the organise group has lost its grid: none in AllTools,
  // "edit" in Edit and "fill_sign" in Sign.
  struct Case {
    state::Mode mode;
    std::optional<std::string> shown;
  } cases[] = {
      {state::Mode::AllTools, std::nullopt}, {state::Mode::Edit, "edit"}, {state::Mode::Sign, "fill_sign"}};
  for (const Case& c : cases) {
    app->tools.mode = c.mode;
    // Each pass sets the group again because the previous draw has replaced or cleared it.
    app->tools.active_tool = std::string("organize");
    app->view_state.views[0].organize = false;
    pane.draw();
    std::optional<std::string> now;
    // The active tool is an optional around a variant. std::get throws if it holds something other
    // than a group id, which fails the test.
    if (app->tools.active_tool) now = std::get<std::string>(*app->tools.active_tool);
    EXPECT_EQ(now, c.shown) << static_cast<int>(c.mode);
  }
}

TEST(ToolsPane, FormPreviewAndRedactMarks) {
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("form");
  // Arms a field tool so that switching the preview on has a tool to put down. The way back is
  // tested with the hand tool, which must stay as it is.
  app->tools.quick_tool = state::tool::Field{"text"};
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  EXPECT_TRUE(pane.has("Field list"));
  pane.click("Preview");
  EXPECT_TRUE(app->tools.form_preview);
  EXPECT_TRUE(std::holds_alternative<state::tool::Select>(app->tools.quick_tool));
  app->tools.quick_tool = state::tool::Hand{};
  // The same switch has another label while the preview is on, so finding "Edit fields" also shows
  // that the label changed.
  pane.click("Edit fields");
  EXPECT_FALSE(app->tools.form_preview);
  EXPECT_TRUE(std::holds_alternative<state::tool::Hand>(app->tools.quick_tool))
      << "switching off keeps the tool";

  // No document, no marks: no count, and both buttons disabled.
  app->tools.active_tool = std::string("redact");
  pane.draw();
  pane.draw();
  for (const char* label : {"Redact all", "Clear all"}) {
    const tk::AccessNode* node = pane.find(label);
    ASSERT_NE(node, nullptr) << label;
    EXPECT_FALSE(node->enabled) << label;
  }
  // Clicks the disabled button all the same: a press on it must not even raise a toast.
  pane.click("Redact all");
  EXPECT_EQ(toast(*app), "");
}

// ---- The All tools list ----

TEST(AllToolsList, ShowsFourteenGroupsUntilViewMoreAndPinsPersist) {
  // The directory outlives both blocks below. The first app saves its pins there and the second
  // one starts from the same place, which is how the test sees that they persist.
  TempDir dir;
  {
    auto app = app_test::started(dir);
    Pane pane(tools_pane(*app));
    pane.draw();
    pane.draw();
    std::vector<std::string> listed;
    // Counts the catalogue groups whose title is on screen and refills listed with their ids in
    // catalogue order. listed is only as fresh as the last call, so call this before reading it.
    auto rows = [&] {
      listed.clear();
      for (const auto& g : catalog::TOOL_GROUPS)
        if (pane.has(std::string(g.title))) listed.push_back(std::string(g.id));
      return listed.size();
    };
    EXPECT_EQ(rows(), 14u);
    EXPECT_EQ(listed.back(), "measure");
    EXPECT_FALSE(pane.has("Compare files"));
    pane.click("View more");
    EXPECT_TRUE(app->tools.all_tools_more);
    // "View more" adds four groups to the first fourteen. Groups without a ready item stay out
    // even of the long list, as the next check shows for "Use JavaScript".
    EXPECT_EQ(rows(), 18u) << "three groups have nothing ready yet";
    EXPECT_FALSE(pane.has("Use JavaScript"));
    EXPECT_TRUE(pane.has("View less"));

    // The pin toggle of the "Add comments" row.
    auto toggle_of = [&](std::string_view title) -> const tk::AccessNode* {
      // Every row's toggle has one of the same two labels, so a label cannot tell them apart. The
      // right one is the toggle whose centre lies inside the bounds of the row with the given
      // title.
      const tk::AccessNode* row = pane.find(title);
      if (!row) return nullptr;
      for (const auto& n : pane.frames.ctx.access().nodes())
        if ((n.label == "Pin to Home" || n.label == "Unpin from Home") &&
            row->bounds.contains(n.bounds.center()))
          return &n;
      return nullptr;
    };
    const tk::AccessNode* pin = toggle_of("Add comments");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->label, "Pin to Home");
    // Clicks by position, because a click by label would take the first toggle in the list,
    // whichever row it belongs to.
    pane.click_at(pin->bounds.center());
    pane.draw();
    EXPECT_EQ(app->prefs.pinned_tools, std::vector<std::string>{"comment"});
    EXPECT_EQ(toast(*app), "Pinned Add comments to Home");
    EXPECT_FALSE(app->tools.active_tool) << "the toggle does not open the group";
    // Looked up again because frames have been drawn since, and the label and the toggled state
    // have to come from the newest nodes.
    pin = toggle_of("Add comments");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->label, "Unpin from Home");
    EXPECT_EQ(pin->toggled, true);

    pane.click_at(toggle_of("Organize pages")->bounds.center());
    // A new pin goes to the end, so the list keeps the order of pinning: "comment" first, then
    // "organize".
    EXPECT_EQ(app->prefs.pinned_tools, (std::vector<std::string>{"comment", "organize"}));
    // The second block can find the pins only if they are written out before this app goes away.
    app->save();
  }
  {
    auto app = app_test::started(dir);
    EXPECT_EQ(app->prefs.pinned_tools, (std::vector<std::string>{"comment", "organize"}));
    app->parts().tools_pane().unpin("comment");
    EXPECT_EQ(app->prefs.pinned_tools, std::vector<std::string>{"organize"});
    EXPECT_EQ(toast(*app), "Unpinned Add comments from Home");
    // pin() returns false and leaves the list alone both for an id that the catalogue lacks and
    // for a group that is pinned already.
    EXPECT_FALSE(app->parts().tools_pane().pin("no-such-group"));
    EXPECT_FALSE(app->parts().tools_pane().pin("organize"));
    EXPECT_EQ(app->prefs.pinned_tools, std::vector<std::string>{"organize"});
    EXPECT_TRUE(app->parts().tools_pane().pin("scan"));
    EXPECT_EQ(toast(*app), "Pinned Scan & OCR to Home");
    // A pin an older list kept for a group that is gone still comes off,
    // without a toast that could name nothing.
    app->prefs.pinned_tools.insert(app->prefs.pinned_tools.begin() + 1, "gone-group");
    app->parts().tools_pane().unpin("gone-group");
    EXPECT_EQ(app->prefs.pinned_tools, (std::vector<std::string>{"organize", "scan"}));
    // The text is still that of the earlier pin of "scan", which shows that removing the unknown
    // id raised no toast of its own.
    EXPECT_EQ(toast(*app), "Pinned Scan & OCR to Home");
  }
}

TEST(AllToolsList, ARowOpensItsGroup) {
  auto app = QuarnApp::create();
  // Starts with the panel marked as closed, so the check below proves that opening a group also
  // opens the panel. The test body draws the pane either way.
  app->tools.left_panel_open = false;
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  pane.click("Scan & OCR");
  ASSERT_TRUE(app->tools.active_tool);
  EXPECT_EQ(std::get<std::string>(*app->tools.active_tool), "scan");
  EXPECT_TRUE(app->tools.left_panel_open);
  EXPECT_TRUE(pane.has("In this file"));
}

// ---- The All Tools search ----

std::vector<std::pair<std::string, std::vector<std::string>>> shown_for(std::string_view query,
                                                                        bool rtl = false) {
  // Flattens the categories into pairs of group id and matched item titles, in the order shown, so
  // that a whole search result can be compared in one line. The texts are copied into strings of
  // their own.
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& category : atu::shown(atu::normalise(query), rtl))
    for (const auto& g : category.groups) {
      std::vector<std::string> matched(g.matched.begin(), g.matched.end());
      out.emplace_back(std::string(g.group->id), std::move(matched));
    }
  return out;
}

TEST(AllToolsSearch, FindsTitlesItemsAndOfferedCommands) {
  using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // Normalising trims spaces, tabs and no-break spaces at both ends and turns the text to lower
  // case.
  EXPECT_EQ(atu::normalise(" \u00A0 ROTATE\t"), "rotate");
  // Neither group's title contains "rotate", so both are here because of an item, and the item's
  // title is listed as the reason.
  EXPECT_EQ(shown_for("ROTATE"), (Shown{{"edit", {"Rotate pages"}}, {"organize", {"Rotate"}}}));
  EXPECT_TRUE(shown_for("no tool is called this").empty());
  // A title hit shows the card alone, even when items match too.
  const Shown comments = shown_for("comments");
  ASSERT_FALSE(comments.empty());
  EXPECT_EQ(comments.front(), (Shown::value_type{"comment", {}}));
  // Groups with nothing ready never show, whatever matches.
  for (const char* q : {"javascript", "certificate", "search index"})
    for (const auto& [id, matched] : shown_for(q))
      EXPECT_TRUE(id != "javascript" && id != "certificate" && id != "search_index") << q;
  // The commands an item offers are searched by their labels.
  ASSERT_NE(quarn_engine::commands::command("edit.header_footer.update"), nullptr);
  const Shown update = shown_for("update header");
  // The words come from the label of a command, but the result names the item that offers it,
  // "Header and footer", and not the command.
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0], (Shown::value_type{"edit", {"Header and footer"}}));

  // An empty or blank query lists every category and group, with no matches.
  for (const char* q : {"", "   "}) {
    const auto all = atu::shown(atu::normalise(q), false);
    // Five categories hold the same number of groups, 18, that the pane lists after "View more".
    EXPECT_EQ(all.size(), 5u);
    std::size_t groups = 0;
    for (const auto& c : all)
      for (const auto& g : c.groups) {
        ++groups;
        EXPECT_TRUE(g.matched.empty());
      }
    EXPECT_EQ(groups, 18u);
  }
}

TEST(AllToolsSearch, RightToLeftQueriesMatchWordsInAnyOrder) {
  // Left to right, the query must occur in the label as one run: "w pa" is found in "new page" but
  // "page new" is not. Right to left, each word is looked for by itself, so "page new" is found,
  // while a query with one word that is missing is not.
  struct Case {
    std::string_view translated, query;
    bool rtl, hit;
  } cases[] = {
      {"\u05D3\u05E3 \u05D7\u05D3\u05E9", "\u05D7\u05D3\u05E9 \u05D3\u05E3", true, true},
      {"\u05D3\u05E3 \u05D7\u05D3\u05E9", "\u05D7\u05D3\u05E9 \u05D3\u05E3", false, false},
      {"\u05D3\u05E3 \u05D7\u05D3\u05E9", "\u05D7\u05D3\u05E9 \u05E1\u05E4\u05E8", true, false},
      {"new page", "page new", true, true},
      {"new page", "page new", false, false},
      {"new page", "w pa", false, true},
      {"new page", "PAGE", false, false},  // the query comes normalised
      {"new page", "x", true, false},
  };
  // The first argument is the English label. "english" contains none of the queries, so a hit can
  // only come from the translated label.
  for (const Case& c : cases)
    EXPECT_EQ(atu::label_hit("english", c.translated, c.query, c.rtl), c.hit) << c.query << " rtl " << c.rtl;
  // The other way round: the translated label is empty, so the hit comes from the English one.
  EXPECT_TRUE(atu::label_hit("New Page", "", "new", false)) << "the labels are compared in lower case";
}

// Runs the whole app and not just a pane, since the keyboard, the switch of tabs and the panes
// beside the screen all take part.
TEST(AllToolsScreen, ExpandsSearchesOpensAndCollapses) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  app->expand_all_tools();
  EXPECT_TRUE(app->tools.all_tools_expanded);
  frames.run(*app);
  // Scans the nodes anew on each call, so the answer is about the frame run last.
  auto has = [&](std::string_view label) {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label) return true;
    return false;
  };
  EXPECT_TRUE(has("Collapse all tools"));
  EXPECT_TRUE(has("Measure objects"));
  int fields = 0;
  // The counter sits behind the role test and goes up only for text inputs. The size limits are
  // checked on each one found, and the count afterwards makes sure that there was exactly one.
  for (const auto& n : frames.ctx.access().nodes())
    if (n.role == tk::Role::TextInput && ++fields) {
      EXPECT_GE(n.bounds.height(), 30.0f) << "the search field's height";
      EXPECT_LE(n.bounds.width(), 520.0f) << "the search field's width";
    }
  EXPECT_EQ(fields, 1);

  // Nothing else has the keyboard: typing goes into the search.
  frames.pending.push_back(tk::event::Text{"rot"});
  frames.run(*app);
  EXPECT_EQ(app->tools.all_tools_query, "rot");
  // The query is stored in the frame that gets the text; the filtered cards are checked after a
  // further frame.
  frames.run(*app);
  EXPECT_TRUE(has("Edit a PDF"));
  EXPECT_TRUE(has("Organize pages"));
  EXPECT_FALSE(has("Measure objects"));
  app->tools.all_tools_query = "nothing like this";
  frames.run(*app);
  EXPECT_TRUE(has("No tools match your search."));

  // A card opens its group and collapses the screen.
  app->tools.all_tools_query.clear();
  frames.run(*app);
  const tk::AccessNode* card = nullptr;
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == "Compare files") card = &n;
  ASSERT_NE(card, nullptr);
  // The centre is copied before any frame runs, so the node pointer is not needed after that.
  const tk::Vec2 at = card->bounds.center();
  frames.pending.push_back(tk::event::PointerMoved{at});
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  // The press and the release go into separate frames, as in Pane::click_at.
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded);
  ASSERT_TRUE(app->tools.active_tool);
  EXPECT_EQ(std::get<std::string>(*app->tools.active_tool), "compare");
  EXPECT_EQ(app->tools.all_tools_query, "") << "the query is the user's until they change it";

  // Escape collapses it; so does going to another place.
  app->expand_all_tools();
  frames.run(*app);
  frames.key(tk::Key::Escape, {});
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded);

  app->expand_all_tools();
  frames.run(*app);
  open_one(*app, frames);
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded);
  // Another tab: its panes are back in the very frame that collapses the screen.
  open_one(*app, frames);
  // Keeps the index of the newer tab, then goes to the first one. A frame runs there before the
  // screen is expanded, so the later return to the second tab is the change of place that
  // collapses it.
  const auto second = app->docs.active;
  app->docs.active = 0;
  frames.run(*app);
  app->expand_all_tools();
  frames.run(*app);
  EXPECT_FALSE(has("Back to all tools")) << "no pane beside the screen";
  app->docs.active = second;
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded);
  EXPECT_TRUE(has("Back to all tools"));
  app->docs.active.reset();
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded) << "coming back does not reopen it";
}

// Escape turns the screen off unless something over it (a dialog, a
// prompt, the palette) has it; the press is counted, not taken, so the
// rest of the frame still sees it.
TEST(AllToolsScreen, EscapeIsCountedNotTaken) {
  // Both cases send the same key press. Without a modal the screen turns itself off and reports
  // that it drew nothing; with one it stays on and is drawn. Both results therefore equal modal.
  for (const bool modal : {false, true}) {
    tk::Context ctx;
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.events = {tk::event::Key{tk::Key::Escape, true, false, {}}};
    ctx.begin_frame(std::move(raw));
    // The screen is called directly with a state made by hand, without an app, so nothing else can
    // react to the key.
    state::ToolState tools;
    tools.mode = state::Mode::AllTools;
    tools.all_tools_expanded = true;
    tk::Ui ui = ctx.root_ui();
    const atu::Screen shown = atu::screen(ui, tools, {}, modal);
    EXPECT_EQ(tools.all_tools_expanded, modal) << modal;
    EXPECT_EQ(shown.drawn, modal) << modal;
    EXPECT_TRUE(ctx.input().key_pressed(tk::Key::Escape)) << modal;
    (void)ctx.end_frame();
  }
}

// The All Tools screen remembers whether the Combine screen showed when it
// was opened: going from Combine to the home screen (or back) collapses it,
// and with the Combine screen in front it is that screen the list stands in
// for.
TEST(AllToolsScreen, TheCombineScreenIsAPlaceOfItsOwn) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  // A reference into the app's own workflow: setting open and front here stands in for the user
  // moving between the Combine screen and the home screen.
  auto& tab = app->parts().combining().workflow.tab;
  tab.open = tab.front = true;
  frames.run(*app);
  app->expand_all_tools();
  // The place is recorded when the screen is expanded. Later frames compare against it, and a
  // difference collapses the screen.
  EXPECT_TRUE(app->tools.left_panel_target.for_combine) << "opened over the Combine screen";
  frames.run(*app);
  EXPECT_TRUE(app->tools.all_tools_expanded) << "still the same place";
  tab.front = false;  // the home screen in front
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded);
  app->expand_all_tools();
  EXPECT_FALSE(app->tools.left_panel_target.for_combine);
  // This frame, in the same place, must leave the screen open; otherwise the collapse below would
  // prove nothing.
  frames.run(*app);
  ASSERT_TRUE(app->tools.all_tools_expanded);
  tab.front = true;
  frames.run(*app);
  EXPECT_FALSE(app->tools.all_tools_expanded) << "the Combine screen is another place";
}

// ---- The Edit panel ----

struct EditList {
  Pane pane;
  edit::Slots slots;
  // Draws the Edit panel by itself, without carrying out what its rows ask for, so a test can read
  // the requests from slots. The body captures this, so the object must stay where it was made and
  // not be copied or moved.
  explicit EditList(QuarnApp& app) {
    const catalog::ToolGroup* group = catalog::group("edit");
    pane.body = [this, &app, group](tk::Ui& ui) {
      // Emptied before each draw, so slots holds only the requests of the frame drawn last.
      slots = {};
      edit::edit_panel(ui, app.parts().tools_pane().pane(), quarn_desktop::theme::Tokens::light(),
                       group->sections, slots);
    };
  }
  // Clicks and reports what the click frame asked for.
  edit::Slots click(std::string_view label) {
    edit::Slots seen;
    const tk::AccessNode* node = pane.find(label);
    // An ASSERT cannot be used in a function that returns a value, so a missing widget is reported
    // here and the next line returns empty slots.
    EXPECT_NE(node, nullptr) << label;
    if (!node) return seen;
    const tk::Vec2 at = node->bounds.center();
    pane.frames.pending.push_back(tk::event::PointerMoved{at});
    pane.frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    pane.draw();
    pane.frames.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    pane.draw();
    // Copied right after the release frame, because the draw that follows resets slots.
    seen = slots;
    pane.draw();
    return seen;
  }
};

TEST(EditPanel, ListsContentRowsAndRunsWhatTheyName) {
  auto app = QuarnApp::create();
  EditList list(*app);
  list.pane.draw();
  list.pane.draw();
  for (const char* label : {"Organize pages", "Text", "Image", "Header and footer", "Watermark", "Link"})
    EXPECT_TRUE(list.pane.has(label)) << label;
  // The first three are behind "More", as the end of this test shows. "Edit text & images" has no
  // row even then.
  for (const char* label : {"Bates numbering", "Background", "Attach file", "Edit text & images"})
    EXPECT_FALSE(list.pane.has(label)) << label;
  for (const char* label : {"Combine files", "Redact a PDF", "Prepare a form"})
    EXPECT_TRUE(list.pane.has(label));

  // The quick page actions follow whether their commands can run.
  for (const char* id : {"page.rotate", "page.insert", "page.delete", "page.extract"}) {
    const catalog::ToolItem* item = quarn_desktop::commands::catalogue_item(id);
    ASSERT_NE(item, nullptr);
    const tk::AccessNode* button = list.pane.find(std::string(item->title));
    ASSERT_NE(button, nullptr) << id;
    const auto* spec = quarn_engine::commands::command(id);
    // Compared with the app's own answer and not with a fixed value, so the check holds whether or
    // not a command can run without a document. An id without a command must give a disabled
    // button.
    EXPECT_EQ(button->enabled, spec && app->command_enabled(*spec)) << id;
  }

  EXPECT_EQ(list.click("Text").command, "edit.text");
  EXPECT_EQ(list.click("Organize pages").command, "page.organize") << "no document: the command itself";
  // A row that leads to another tool group fills group instead of command.
  EXPECT_EQ(list.click("Redact a PDF").group, "redact");

  // A row with several commands opens its menu instead of running its own.
  const edit::Slots opened = list.click("Header and footer");
  EXPECT_FALSE(opened.command);
  ASSERT_TRUE(list.pane.has("Remove header & footer"));
  EXPECT_TRUE(list.pane.find("Update header & footer\u2026")->enabled)
      << "no document: every entry is offered";
  EXPECT_EQ(list.click("Remove header & footer").command, "edit.header_footer.remove");
  // One more draw, after which the menu must be gone: picking an entry closes it.
  list.pane.draw();
  EXPECT_FALSE(list.pane.has("Remove header & footer"));

  list.click("More");
  for (const char* label : {"Bates numbering", "Background", "Attach file"})
    EXPECT_TRUE(list.pane.has(label));
  EXPECT_FALSE(list.pane.has("Edit text & images"));
  EXPECT_TRUE(list.pane.has("Less"));
}

// The glyph and icon quads the last frame painted in one colour inside a
// rectangle: their count and the box they cover.
struct Ink {
  int vertices = 0;
  std::optional<tk::Rect> box;
};
// Looks through the vertices of the frame's draw lists for those with exactly this colour that lie
// in the rectangle, give or take half a point. The box stays empty if there are none, so test it
// before use. The draw data belongs to the last frame.
Ink ink_in(const tk::FrameOutput& out, tk::Rect within, tk::Color32 colour) {
  Ink ink;
  if (!out.draw_data) return ink;
  const ImU32 want = colour.to_imgui();
  for (int l = 0; l < out.draw_data->CmdListsCount; ++l)
    for (const ImDrawVert& v : out.draw_data->CmdLists[l]->VtxBuffer) {
      const tk::Vec2 at{v.pos.x, v.pos.y};
      if (v.col != want || !within.expand(0.5f).contains(at)) continue;
      ++ink.vertices;
      // A vertex counts as a rectangle of no size, and uniting these gives the smallest box around
      // all of them.
      const tk::Rect p = tk::Rect::from_min_max(at, at);
      ink.box = ink.box ? ink.box->unite(p) : p;
    }
  return ink;
}

// Each page tile shows its item's label under its icon, whole, in every
// language of the interface, in the width the Edit panel has in a Tools
// pane of the default width; the label is also the tile's name.
TEST(EditPanel, PageTilesShowTheirLabelsUnderTheirIcons) {
  namespace i18n = quarn_desktop::i18n;
  auto app = QuarnApp::create();
  EditList list(*app);
  // The page actions need a document to be enabled, and the enabled state is asserted for each
  // tile below.
  open_one(*app, list.pane.frames);
  // Four tiles with three gaps of 6 points have to fit in here, which leaves about 209 points for
  // the tiles together and makes long translations the hard case.
  list.pane.size.x = 245;  // 227 points for the rows
  const char* const labels[] = {"Rotate pages", "Insert pages", "Delete pages", "Extract pages"};
  const auto tokens = quarn_desktop::theme::Tokens::get(list.pane.frames.ctx);
  for (const char* code : {"en", "ru", "es"}) {
    const auto lang = i18n::Lang::from_code(code);
    ASSERT_TRUE(lang) << code;
    // The language is a setting shared by the whole program and not part of the app, so it is set
    // back after the loop.
    i18n::set_current(*lang);
    list.pane.draw();
    list.pane.draw();
    std::optional<tk::Rect> previous;
    for (const char* english : labels) {
      const std::string label = i18n::t(english);
      const tk::AccessNode* tile = list.pane.find(label);
      ASSERT_NE(tile, nullptr) << code << ": " << label;
      ASSERT_TRUE(tile->enabled) << label;
      const tk::Rect r = tile->bounds;
      // The first tile has no left neighbour, so the gap is measured from the second one on.
      if (previous) {
        EXPECT_NEAR(r.min.x - previous->max.x, 6.0f, 0.01f) << label;
      }
      EXPECT_LE(r.max.x, 227.5f) << label;
      previous = r;
      const Ink icon = ink_in(list.pane.frames.last, r, tokens.icon);
      const Ink text = ink_in(list.pane.frames.last, r, tokens.text);
      ASSERT_TRUE(icon.box && text.box) << code << ": " << label;
      // y grows downwards: the top of the text must not lie above the bottom of the icon.
      EXPECT_GE(text.box->min.y, icon.box->max.y) << label;
      // One quad a letter: the whole label, nothing cut off.
      const auto letters = std::count_if(label.begin(), label.end(),
                                         [](char c) { return c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
      // Counts characters and not bytes: UTF-8 continuation bytes have 10 as their top bits and
      // are skipped, and so are spaces, which paint no quad. "Rotate pages" has 11 letters and so
      // needs 44 vertices. A shortened label would give a different number.
      EXPECT_EQ(text.vertices, 4 * letters) << code << ": " << label;
    }
  }
  i18n::set_current({});
  list.pane.draw();
  EXPECT_EQ(list.click("Rotate pages").command, "page.rotate");
  app->shutdown();
}

// The format of what is being worked on comes after the Edit panel's own
// rows.
TEST(EditPanel, TheFormatSectionFollowsThePanelsRows) {
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("edit");
  app->tools.mode = state::Mode::Edit;
  // The armed text tool is what the panel shows a format for, although there is no document and
  // nothing is selected.
  app->tools.quick_tool = state::tool::AddText{};
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  const tk::AccessNode* format = pane.find("FORMAT TEXT");
  const tk::AccessNode* last_row = pane.find("Prepare a form");
  ASSERT_NE(format, nullptr);
  ASSERT_NE(last_row, nullptr);
  // y grows downwards, so the section's top must lie below the bottom edge of the panel's last
  // row.
  EXPECT_GT(format->bounds.min.y, last_row->bounds.max.y);
}

TEST(EditPanel, OrganizeOpensTheGridWithADocumentAndTheHeaderActs) {
  auto app = QuarnApp::create();
  Pane pane(tools_pane(*app));
  // Uses the pane's own frames, so the app and the lone pane share one context and one clock.
  open_one(*app, pane.frames);
  app->tools.active_tool = std::string("edit");
  pane.draw();
  pane.draw();
  EXPECT_TRUE(pane.has("Edit a PDF"));
  pane.click("Organize pages");
  ASSERT_TRUE(app->tools.active_tool);
  EXPECT_EQ(std::get<std::string>(*app->tools.active_tool), "organize");
  // With a document the row opens the page grid of the view as well as the group. Without one the
  // panel only asks for the command, as the list test above shows.
  EXPECT_TRUE(app->view_state.views[0].organize);

  // Undoes both effects of the click, the grid and the group, so that the Edit panel is drawn
  // again.
  app->view_state.views[0].organize = false;
  app->tools.active_tool = std::string("edit");
  pane.draw();
  app->docs.notices.toast.reset();
  pane.click("Preferences");
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->dialog_state.dialog->kind, state::DialogKind::Preferences);
  app->dialog_state.dialog.reset();

  // In the edit mode the panel is the mode's own: no way back.
  app->tools.mode = state::Mode::Edit;
  pane.draw();
  // The title changes with the mode as well: "Edit" here, "Edit a PDF" when the group is opened
  // from the list.
  EXPECT_TRUE(pane.has("Edit"));
  EXPECT_FALSE(pane.has("Back to all tools"));
  app->tools.mode = state::Mode::AllTools;
  pane.draw();
  pane.click("Back to all tools");
  EXPECT_FALSE(app->tools.active_tool);
}

TEST(StampPalette, ListsTheStandardStampsAndArmsThePickedOne) {
  auto app = QuarnApp::create();
  app->tools.active_tool = std::string("stamp");
  app->tools.quick_tool = state::tool::Stamp{"TQDynApproved"};
  Pane pane(tools_pane(*app));
  pane.draw();
  pane.draw();
  const auto approved = pane.all("APPROVED");
  // Two stamps share this label, one in the Dynamic group and one among the others. The test must
  // stop here on any other count, because both entries are indexed below.
  ASSERT_EQ(approved.size(), 2u);
  EXPECT_EQ(pane.all("CONFIDENTIAL").size(), 2u);
  for (std::string_view label : {"APPROVED", "CONFIDENTIAL", "DRAFT", "RECEIVED", "WITNESS", "SIGN HERE"})
    for (const auto* n : pane.all(label)) {
      EXPECT_TRUE(n->enabled) << label;
      EXPECT_FALSE(n->description && n->description->ends_with("\u2014 Planned")) << label;
    }
  // The Dynamic group comes first: the first "APPROVED" is the selected one.
  EXPECT_EQ(approved[0]->selected, true);
  EXPECT_NE(approved[1]->selected, true);
  pane.click_at(approved[1]->bounds.center());
  // The label is the same for both, so the kind tells which one was armed: it goes from
  // "TQDynApproved" to "Approved".
  EXPECT_EQ(std::get<state::tool::Stamp>(app->tools.quick_tool).kind, "Approved");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
