#include "quarn_desktop/chrome/side_rail.hpp"

#include <optional>
#include <string>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/chrome/rail.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"

namespace quarn_desktop::chrome {

namespace tk = weft_ui::tk;
using panels::side_panels::ToolsSide;

void side_rail(tk::Ui& ui, panels::side_panels::Frame& frame) {
  canvas::DocView& view = *frame.view;
  RailDocument document = rail_document(*frame.doc);
  // The checker's item shows on the rail while a report of this
  // document is kept.
  document.accessibility_result = frame.a11y && frame.a11y->report && frame.a11y->report->first == view.doc;
  bool right = frame.layout.rail_side == ToolsSide::Right;
  std::optional<std::string> command;
  const RailResult result =
      right_rail(ui, view, theme::Tokens::get(ui.ctx()), document, right, command, frame.tools.right_panel);
  frame.layout.rail_side = right ? ToolsSide::Right : ToolsSide::Left;
  if (result.request) {
    // The shown view's own button closes the side panel.
    if (frame.tools.right_panel == result.request->value)
      panels::side_panels::close_side(frame.tools);
    else
      panels::side_panels::open_side(frame.tools, result.request->value);
  }
  if (command) frame.commands.push_back(std::move(*command));
}

}  // namespace quarn_desktop::chrome
