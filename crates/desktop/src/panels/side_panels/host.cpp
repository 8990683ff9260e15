// The side panes of a frame: the rail (the chrome draws it through the
// frame), then the Tools and Inspector panes
// handed to the toolkit's pane host, whose requests are applied once it
// has drawn them. The Inspector's views only leave requests; the
// application carries them out once the frame has drawn
// (app/side_panel_frame.cpp).

#include <memory>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/right_panel.hpp"
#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"

namespace quarn_desktop::panels::side_panels {

namespace {

namespace panes = weft_ui::panes;

// The Inspector frame's inner margins.
constexpr float kMarginLeft = 14.0f, kMarginRight = 12.0f, kMarginTop = 12.0f, kMarginBottom = 8.0f;

const tk::Id kHostId = tk::Id::from("quarn-side-panes");

panes::Edge edge_of(ToolsSide side) { return side == ToolsSide::Left ? panes::Edge::Start : panes::Edge::End; }

}  // namespace

tk::Id inspector_rect_key() { return tk::Id::from("quarn-inspector-rect"); }

void show(tk::Ui& ui, Frame& frame) {
  state::ToolState& tools = frame.tools;
  if (tools.right_panel) tools.last_right_panel = *tools.right_panel;

  canvas::DocView* view = frame.view;
  const bool document_active = frame.document_active;
  if (view && frame.doc != nullptr && frame.rail) frame.rail(ui, frame);
  // The canvas's find bar gives way to the Search view only while that view
  // draws (later in this frame, before the canvas).
  if (view && view->find) view->find->bar_hidden = false;

  const std::vector<Pane> shown = shown_panes(tools, document_active);
  if (shown.empty()) return;

  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  panes::PaneLabels labels;
  labels.resize = i18n::t("Resize panels");
  panes::PaneHost host(kHostId);
  host.labels(std::move(labels));
  // The bodies draw their own frames.
  host.frame(panes::PanelFrame{{0.0f, 0.0f}, {}, 0.0f, 0.0f, tokens.surface, {}});
  host.body_margin(panes::Margins{0, 0, 0, 0});
  host.mirrored(false);
  const SidePanels layout = frame.layout;
  const panes::Placement<Pane> placement = [&](const Pane& pane) -> std::pair<std::optional<panes::Edge>, float> {
    if (pane == Pane::Tools) return {edge_of(layout.tools_side), layout.tools_width};
    return {edge_of(layout.rail_side), layout.side_width};
  };
  Content content(frame);
  const panes::PaneHostResponse<Pane> response = host.show(ui, shown, placement, content);
  // The toolkit's resize handles are focusable splitters of their own,
  // named "Resize panels", so they already take part in keyboard focus and
  // in the accessibility tree; each lies in a layer above the pages, so the
  // half of it over the pages takes a drag as the half over the pane does.
  for (const auto& request : response.requests) apply_pane_request(frame.tools, frame.layout, request);
}

std::string Content::title(const Pane& pane) { return i18n::t(pane == Pane::Tools ? "Tools" : "Inspector"); }

// The host shows a pane no narrower than its limit, so a Tools pane at its
// default width (one point under the limit) is shown at the limit, and a
// drag that ends there asks for nothing.
float Content::min_width(const Pane& pane) { return pane == Pane::Tools ? kToolsMinWidth : kSideMinWidth; }

float Content::width(const Pane& pane) {
  return pane == Pane::Tools ? frame.layout.tools_width : frame.layout.side_width;
}

void Content::body(tk::Ui& ui, const Pane& pane) {
  if (pane == Pane::Tools) {
    if (frame.tools_body) frame.tools_body(ui);
    return;
  }
  tk::Context& tc = ui.ctx();
  tc.memory().insert(inspector_rect_key(), ui.max_rect());
  if (!frame.view || !frame.tools.right_panel) return;
  canvas::DocView& view = *frame.view;
  const auto* doc = frame.doc;
  if (doc == nullptr) return;

  const theme::Tokens tokens = theme::Tokens::get(tc);
  InspectorRequests out;
  InspectorContext ctx{*frame.tools.right_panel,
                       doc->info(),
                       *doc,
                       view,
                       tokens,
                       frame.bookmark_clipboard,
                       doc->has_object_layer() && !doc->read_only_reason(),
                       frame.input_blocked,
                       frame.preparing,
                       frame.renaming,
                       out};
  // The summary's marked-content flag stands for a structure tree: tagged
  // files carry both, and the summary keeps no copy of the tree itself.
  if (frame.comparison && (frame.comparison->old_doc == view.doc || frame.comparison->new_doc == view.doc))
    ctx.comparison = frame.comparison;
  ctx.a11y = frame.a11y;
  ctx.tags = frame.tags;
  ctx.prefs = frame.prefs;

  const tk::Rect r = ui.max_rect();
  ui.painter().rect_filled(r, 0.0f, tokens.surface);
  ui.painter().rect_stroke(r, 0.0f, tk::Stroke{1.0f, tokens.divider});
  const tk::Rect inner_rect =
      tk::Rect::from_min_max({r.min.x + kMarginLeft, r.min.y + kMarginTop}, {r.max.x - kMarginRight, r.max.y - kMarginBottom});
  tk::Ui inner = ui.child_with_id(inner_rect, ui.make_id("inspector"));
  inner.set_clip_rect(ui.clip_rect().intersect(inner_rect));
  right::right_panel(inner, ctx);
  frame.inspector = std::move(out);
}

}  // namespace quarn_desktop::panels::side_panels
