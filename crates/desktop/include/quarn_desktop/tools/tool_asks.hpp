#pragma once
// What widgets ask of the tools while they draw (the mode bar, the Tools
// pane, the organise panel, the Edit panel), carried out by the application
// once the frame has drawn.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::tool_states::edit_text {
struct LineEditor;
}

namespace quarn_desktop::tools {

namespace tool_ask {
struct Open {  // the group in the Tools panel
  std::string group;
};
struct Pin {  // onto the home screen, or off it when it is pinned
  std::string group;
};
struct Mode {
  state::Mode mode;
};
struct ExpandAll {};
// The way back to the All tools list; the application leaves text editing
// too, putting a paragraph still being edited in as an edit first.
struct BackToAllTools {};
// An image file picked for the page's added picture, in its place.
struct ReplacePicture {
  std::size_t page = 0;
  std::size_t item = 0;  // among the page's added items
};
// A font file chosen in the format panel: for the paragraph being edited on
// a page, or (no page) for added text boxes.
struct FontFile {
  std::filesystem::path path;
  std::optional<std::size_t> paragraph_page;
};
// "Installed fonts…" in the format panel: the installed fonts are looked for
// anew and the picker of installed faces opens for the same text.
struct FindFont {
  std::optional<std::size_t> paragraph_page;
};
// A format chosen in the Edit panel for the paragraph open in the editor
// of the document's view: the editor as the panel changed it.
struct LineFormat {
  quarn_engine::doc_state::DocId doc;
  std::shared_ptr<const tool_states::edit_text::LineEditor> editor;
};
}  // namespace tool_ask
using ToolAsk = std::variant<tool_ask::Open, tool_ask::Pin, tool_ask::Mode, tool_ask::ExpandAll,
                             tool_ask::BackToAllTools, tool_ask::ReplacePicture, tool_ask::FontFile, tool_ask::FindFont, tool_ask::LineFormat>;

}  // namespace quarn_desktop::tools

namespace quarn_desktop::panels {
using ::quarn_desktop::tools::ToolAsk;
namespace tool_ask = ::quarn_desktop::tools::tool_ask;
}  // namespace quarn_desktop::panels
