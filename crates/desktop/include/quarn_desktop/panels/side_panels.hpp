#pragma once
// The side panes beside the document area: the navigation rail at one edge,
// the Tools pane and the Inspector pane (the side panel) docked by the
// toolkit's pane host. Each frame the host draws them, then carries out what
// the Inspector's views asked for. Their widths and edges survive restarts
// as the "side_panels" preference record.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/prefs/side_panels.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "weft_ui/panes.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::panels::side_panels {

namespace tk = weft_ui::tk;

// The dockable panes, in their fixed order.
enum class Pane : std::uint8_t { Tools, Inspector };

// The "side_panels" preference record (prefs/side_panels.hpp).
using prefs::side_panels::ToolsSide;
using prefs::side_panels::kToolsMinWidth;
using prefs::side_panels::kSideMinWidth;
using prefs::side_panels::kMaxWidth;
using prefs::side_panels::kToolsDefaultWidth;
using prefs::side_panels::kSideDefaultWidth;
using prefs::side_panels::SidePanels;
using prefs::side_panels::clamp_tools_width;
using prefs::side_panels::clamp_side_width;
using prefs::side_panels::side_from_json;
using prefs::side_panels::Restored;
using prefs::side_panels::restore;
using prefs::side_panels::LayoutFind;
using prefs::side_panels::find;
using prefs::side_panels::OldPanel;
using prefs::side_panels::old_panel;

// ---- Opening and closing ----

// The side panel's close rule (rail, pane close button, a view's close
// request, the control channel, the side-panel toggle).
void close_side(state::ToolState& tools);
// The open rule for a view chosen on the rail.
void open_side(state::ToolState& tools, state::RightPanel panel);
// The panes to show this frame, in order.
std::vector<Pane> shown_panes(const state::ToolState& tools, bool document_active);
// Applies one of the pane host's requests: closing, or a resize held to the
// pane's limits (a width that is not finite is ignored).
void apply_pane_request(state::ToolState& tools, SidePanels& layout,
                        const weft_ui::panes::PaneRequest<Pane>& request);

// ---- Automation ----

// The two forms of the control channel's pane command (Panes::command).
enum class Form : std::uint8_t { Panel, Reset };

// ---- The frame ----

// What the rail and the panes read and change for a frame, and what they
// asked for. The tool state and the pane layout are theirs to change (a
// view chosen on the rail, a pane closed or resized); the rail's commands,
// the Tools pane's asks and the Inspector's requests are carried out once
// the frame has drawn.
struct Frame {
  state::ToolState& tools;
  SidePanels& layout;
  canvas::DocView* view = nullptr;                        // the active tab's view
  const quarn_engine::document::Document* doc = nullptr;  // its document
  bool document_active = false;                           // a document tab is active
  bool bookmark_clipboard = false;  // the bookmark clipboard holds bookmarks
  bool input_blocked = false;       // a dialog or the command palette is open
  bool preparing = false;           // form preparation is under way
  // The bookmark being renamed in place: a working copy the Inspector's
  // views change, stored back once they have drawn.
  std::optional<editing::bookmarks::Renaming> renaming;
  // The Tools pane's body, and the handing over of what it asked.
  std::function<void(tk::Ui&)> tools_body;
  std::function<void()> tools_asked;
  // Draws the navigation rail at the layout's rail edge (chrome::side_rail);
  // without it no rail is drawn.
  std::function<void(tk::Ui&, Frame&)> rail;
  // Asked while drawing.
  std::vector<std::string> commands;             // the rail's, in the order asked
  std::optional<InspectorRequests> inspector;    // set when the Inspector drew
  const workflows::compare_ui::CompareState* comparison = nullptr;  // the last comparison, if any
  workflows::a11y_ui::A11yState* a11y = nullptr;  // the accessibility results and their view state
  ::quarn_desktop::tools::tags_ui::State* tags = nullptr;  // the Tags view
  const prefs::Preferences* prefs = nullptr;               // the comment author and looks
};
// Draws the rail and the panes; called before the canvas is laid out.
void show(tk::Ui& ui, Frame& frame);

// The key under which the Inspector pane's rectangle of this frame is kept
// in the toolkit's per-frame memory.
tk::Id inspector_rect_key();

// The pane bodies handed to the pane host.
class Content final : public weft_ui::panes::PaneContent<Pane> {
 public:
  explicit Content(Frame& frame) : frame(frame) {}
  void body(tk::Ui& ui, const Pane& pane) override;
  std::string title(const Pane& pane) override;
  float min_width(const Pane& pane) override;
  float width(const Pane& pane) override;
  // The panes keep their sides: the title bar's menu offers no other place.
  bool movable(const Pane&) override { return false; }
  bool closable(const Pane&) override { return true; }

  Frame& frame;
};

}  // namespace quarn_desktop::panels::side_panels
