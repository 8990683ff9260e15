#include "quarn_desktop/canvas/canvas_keys.hpp"

#include <algorithm>

#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas::canvas_keys {

namespace tk = weft_ui::tk;
namespace tool = state::tool;

KeyPresses presses(const tk::Context& ctx) {
  const tk::InputState& in = ctx.input();
  return {in.key_pressed(tk::Key::Escape), in.key_pressed(tk::Key::Delete) || in.key_pressed(tk::Key::Backspace)};
}

namespace {

bool is_crop_edit(std::string_view key) { return key == "Crop page" || key == "Crop pages"; }

bool link_keys(const state::QuickTool& tool, const ViewRequests& view) {
  return std::holds_alternative<tool::Link>(tool) && view.selected_link.has_value();
}

// The added item the keys act on: one is selected, no text draft is open,
// content is edited (under the edit text tool only while no page image
// is picked) and no image edit already waits.
bool content_keys(const state::QuickTool& tool, bool content_editing, const ViewRequests& view,
                  const tool_states::content::ContentView& content) {
  if (!content_editing || !content.selected || content.draft) return false;
  if (std::holds_alternative<tool::EditText>(tool) && view.image_selection) return false;
  return !(view.pending_edit && std::holds_alternative<quarn_engine::edit::PageImage>(view.pending_edit->value));
}

// Whether the document still holds the selected item (the `unit`-th added
// item of its page): an undo may have taken it away since it was chosen.
bool held(const quarn_engine::document::Document& doc, std::pair<std::size_t, std::size_t> selected) {
  const auto& items = doc.added().items;
  const auto here = std::count_if(items.begin(), items.end(), [&](const auto& a) { return a.page == selected.first; });
  return static_cast<std::size_t>(here) > selected.second;
}

}  // namespace

bool erase_after_comments(const state::QuickTool& tool, bool content_editing, const ViewRequests& view,
                          const tool_states::content::ContentView& content) {
  return link_keys(tool, view) || content_keys(tool, content_editing, view, content);
}

void handle(KeyPresses keys, bool text_focus, ViewRequests& view, KeyFrame& frame) {
  if (frame.escape_for_prompt) keys.escape = false;
  const std::string noted = view.pending_edit ? std::string(view.pending_edit->key()) : std::string();

  // Comments: Escape ends the drawing under way and the selection; only
  // when there was neither does it give the comment and Fill & Sign tools
  // back to Select. (Delete of the selection is the pages' own.)
  if (!text_focus && keys.escape) {
    bool had = false;
    if (auto* c = frame.comments) {
      had = c->gesture.has_value() || c->selected.has_value();
      c->gesture.reset();
      c->selected.reset();
      c->also_selected.clear();
    }
    if (!had && !frame.escape_left_full_screen &&
        (std::holds_alternative<tool::Comment>(frame.tool) || std::holds_alternative<tool::Fill>(frame.tool)))
      frame.tool = tool::Select{};
  }

  // Added content: Delete removes the selected item, Escape lets it go.
  if (auto* c = frame.content; c && !text_focus && content_keys(frame.tool, frame.content_editing, view, *c)) {
    if (keys.erase) {
      // One no longer in the document is let go, not deleted.
      if (!frame.document || held(*frame.document, *c->selected))
        view.queue_edit(quarn_engine::edit::DeleteAdded{c->selected->first, c->selected->second});
      // The items after it move up one place: the index would name another.
      c->selected.reset();
    } else if (keys.escape) {
      c->selected.reset();
    }
  }

  // Links.
  const bool link_tool = std::holds_alternative<tool::Link>(frame.tool);
  const bool edit_text = std::holds_alternative<tool::EditText>(frame.tool);
  if (link_keys(frame.tool, view) && !text_focus) {
    if (keys.erase) {
      const quarn_annot::links::LinkItem* item = frame.document ? page_link(*frame.document, *view.selected_link)
                                                                : nullptr;
      if (item) view.queue_edit(quarn_engine::edit::DeleteLinks{{*item}});
      // A link no longer in the document cannot stay selected either.
      view.selected_link.reset();
    } else if (keys.escape) {
      view.selected_link.reset();
    }
  } else if (!link_tool && !(edit_text && frame.content_editing)) {
    view.selected_link.reset();
  }

  // Fall-back to Select after a one-shot placement, a finished text box,
  // or a crop that was queued.
  if (frame.placement_finished ||
      (frame.added_text_finished && std::holds_alternative<tool::AddText>(frame.tool)))
    frame.tool = tool::Select{};
  if (std::holds_alternative<tool::Crop>(frame.tool) && is_crop_edit(noted)) frame.tool = tool::Select{};
}

void act(const tk::Context& ctx, ViewRequests& view, KeyFrame& frame) {
  handle(presses(ctx), ctx.wants_keyboard_input(), view, frame);
}

}  // namespace quarn_desktop::canvas::canvas_keys
