#pragma once
// What the widgets asked of the application while the frame drew, in the
// order asked; the frame carries it out once everything is drawn
// (QuarnApp::carry_out_asked).

#include <string>
#include <variant>
#include <vector>

#include "canvas/area.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/tools/tool_asks.hpp"

namespace quarn_desktop::app {

struct Asked {
  // A command, or a catalogue entry.
  struct Command {
    std::string id;
    bool catalogue = false;
  };
  // What the Inspector's views asked for on the view of `doc`.
  struct Inspector {
    panels::InspectorRequests requests;
    DocId doc;
  };
  using Item = std::variant<Command, chrome::TabIntent, home::Intent, panels::ToolAsk, state::DialogKind, Inspector,
                            canvas::AreaAsk>;
  std::vector<Item> items;
};

}  // namespace quarn_desktop::app
