// The side panes: opening and closing, which panes show, width limits, the
// layout record with its older form, the Inspector header's counts, the
// requests the host carries out, and the automation entry points.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "app_harness.hpp"
#include "layers_pdf.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/panels/right_panel.hpp"
#include "quarn_desktop/panels/side_panels.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace app_test;
using nlohmann::json;
using quarn_desktop::panels::side_panels::Pane;
using quarn_desktop::panels::side_panels::SidePanels;
using quarn_desktop::panels::side_panels::ToolsSide;
using quarn_desktop::state::Mode;
using quarn_desktop::state::RightPanel;
using quarn_desktop::state::ToolState;
namespace sp = quarn_desktop::panels::side_panels;
namespace panels = quarn_desktop::panels;
namespace right = quarn_desktop::panels::right;

TEST(SidePanelRules, ClosingAndOpeningKeepTheUsersLastWord) {
  ToolState s;
  sp::open_side(s, RightPanel::Comments);
  // Closing leaves three traces: the general closed mark, the comments mark because Comments was
  // the view showing, and the view's name in last_right_panel. Opening Comments again clears both
  // marks.
  sp::close_side(s);
  EXPECT_FALSE(s.right_panel);
  EXPECT_TRUE(s.comments_panel_closed);
  EXPECT_TRUE(s.right_panel_closed);
  EXPECT_EQ(s.last_right_panel, RightPanel::Comments);

  sp::open_side(s, RightPanel::Comments);
  EXPECT_FALSE(s.comments_panel_closed);
  EXPECT_FALSE(s.right_panel_closed);

  // Another view closed leaves the comments mark alone.
  sp::open_side(s, RightPanel::Layers);
  sp::close_side(s);
  EXPECT_FALSE(s.comments_panel_closed);
  EXPECT_TRUE(s.right_panel_closed);
  // The name is what a later request to open the side panel without naming a view goes back to.
  EXPECT_EQ(s.last_right_panel, RightPanel::Layers);

  // Closing a closed panel in Read mode only drops the put-aside view.
  ToolState read;
  read.mode = Mode::Read;
  // In Read mode the view put aside is held here while right_panel itself is empty. Nothing
  // visible is closed, so neither closed mark may be set.
  read.read_mode_right_panel = RightPanel::Pages;
  sp::close_side(read);
  EXPECT_FALSE(read.read_mode_right_panel);
  EXPECT_FALSE(read.right_panel_closed);
  EXPECT_FALSE(read.comments_panel_closed);
}

TEST(SidePanelRules, WhichPanesShow) {
  // One row per combination of mode, flags, document and side view. The expected panes are
  // compared as a list, so their order counts too: Tools comes before Inspector.
  struct Case {
    Mode mode;
    bool expanded;
    bool tools_open;
    bool document;
    std::optional<RightPanel> side;
    std::vector<Pane> panes;
  };
  const Case cases[] = {
      {Mode::Edit, false, true, true, RightPanel::Layers, {Pane::Tools, Pane::Inspector}},
      {Mode::Edit, false, false, true, RightPanel::Layers, {Pane::Inspector}},
      {Mode::Edit, false, true, false, RightPanel::Layers, {Pane::Tools}},  // no document: no Inspector
      {Mode::Edit, false, true, true, std::nullopt, {Pane::Tools}},
      {Mode::Read, false, true, true, RightPanel::Pages, {Pane::Inspector}},  // Read hides Tools
      {Mode::AllTools, true, true, true, RightPanel::Pages, {}},              // the All Tools screen
      {Mode::AllTools, false, true, true, RightPanel::Pages, {Pane::Tools, Pane::Inspector}},
  };
  for (const auto& c : cases) {
    ToolState s;
    s.mode = c.mode;
    s.all_tools_expanded = c.expanded;
    s.left_panel_open = c.tools_open;
    s.right_panel = c.side;
    // The mode is streamed as a number, because the enum has no printable form of its own here.
    EXPECT_EQ(sp::shown_panes(s, c.document), c.panes) << static_cast<int>(c.mode) << c.expanded << c.tools_open;
  }
}

TEST(SidePanelRules, ResizesStayWithinEachPanesLimits) {
  namespace rq = weft_ui::panes::request;
  // Widths that are not finite are ignored and not limited: infinity leaves Tools at 272 where 700
  // becomes 520, and NaN leaves the Inspector at 330.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Pane pane;
    float asked;
    float tools;
    float side;
  };
  // Tools is kept within 273 to 520 and the Inspector within 260 to 520. The default Tools width
  // of 272 lies just below its own minimum, so 272 means untouched and 273 means limited.
  const Case cases[] = {
      {Pane::Tools, 100, 273, 330},  {Pane::Tools, 700, 520, 330},    {Pane::Tools, 300, 300, 330},
      {Pane::Inspector, 100, 272, 260}, {Pane::Inspector, 9999, 272, 520}, {Pane::Inspector, nan, 272, 330},
      {Pane::Tools, std::numeric_limits<float>::infinity(), 272, 330},
  };
  for (const auto& c : cases) {
    // Both records start from their defaults in each row, so checking both widths also shows that
    // resizing one pane leaves the other alone.
    ToolState s;
    SidePanels layout;
    sp::apply_pane_request(s, layout, rq::Resize<Pane>{c.pane, c.asked});
    EXPECT_EQ(layout.tools_width, c.tools) << c.asked;
    EXPECT_EQ(layout.side_width, c.side) << c.asked;
  }
  ToolState s;
  s.right_panel = RightPanel::Comments;
  SidePanels layout;
  // Closing Tools clears just its own flag, and the side view stays open.
  sp::apply_pane_request(s, layout, rq::Close<Pane>{Pane::Tools});
  EXPECT_FALSE(s.left_panel_open);
  EXPECT_TRUE(s.right_panel);
  // Closing the Inspector by request follows the same rules as close_side, so closing it on
  // Comments also sets the comments mark.
  sp::apply_pane_request(s, layout, rq::Close<Pane>{Pane::Inspector});
  EXPECT_FALSE(s.right_panel);
  EXPECT_TRUE(s.comments_panel_closed);
}

// Builds a leaf of the older layout tree, {"Tabs": {"panels": names}}. An empty list of names
// gives a leaf that holds no pane.
json group(const json& names) {
  json tabs = json::object();
  tabs["panels"] = names;
  json node = json::object();
  node["Tabs"] = tabs;
  return node;
}

// Builds an inner node whose children lie side by side, first on the left. The size is either an
// object from fixed() or a plain string such as "System", which gives no width.
json split(const json& first, const json& second, const json& size) {
  json s = json::object();
  s["axis"] = "Horizontal";
  s["first"] = first;
  s["second"] = second;
  s["size"] = size;
  json node = json::object();
  node["Split"] = s;
  return node;
}

// The key tells which child the width belongs to: fixed("FixedFirst", 250) gives {"FixedFirst":
// 250.0} and measures the first child, FixedSecond the second.
json fixed(const char* which, double width) {
  json size = json::object();
  size[which] = width;
  return size;
}

// The preferences with an older layout of that root.
json docking_with(const json& root) {
  // The reader reaches the tree by the path docking, layout, root, so each of these levels has to
  // be there.
  json docking = json::object();
  docking["layout"] = json::object({{"root", root}});
  json prefs = json::object();
  prefs["docking"] = docking;
  return prefs;
}

// Works on its own copy of the base, so a shared value can be extended for one row without
// changing the others.
json also(json base, const char* key, const json& value) {
  base[key] = value;
  return base;
}

// A split chain `depth` levels deep ending in the Tools pane alone, with
// the canvas at the top level.
json deep_tree(int depth) {
  json node = group(json::array({"tools"}));
  // Each round makes the tree so far the first child of a new split 300 wide. The final split adds
  // one more level, so deep_tree(10) puts Tools eleven levels below the root while the canvas
  // stays one level below it.
  for (int i = 0; i < depth; ++i) node = split(node, group(json::array()), fixed("FixedFirst", 300));
  return split(node, group(json::array({"canvas"})), "System");
}

TEST(SidePanelLayout, RecordsAndOlderLayoutsReadBack) {
  // One preferences value and what must be restored from it. An empty tools_open means the
  // preferences say nothing about it, which is different from false.
  struct Row {
    const char* what;
    json prefs;
    float tools_width;
    float side_width;
    ToolsSide tools_side;
    ToolsSide rail_side;
    std::optional<bool> tools_open;
    bool side_closed;
  };
  // The entry with the number 7 for a name has to be passed over without spoiling the canvas
  // beside it. The 3 in canvas_only does the same for a Tabs node.
  json entries = json::array({json::object({{"panel", "canvas"}}), json::object({{"panel", 7}})});
  json stack = json::object();
  stack["Stack"] = json::object({{"entries", entries}});
  // Tools takes the first 250 of a split with the canvas. The restored width is limited as a
  // resize would be, so 250 reads back as 273.
  const json tools_first = split(group(json::array({"tools"})), stack, fixed("FixedFirst", 250));
  const json canvas_only = group(json::array({"canvas", 3}));
  // A hidden pane is not in the tree but in a separate list, together with the place and size it
  // would return to. The Inspector's 400 is read from here, and being hidden makes side_closed
  // true.
  json hidden_entry = json::object();
  hidden_entry["placement"] = json::object({{"Split", "Right"}});
  hidden_entry["size"] = fixed("FixedSecond", 400);
  json hidden_inspector = json::object();
  hidden_inspector["layout"] = json::object({{"root", canvas_only}, {"floating", json::array()}});
  // The explicit arrays are needed: nlohmann turns a braced list of pairs that begin with a string
  // into an object, while this record is a list of [name, entry] pairs.
  hidden_inspector["hidden"] = json::array({json::array({"inspector", hidden_entry})});
  // A side_panels record stops the older layout from being read even if its version is not
  // understood: the version 2 row gives the defaults, not 273. In a version 1 record each bad
  // value falls back alone, so a text width or a capital "Right" costs just that setting. An older
  // layout without a canvas is ignored altogether, including docking_left_open beside it.
  const Row rows[] = {
      {"nothing", json::object(), 272, 330, ToolsSide::Left, ToolsSide::Right, std::nullopt, false},
      {"not an object", json::array(), 272, 330, ToolsSide::Left, ToolsSide::Right, std::nullopt, false},
      {"version 2",
       also(docking_with(tools_first), "side_panels", json::object({{"version", 2}, {"tools_width", 400}})),
       272, 330, ToolsSide::Left, ToolsSide::Right, std::nullopt, false},
      {"limits",
       {{"side_panels", {{"version", 1}, {"tools_width", 100}, {"side_width", 9999}, {"tools_open", false}}}},
       273, 520, ToolsSide::Left, ToolsSide::Right, false, false},
      {"text width, capital side",
       {{"side_panels", {{"version", 1}, {"tools_width", "wide"}, {"tools_side", "Right"}, {"tools_open", "yes"}}}},
       272, 330, ToolsSide::Left, ToolsSide::Right, std::nullopt, false},
      {"sides",
       {{"side_panels", {{"version", 1}, {"tools_side", "right"}, {"rail_side", {{"left", nullptr}}}, {"side_width", 300}}}},
       272, 300, ToolsSide::Right, ToolsSide::Left, std::nullopt, false},
      {"older split", docking_with(tools_first), 273, 330, ToolsSide::Left,
       ToolsSide::Right, true, true},
      {"older hidden inspector", also(json::object({{"docking", hidden_inspector}}), "docking_left_open", true), 272, 400,
       ToolsSide::Left, ToolsSide::Right, true, true},
      {"older without canvas",
       also(docking_with(group(json::array({"tools"}))), "docking_left_open", true), 272,
       330, ToolsSide::Left, ToolsSide::Right, std::nullopt, false},
      {"older 40 deep", docking_with(deep_tree(40)), 272, 330, ToolsSide::Left,
       ToolsSide::Right, false, true},
      {"older 10 deep", docking_with(deep_tree(10)), 300, 330, ToolsSide::Left,
       ToolsSide::Right, true, true},
  };
  for (const auto& row : rows) {
    // Restoring takes the whole preferences and accepts any JSON value; an array in place of an
    // object gives the defaults.
    const sp::Restored r = sp::restore(row.prefs);
    EXPECT_EQ(r.layout.tools_width, row.tools_width) << row.what;
    EXPECT_EQ(r.layout.side_width, row.side_width) << row.what;
    EXPECT_EQ(r.layout.tools_side, row.tools_side) << row.what;
    EXPECT_EQ(r.layout.rail_side, row.rail_side) << row.what;
    EXPECT_EQ(r.tools_open, row.tools_open) << row.what;
    EXPECT_EQ(r.side_closed, row.side_closed) << row.what;
  }
  // A pane found deeper than the tree is read is not found at all.
  EXPECT_EQ(sp::find(deep_tree(40), "tools", 0).kind, sp::LayoutFind::Kind::NotFound);
  // The canvas is a direct child of the root, so the depth of the other branch does not hide it.
  // That is why the row 40 deep still counts as a usable layout, with Tools closed because it was
  // not found.
  EXPECT_EQ(sp::find(deep_tree(40), "canvas", 0).kind, sp::LayoutFind::Kind::Split);
}

TEST(SidePanelLayout, TheRecordWritesWhatItReads) {
  // The four values all differ from their defaults, so a setting lost on the way would come back
  // as its default and fail the comparison below.
  SidePanels layout{300, 410, ToolsSide::Right, ToolsSide::Left};
  // Whether Tools is open belongs to the ToolState and not to the layout, so it is passed in here
  // and comes back as a separate member of Restored.
  const json written = layout.to_json(false);
  // The whole text is compared, which works because nlohmann keeps the keys of an object sorted.
  EXPECT_EQ(written.dump(),
            R"({"rail_side":"left","side_width":410.0,"tools_open":false,"tools_side":"right","tools_width":300.0,"version":1})");
  const sp::Restored back = sp::restore(json{{"side_panels", written}});
  EXPECT_EQ(back.layout, layout);
  EXPECT_EQ(back.tools_open, false);
  // A width that is not finite is written as null and reads as the default.
  layout.side_width = std::numeric_limits<float>::infinity();
  const json odd = layout.to_json(true);
  EXPECT_TRUE(odd["side_width"].is_null());
  // Infinity is not taken as a very large width: it comes back as 330 and not as the upper limit
  // of 520.
  EXPECT_EQ(sp::restore(json{{"side_panels", odd}}).layout.side_width, 330);
}

TEST(SidePanelTexts, ByteCountsAndHeaderLines) {
  EXPECT_EQ(panels::byte_count(0), "0 bytes");
  EXPECT_EQ(panels::byte_count(1), "1 byte");
  EXPECT_EQ(panels::byte_count(2), "2 bytes");

  quarn_render::inspect::DocInfo info;
  info.pages.resize(3);
  using Annotation = quarn_render::inspect::model::Annotation;
  Annotation note;
  note.subtype = "Text";
  Annotation reply = note;
  // Having a target in in_reply_to is what makes an annotation a reply; the value (0, 0) points at
  // the first note.
  reply.in_reply_to = std::pair<std::size_t, std::size_t>{0, 0};
  Annotation status = reply;
  // The status mark is a copy of the reply, so it has a target as well. The state alone keeps it
  // out of the reply count.
  status.state = "Accepted";
  Annotation popup;
  popup.subtype = "Popup";
  info.annotations = {note, note, reply, status, popup};
  // Of the five annotations the two notes are comments and one is a reply. The status mark and the
  // popup are counted in neither number.
  EXPECT_EQ(right::title_count(RightPanel::Comments, info), 2u);
  EXPECT_EQ(right::reply_count(RightPanel::Comments, info), 1u);
  EXPECT_EQ(right::reply_count(RightPanel::Pages, info), 0u);
  EXPECT_EQ(right::title_count(RightPanel::Pages, info), 3u);
  // No number at all, as opposed to 0: the header of this view shows no count.
  EXPECT_FALSE(right::title_count(RightPanel::Bookmarks, info));
  // Compare counts the differences of the document's comparison, none
  // without one; a comparison without differences counts 0.
  EXPECT_FALSE(right::title_count(RightPanel::Compare, info));
  quarn_desktop::workflows::compare_ui::CompareState compared;
  EXPECT_EQ(right::title_count(RightPanel::Compare, info, &compared), 0u);
  compared.comparison.changes.resize(3);
  EXPECT_EQ(right::title_count(RightPanel::Compare, info, &compared), 3u);
  // The comparison of another document counts nothing in this one.
  compared.new_doc = quarn_desktop::DocId{7};
  // Returns the same pointer it was given if new_doc is the document asked for, and null
  // otherwise, so the result can go straight to title_count.
  EXPECT_EQ(right::own_comparison(&compared, quarn_desktop::DocId{7}), &compared);
  EXPECT_EQ(right::own_comparison(&compared, quarn_desktop::DocId{8}), nullptr);
  EXPECT_EQ(right::own_comparison(nullptr, quarn_desktop::DocId{7}), nullptr);
  // Without replies there is no line, rather than one that says 0 replies.
  EXPECT_FALSE(right::replies_line(0));
  EXPECT_EQ(right::replies_line(1), "1 reply");
  EXPECT_EQ(right::replies_line(2), "2 replies");
  // A single selected page is not worth a line; the text begins at two, and other views such as
  // Comments give none.
  EXPECT_FALSE(right::selected_line(RightPanel::Pages, 1));
  EXPECT_EQ(right::selected_line(RightPanel::Pages, 2), "2 pages selected");
  EXPECT_FALSE(right::selected_line(RightPanel::Comments, 2));
  EXPECT_EQ(right::title(RightPanel::Accessibility), "Accessibility Checker");
}

TEST(SidePanelAutomation, PanelCommandsCheckEverythingFirst) {
  TempDir dir;
  auto app = started(dir);
  app->tools.right_panel.reset();
  // The side panel starts closed with Bookmarks as its last view, so the request to open it
  // further down, which names no view, must bring Bookmarks back.
  app->tools.last_right_panel = RightPanel::Bookmarks;
  struct Case {
    json params;
    std::optional<std::string> error;
  };
  // The last two rows join one good value with one bad one. A command that applied values as it
  // read them would already have set the width to 300 or opened the panel before it failed.
  const Case failing[] = {
      {json{{"panel", "Side"}}, "panel must be \"tools\" or \"side\""},
      {json::object(), "panel must be \"tools\" or \"side\""},
      {json{{"panel", "side"}, {"open", "yes"}, {"width", 300}}, "open must be a boolean"},
      {json{{"panel", "side"}, {"open", true}, {"width", "wide"}}, "width must be a finite number"},
  };
  // Taken once before the failing commands and compared after each, so even a partial change in
  // the reported state would show.
  const json before = app->parts().side_panes().state();
  for (const auto& c : failing) {
    auto r = app->parts().side_panes().command(sp::Form::Panel, c.params);
    ASSERT_FALSE(r) << c.params.dump();
    EXPECT_EQ(r.error(), *c.error);
    EXPECT_EQ(app->parts().side_panes().state(), before) << c.params.dump();
  }
  // Nothing asked: nothing changes.
  const json unchanged = json::object({{"side_panels", before}});
  // Naming a panel without asking for anything is valid and answers with the current state.
  EXPECT_EQ(app->parts().side_panes().command(sp::Form::Panel, json::object({{"panel", "side"}})).value(), unchanged);

  // A null width counts as not given, unlike the text "wide", which is an error.
  auto opened = app->parts().side_panes().command(sp::Form::Panel, json{{"panel", "side"}, {"open", true}, {"width", nullptr}});
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["side_panels"]["side_panel"], "Bookmarks");
  EXPECT_EQ((*opened)["side_panels"]["side_open"], true);

  // Without "open" the pane stays as it was, here open. The width goes through the same limits as
  // a drag, so 100 becomes 273.
  auto tools = app->parts().side_panes().command(sp::Form::Panel, json{{"panel", "tools"}, {"width", 100}});
  ASSERT_TRUE(tools);
  EXPECT_EQ(app->parts().side_panes().layout.tools_width, 273);
  EXPECT_TRUE(app->tools.left_panel_open);

  // Both parts are carried out although the panel closes: 900 is limited to 520 and kept for the
  // next time it opens.
  auto closed = app->parts().side_panes().command(sp::Form::Panel, json{{"panel", "side"}, {"open", false}, {"width", 900}});
  ASSERT_TRUE(closed);
  EXPECT_EQ(app->parts().side_panes().layout.side_width, 520);
  EXPECT_FALSE(app->tools.right_panel);
  EXPECT_TRUE(app->tools.right_panel_closed);
  EXPECT_EQ((*closed)["side_panels"]["side_panel"], nullptr);

  app->tools.left_panel_open = false;
  app->parts().side_panes().layout.tools_side = ToolsSide::Right;
  // The reset puts back the whole layout, sides included, and opens Tools again. It does not open
  // the side panel, which the state below still reports as closed.
  ASSERT_TRUE(app->execute("ui.dock.reset"));
  EXPECT_EQ(app->parts().side_panes().layout, SidePanels{});
  EXPECT_TRUE(app->tools.left_panel_open);
  EXPECT_EQ(app->parts().side_panes().state(),
            (json{{"side_open", false}, {"side_panel", nullptr}, {"side_width", 330.0}, {"tools_open", true},
                  {"tools_side", "left"}, {"tools_width", 272.0}}));
}

// Returned as an optional so that it can be handed to carry_out and compared with the stored value
// as it is. It renames the bookmark at path {0}.
std::optional<quarn_desktop::editing::bookmarks::Renaming> editing_rename() {
  return quarn_desktop::editing::bookmarks::Renaming{{0}, "Draft"};
}

// Looks through the nodes of one role for an exact label, so a label that merely contains the text
// does not count.
bool has_node(const Frames& frames, tk::Role role, std::string_view label) {
  for (const auto* n : frames.nodes(role))
    if (n->label == label) return true;
  return false;
}

// An application with the layered PDF open in its one tab.
struct LayeredApp {
  // Declared before the application so that it is destroyed after it: members go in reverse order,
  // and the application may use the folder until it ends.
  TempDir dir;
  std::unique_ptr<QuarnApp> app;
  Frames frames;

  LayeredApp() {
    // The file has to be written before the application starts, because its path is passed as a
    // start argument.
    auto pdf = dir.write("layers.pdf", layers_pdf::bytes());
    app = started(dir, {}, {pdf.string()});
    // Opening takes an unknown number of frames, so frames run until both the tab and its view
    // exist. EXPECT is used because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_TRUE(frames_until(frames, *app,
                             [&] { return app->docs.tabs.size() == 1 && !app->view_state.views.empty(); }));
  }
  // Looks the document up again on each call, so a test reads the present state after an edit. The
  // first view must exist.
  const quarn_engine::document::Document& doc() const {
    return *app->docs.session.get(app->view_state.views[0].doc);
  }
};

TEST(SidePanelRequests, LayerRequestsAndJumpsAreCarriedOut) {
  LayeredApp t;
  QuarnApp& app = *t.app;
  ASSERT_EQ(t.doc().info().layers.size(), 1u);

  panels::InspectorRequests out;
  out.layer_visibility = panels::LayerVisibility{0, false};
  // Stands for what the host does after drawing the Inspector: the panel fills in requests, and
  // this call applies them to the document of the given id.
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, std::nullopt);
  EXPECT_FALSE(t.doc().info().layers[0].visible);

  // A layer index from an older summary is dropped.
  out = {};
  // The document has one layer, so index 3 would reach past the end of the list. The request has
  // to be dropped without touching layer 0, which stays hidden.
  out.layer_visibility = panels::LayerVisibility{3, true};
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, std::nullopt);
  EXPECT_FALSE(t.doc().info().layers[0].visible);

  out = {};
  out.reset_layers = true;
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, std::nullopt);
  EXPECT_TRUE(t.doc().info().layers[0].visible);

  // Jumps: a page past the end stops at the last page; a rectangle marks
  // its place; a close request closes the side panel.
  app.tools.right_panel = RightPanel::Comments;
  out = {};
  // The jump and the close request travel together, and both must be carried out in one call.
  out.jump = panels::jump::Rect{0, {100, 100, 200, 150}};
  out.close = true;
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, editing_rename());
  // The reference is taken after carry_out, so it shows the view as the jump left it.
  const auto& view = app.view_state.views[0];
  EXPECT_EQ(view.current_page, 0u);
  ASSERT_TRUE(view.flash);
  EXPECT_EQ(view.flash->page, 0u);
  EXPECT_EQ(view.flash->rect, (std::array<double, 4>{100, 100, 200, 150}));
  EXPECT_TRUE(view.dest_anchor);
  EXPECT_FALSE(app.tools.right_panel);
  // The close request follows the usual closing rules: Comments was showing, so the comments mark
  // is set.
  EXPECT_TRUE(app.tools.comments_panel_closed);
  // The rename passed as the third argument becomes the bookmark state as it is, and passing none
  // further down ends the renaming.
  EXPECT_EQ(app.parts().bookmark_actions().state.renaming, editing_rename());

  out = {};
  // Page 5 is past the end of this document. The view stops at its last page, which is index 0.
  out.jump = panels::jump::Page{5};
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, std::nullopt);
  EXPECT_EQ(app.view_state.views[0].current_page, 0u);
  EXPECT_FALSE(app.parts().bookmark_actions().state.renaming);
}

// A comment card's menu leaves its requests in the view's comment state;
// the Inspector takes them out and carries them out with its own.
TEST(SidePanelRequests, TheInspectorCarriesOutACommentCardsMenuRequests) {
  LayeredApp t;
  QuarnApp& app = *t.app;
  quarn_annot::types::NewAnnotation square;
  square.page = 0;
  square.shape.value = quarn_annot::types::Shape::Square{quarn_geom::Rect{100, 100, 200, 150}};
  ASSERT_TRUE(app.apply_edit(quarn_engine::edit::AddComment{square}));
  std::optional<std::size_t> index;
  // The engine gives the new annotation its index, so it is looked up by page and subtype instead
  // of being assumed.
  for (const auto& c : t.doc().info().annotations)
    if (c.page == 0 && c.subtype == "Square") index = c.index;
  ASSERT_TRUE(index);

  // A card names its comment by page and index. The two requests are set by hand here, in place of
  // choosing the entries in the card's menu.
  auto& comments = app.view_state.views[0].comments;
  comments.default_request = std::pair<std::size_t, std::size_t>{0, *index};
  comments.props_request = std::pair<std::size_t, std::size_t>{0, *index};
  // Adding the comment may itself have left a notice or a dialog. Clearing both means that what is
  // found afterwards comes from carry_out.
  app.docs.notices.toast.reset();
  app.dialog_state.dialog.reset();
  panels::InspectorRequests out;
  // The Inspector's own requests are empty, so whatever happens now was found in the view's
  // comment state. The requests must be gone afterwards, or they would be carried out again in the
  // next frame.
  app.parts().side_panes().carry_out(out, app.view_state.views[0].doc, std::nullopt);
  EXPECT_FALSE(app.view_state.views[0].comments.default_request) << "taken out";
  EXPECT_FALSE(app.view_state.views[0].comments.props_request) << "taken out";
  ASSERT_TRUE(app.docs.notices.toast) << "the look became the tool's default";
  EXPECT_NE(app.docs.notices.toast->text.find("will look like this one"), std::string::npos);
  EXPECT_EQ(app.dialog_state.dialog, quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::CommentProps));
}

TEST(SidePanelFrames, TheRailAndTheInspectorNeedADocument) {
  TempDir dir;
  auto app = started(dir);
  Frames frames;
  // A side view is chosen, but with no document open neither the Inspector nor the rail may
  // appear; the Tools pane does not depend on a document.
  app->tools.right_panel = RightPanel::Layers;
  frames.run(*app);
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(has_node(frames, tk::Role::Pane, "Inspector"));
  EXPECT_TRUE(has_node(frames, tk::Role::Pane, "Tools"));
  EXPECT_FALSE(has_node(frames, tk::Role::Button, "Page thumbnails"));  // no rail

  LayeredApp t;
  t.app->tools.right_panel = RightPanel::Layers;
  t.frames.run(*t.app);
  t.frames.run(*t.app);
  EXPECT_TRUE(has_node(t.frames, tk::Role::Pane, "Inspector"));
  EXPECT_TRUE(has_node(t.frames, tk::Role::Button, "Shapes"));  // the layer's row
  // The test set right_panel directly and not through open_side, so the last view was brought up
  // to date while the frames ran.
  EXPECT_EQ(t.app->tools.last_right_panel, RightPanel::Layers);

  // Read mode shows the page without the Tools pane.
  t.app->switch_mode(Mode::Read);
  // Set after the mode switch, so that nothing the switch does to the side view can replace it.
  t.app->tools.right_panel = RightPanel::Pages;
  t.frames.run(*t.app);
  t.frames.run(*t.app);
  EXPECT_FALSE(has_node(t.frames, tk::Role::Pane, "Tools"));
  EXPECT_TRUE(has_node(t.frames, tk::Role::Pane, "Inspector"));
}

TEST(SidePanelFrames, WidthsAndTheShownViewSurviveARestart) {
  // Shared by both applications and declared outside the inner block, because the second one reads
  // what the first one left here.
  TempDir dir;
  {
    auto app = started(dir);
    app->parts().side_panes().layout.tools_width = 301;
    app->parts().side_panes().layout.side_width = 402;
    // The rail is on the right by default, so this value can reach the second application only
    // through the stored record.
    app->parts().side_panes().layout.rail_side = ToolsSide::Left;
    app->tools.left_panel_open = false;
    app->tools.right_panel = RightPanel::Attachments;
    app->tools.comments_panel_closed = true;
    // Has to run before the block ends and the second application starts on the same folder.
    app->shutdown();
  }
  auto again = started(dir);
  // The tools side was never changed and is still Left. The widths lie within the limits, so they
  // come back exactly.
  EXPECT_EQ(again->parts().side_panes().layout, (SidePanels{301, 402, ToolsSide::Left, ToolsSide::Left}));
  EXPECT_FALSE(again->tools.left_panel_open);
  EXPECT_EQ(again->tools.right_panel, RightPanel::Attachments);
  EXPECT_TRUE(again->tools.comments_panel_closed);
  // The comments mark is stored on its own: it comes back set although another view is showing and
  // the panel as a whole does not count as closed.
  EXPECT_FALSE(again->tools.right_panel_closed);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
