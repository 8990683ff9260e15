#pragma once
// The Tools pane as the window hands it over: for each frame the tool state,
// the front tab's view and document, the preferences the pane shows and the
// command rules it greys by; once it has drawn, what it asked for goes back
// to the window's queue. The pins of the All tools list (groups pinned to the
// home screen or taken off it) are kept here too.

#include <functional>
#include <string_view>
#include <utility>

#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/tool_asks.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::commands {
class Host;
}

namespace quarn_desktop::panels::tools_pane {

class ToolsPane {
 public:
  // What the pane reaches of the window beyond its services.
  struct Neighbours {
    // Whether a command can run now, by the window's rules.
    std::function<bool(const quarn_engine::commands::CommandSpec&)> enabled;
    // Draws the scanned-table screen.
    std::function<void(weft_ui::tk::Ui&, const theme::Tokens&)> ocr_tables;
    // The window's queue, carried out once the frame has drawn.
    std::function<void(panels::ToolAsk)> ask_tool;
    std::function<void(std::string_view id)> ask_catalogue;
    // The stamp palette's new custom stamp: a picture file is asked for.
    std::function<void()> create_stamp;
  };

  ToolsPane(services::Services& services, commands::Host& commands, Neighbours neighbours)
      : services_(services), commands_(commands), neighbours_(std::move(neighbours)) {}
  ToolsPane(const ToolsPane&) = delete;
  ToolsPane& operator=(const ToolsPane&) = delete;

  // The pane as it stands for this frame.
  tools::Pane pane();
  // Hands what the pane asked while it drew to the window's queue.
  void hand_over(tools::Pane& pane);

  // Pins a catalogue group to the home screen, or takes it off; each says
  // what it did. True when the group was added.
  bool pin(std::string_view group);
  void unpin(std::string_view group);

 private:
  services::Services& services_;
  commands::Host& commands_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::panels::tools_pane
