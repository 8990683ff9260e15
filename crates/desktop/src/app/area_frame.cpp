// The document area's frame ends on the application: a notice bar's
// action carried out once the frame has drawn, and the frame's requests,
// keys and hotbar handed to the application's views and tools.

#include <algorithm>
#include <utility>

#include "../canvas/area/joins.hpp"
#include "canvas_host.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/bars.hpp"
#include "quarn_desktop/canvas/canvas_keys.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"

namespace quarn_desktop::canvas {

// Does nothing when the index is past the last view. The bar's state is taken out of the view,
// changed by bars::carry_out and written back, with the view looked up by index each time.
void carry_out_bar_action(QuarnApp& app, std::size_t index, bars::BarAction action) {
  if (index >= app.view_state.views.size()) return;
  // A local value rather than a reference into the view, since the view may be gone or moved by
  // the time it is written back.
  bars::NoticeState state = notice_state(app.view_state.views[index]);
  CanvasHost host(app);
  bars::carry_out(host, state, app.view_state.views[index].doc, action);
  // The action may have rebuilt the views.
  if (index < app.view_state.views.size()) write_back(state, app.view_state.views[index]);
}

void finish_area_frame(QuarnApp& app, std::size_t index, weft_ui::tk::Context& ctx, PageOut page_out,
                       bool added_text_done) {
  if (index >= app.view_state.views.size()) return;
  FrameRequests requests;
  requests.page_menu = std::move(page_out.page_menu);
  // The exchange empties the view's slot as it is read, so a request is carried out once and does
  // not come back on the next frame.
  requests.field_properties = std::exchange(app.view_state.views[index].requests.field_properties, std::nullopt);
  requests.field_formula = std::exchange(app.view_state.views[index].requests.field_formula, std::nullopt);
  requests.duplicate_field = std::exchange(app.view_state.views[index].requests.duplicate_field, std::nullopt);
  if (auto table = std::exchange(app.view_state.views[index].requests.new_field_table, std::nullopt)) {
    requests.new_field_table = std::move(table);
    // The field list and revision are gathered just for a new table. If the document is no longer
    // open, the table request goes on without them.
    if (const auto* doc = app.docs.session.get(app.view_state.views[index].doc)) {
      requests.form_fields = doc->fields();
      requests.document_revision = doc->changes();
    }
  }
  CanvasHost host(app);
  if (page_out.canvas_action)
    take_canvas_action(host, app.view_state.views[index].requests, *page_out.canvas_action, requests);
  if (page_out.follow_link)
    activate_link(host, index, {app.view_state.views[index].doc, std::move(*page_out.follow_link)}, requests);
  canvas_keys::KeyFrame keys;
  // Read after the canvas action and the link, so a tool set through the host by either is what
  // the keys start from, and writing it back below does not undo it.
  keys.tool = app.tools.quick_tool;
  keys.document = app.docs.session.get(app.view_state.views[index].doc);
  keys.comments = &app.view_state.views[index].comments;
  keys.content = &app.view_state.views[index].content;
  keys.content_editing = state::editing_content(app.tools);
  keys.escape_left_full_screen = app.full_screen.left_by_escape;
  keys.escape_for_prompt = app.dialog_state.full_screen_request &&
                           app.docs.tab_of(*app.dialog_state.full_screen_request).has_value();
  keys.added_text_finished = added_text_done;
  canvas_keys::act(ctx, app.view_state.views[index].requests, keys);
  app.tools.quick_tool = keys.tool;
  // The hotbar goes over the active document's canvas, except in the
  // reading mode and in full screen.
  if (app.docs.active == index && app.tools.mode != state::Mode::Read && !app.full_screen.on) {
    const DocView& shown = app.view_state.views[index];
    std::optional<float> page_left;
    // Ends as the leftmost page edge: pages starting at 120 and 40 give 40. With no page on screen
    // it stays empty.
    for (const auto& page : shown.pages_on_screen)
      page_left = page_left ? std::min(*page_left, page.rect.min.x) : page.rect.min.x;
    // The area and the edge are captured by value, so nothing refers to the view itself, while ctx
    // and app are references and must still be alive when this runs.
    requests.hotbar = [&ctx, &app, area = shown.viewport, page_left] {
      hotbar::Frame bar = hotbar::frame_of(app);
      hotbar::show(ctx, bar, area, page_left);
      hotbar::ask(app, bar);
    };
  }
  apply_frame_requests(host, index, std::move(requests));
}

}  // namespace quarn_desktop::canvas
