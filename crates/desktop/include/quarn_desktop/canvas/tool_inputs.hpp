#pragma once
// What the page tools read of the active tool each frame, and the upkeep
// that keeps the view's selections pointing at things the document still
// has after it changed (a page deleted, a link removed, a reload).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/options/state.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::tool_inputs {

// Whether the pages let the tool select text: Select (not while form fields
// are being prepared), the text-markup comment tools, Redact and column
// selection.
bool text_selecting(const state::QuickTool& tool, bool preparing);

// The tool the pages see this frame. While copied comments wait for the
// click that places them the pages see Select, so that click places the
// comments only (no stamp, mark or box of the armed tool as well), and text
// can be selected unless form fields are being prepared.
struct FrameTool {
  state::QuickTool tool = state::tool::Select{};
  bool text_selecting = false;
};
FrameTool frame_tool(const state::QuickTool& active, bool placing_pasted_comments, bool preparing);

// The tool facts of one frame the pages copy.
struct ToolInputs {
  state::QuickTool tool = state::tool::Select{};
  bool text_selecting = false;
  bool object_layer = false;          // the document holds its object layer
  std::uint64_t revision = 0;         // the document's change count
};
ToolInputs gather(const state::QuickTool& tool, bool preparing, const quarn_engine::document::Document& doc);

// The document state the selections were last checked against.
struct SelectionUpkeep {
  std::optional<std::uint64_t> revision;
  std::size_t page_count = 0;
};

// Once per frame, before the pages are drawn: when the document changed
// since the last check, a selection whose page is gone, or whose pages were
// renumbered (the page count changed), is dropped — the text selection,
// the selected and pressed link (also when the page no longer has a link
// at that index) and the image selection. A selection on a document that
// did not change is left alone.
void keep_selections(SelectionUpkeep& upkeep, selection::SelectionState& selection, ViewRequests& requests,
                     const quarn_engine::document::Document& doc);

}  // namespace quarn_desktop::canvas::tool_inputs
