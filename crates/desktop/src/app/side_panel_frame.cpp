// The side panes' frame as the application hands it over: the front tab's
// view and document with the application's state the rail and the panes
// read, and what they asked for handed back to the application's queue.

#include <memory>
#include <utility>

#include "side_panel_frame.hpp"

#include "app/active.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/chrome/side_rail.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"

namespace quarn_desktop::app {

namespace side_panels = panels::side_panels;

namespace {

// The index of the front tab's view among the views.
std::optional<std::size_t> active_view_index(const QuarnApp& app) {
  const canvas::DocView* view = active_view(app);
  if (!view) return std::nullopt;
  return static_cast<std::size_t>(view - app.view_state.views.data());
}

}  // namespace

side_panels::Frame side_panes_frame(QuarnApp& app) {
  const std::optional<std::size_t> index = active_view_index(app);
  canvas::DocView* view = index ? &app.view_state.views[*index] : nullptr;
  // The Tools pane keeps its own frame state; the body and the hand-over
  // share it.
  auto pane = std::make_shared<panels::tools::Pane>(app.parts().tools_pane().pane());
  side_panels::Frame frame{
      .tools = app.tools,
      .layout = app.parts().side_panes().layout,
      .view = view,
      .doc = view ? app.docs.session.get(view->doc) : nullptr,
      .document_active = app.docs.active && *app.docs.active < app.docs.tabs.size(),
      .bookmark_clipboard = app.parts().bookmark_actions().state.clipboard.has_value() &&
                            !app.parts().bookmark_actions().state.clipboard->empty(),
      .input_blocked = app.busy() || app.palette.open,
      .preparing = app.is_preparing(),
      .renaming = app.parts().bookmark_actions().state.renaming,
      .tools_body = [pane](weft_ui::tk::Ui& ui) { panels::tools::left_panel(ui, *pane); },
      .tools_asked = [pane, &app] { app.parts().tools_pane().hand_over(*pane); },
      .rail = chrome::side_rail,
  };
  frame.comparison = app.parts().screens().compare_state ? &*app.parts().screens().compare_state : nullptr;
  frame.a11y = &app.parts().accessibility().results;
  frame.tags = &app.parts().tags_view();
  frame.prefs = &app.prefs;
  return frame;
}

void side_panes_ask(QuarnApp& app, side_panels::Frame& frame) {
  for (const auto& command : std::exchange(frame.commands, {})) app.ask(command);
  if (frame.tools_asked) frame.tools_asked();
  if (frame.inspector && frame.view) {
    // The working copy goes back now; what the views asked for is carried
    // out once the frame has drawn.
    app.parts().bookmark_actions().state.renaming = std::move(frame.renaming);
    // A panel that only drew asks nothing: asking would draw another frame,
    // and an idle window with the panel open would never rest. A comment
    // card's menu leaves its asks in the view's comment state instead.
    const auto& cards = frame.view->comments;
    const bool card_asked = cards.default_request || cards.attachment_request || cards.props_request;
    if (!frame.inspector->empty() || card_asked) app.ask(std::move(*frame.inspector), frame.view->doc);
    frame.inspector.reset();
  }
}

}  // namespace quarn_desktop::app
