/*
 * Derives from the active tool and the document the values a frame works with, and drops
 * selections that an edit has left pointing at nothing. gather and frame_tool both go through
 * text_selecting, so they agree about a tool unless pasted comments are being placed.
 * keep_selections remembers the revision and page count of its last pass in SelectionUpkeep, so
 * the same object has to be handed back on each call.
 */
#include "quarn_desktop/canvas/tool_inputs.hpp"

#include <variant>

#include "quarn_desktop/state/comment_tool.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas::tool_inputs {

namespace tool = state::tool;

bool text_selecting(const state::QuickTool& active, bool preparing) {
  if (std::holds_alternative<tool::Select>(active)) return !preparing;
  if (const auto* comment = std::get_if<tool::Comment>(&active)) return state::comments::marks_text(comment->tool);
  return std::holds_alternative<tool::Redact>(active) || std::holds_alternative<tool::ColumnSelect>(active);
}

FrameTool frame_tool(const state::QuickTool& active, bool placing_pasted_comments, bool preparing) {
  // Placing pasted comments overrides the picked tool: the frame sees Select, and text selecting
  // then depends on preparing alone.
  if (placing_pasted_comments) return {tool::Select{}, !preparing};
  return {active, text_selecting(active, preparing)};
}

ToolInputs gather(const state::QuickTool& active, bool preparing, const quarn_engine::document::Document& doc) {
  ToolInputs in;
  in.tool = active;
  in.text_selecting = text_selecting(active, preparing);
  in.object_layer = doc.has_object_layer();
  in.revision = doc.changes();
  return in;
}

namespace {

// Whether the page has a link at that place of its own link list.
bool link_exists(const quarn_engine::document::Document& doc, const LinkRef& link) {
  return page_link(doc, link) != nullptr;
}

}  // namespace

void keep_selections(SelectionUpkeep& upkeep, selection::SelectionState& selection, ViewRequests& requests,
                     const quarn_engine::document::Document& doc) {
  const std::size_t pages = doc.info().pages.size();
  // Both must match to skip the work. On the first call revision is empty, so the checks below run
  // once.
  if (upkeep.revision == doc.changes() && upkeep.page_count == pages) return;
  // The first check has nothing to compare the page count with.
  const bool renumbered = upkeep.revision.has_value() && upkeep.page_count != pages;
  upkeep.revision = doc.changes();
  upkeep.page_count = pages;

  // A changed page count drops selections on every page, because an index may now name another
  // page: going from 5 pages to 4 also drops one on page 0.
  auto gone = [&](std::size_t page) { return renumbered || page >= pages; };
  if (!selection.text_selection.is_none() && gone(selection.text_selection.page)) {
    selection.text_selection = {};
    selection.popup.reset();
  }
  if (selection.all_pages_selected && pages == 0) selection.all_pages_selected = false;
  // gone is asked first, so the link lookup runs only for a page index within the document.
  if (requests.selected_link && (gone(requests.selected_link->page) || !link_exists(doc, *requests.selected_link)))
    requests.selected_link.reset();
  if (requests.pressed_link && (gone(requests.pressed_link->page) || !link_exists(doc, *requests.pressed_link)))
    requests.pressed_link.reset();
  if (requests.context_link && (gone(requests.context_link->page) || !link_exists(doc, *requests.context_link)))
    requests.context_link.reset();
  if (requests.image_selection && gone(requests.image_selection->page)) requests.image_selection.reset();
}

}  // namespace quarn_desktop::canvas::tool_inputs
