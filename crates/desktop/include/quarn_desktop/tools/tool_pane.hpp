#pragma once
// What the Tools pane's panels are handed for a frame and what they ask for:
// the tool state, the active view and document, the pinned groups and the
// stamps, signatures and units the tools' panels read.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/tool_asks.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::tool_pane {

namespace tk = weft_ui::tk;

// What the Tools pane's panels read and change for a frame, and what they
// asked for. The tool state is theirs to change (a group shown, the pane
// closed, a page tool chosen); commands and changes of mode are asked, and
// carried out once the frame has drawn.
struct Pane {
  state::ToolState& tools;
  canvas::DocView* view = nullptr;                        // the active tab's view
  const quarn_engine::document::Document* doc = nullptr;  // its document
  bool document = false;                                  // a document tab is active
  std::span<const std::string> pinned_tools;              // groups pinned to the home screen
  // Whether a command can run now.
  std::function<bool(const quarn_engine::commands::CommandSpec&)> enabled;
  // Asked while drawing, in the order asked.
  std::vector<ToolAsk> tool_asks;
  std::vector<std::string> commands;  // catalogue commands
  // The custom stamps, and what the stamp palette asked of them.
  std::vector<prefs::CustomStamp>* custom_stamps = nullptr;
  bool create_stamp = false;
  // Fill & Sign's saved signature and initials, for their entries.
  const prefs::SavedSig* signature = nullptr;
  const prefs::SavedSig* initials = nullptr;
  // The unit measurements start in.
  prefs::Unit units = prefs::Unit::Inches;
  // Draws the scanned-table screen (the application's).
  std::function<void(tk::Ui&, const theme::Tokens&)> ocr_tables;
};

}  // namespace quarn_desktop::tools::tool_pane
