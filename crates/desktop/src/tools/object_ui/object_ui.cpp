/*
 * Turns selected page objects into a single edit that deletes them, winds down the one-at-a-time
 * editing state of a view, and tells whether a press carries a modifier. The deletion only builds
 * an edit and hands it back. Leaving the single state works on the view directly: open text is
 * committed into the view's pending edit, then the image and added-content selections are dropped.
 */
#include "quarn_desktop/tools/object_ui/object_ui.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::object_ui {

namespace edit = quarn_engine::edit;
using quarn_engine::doc_state::ImageEdit;

std::optional<edit::Edit> delete_edit(std::size_t page, std::span<const ObjectTarget> targets) {
  std::vector<ObjectTarget> order(targets.begin(), targets.end());
  // Later objects go first, so the indices of the ones still to delete
  // stay where they were; added items after the page's own objects.
  std::stable_sort(order.begin(), order.end(), [](const ObjectTarget& a, const ObjectTarget& b) {
    const bool a_added = a.kind == ObjectKind::Added, b_added = b.kind == ObjectKind::Added;
    // Answers true when only `b` is added, so the page's own objects sort first.
    if (a_added != b_added) return !a_added;
    // Indices 1, 4, 2 of one kind are deleted as 4, 2, 1.
    return a.index > b.index;
  });
  std::set<ObjectTarget> seen;
  std::vector<edit::Edit> steps;
  for (const ObjectTarget& t : order) {
    // A target listed twice gives one step; a second one would act on whatever had moved to that
    // index.
    if (!seen.insert(t).second) continue;
    switch (t.kind) {
      case ObjectKind::Added:
        steps.emplace_back(edit::DeleteAdded{page, static_cast<std::size_t>(t.index)});
        break;
      case ObjectKind::Text:
        steps.emplace_back(
            edit::RewriteParagraph{{}, std::string(), page, static_cast<std::size_t>(t.index)});
        break;
      case ObjectKind::Image:
        steps.emplace_back(
            edit::PageImage{ImageEdit{ImageEdit::Delete{}}, page, static_cast<std::size_t>(t.index)});
        break;
    }
  }
  // No targets give no edit, and a single one goes out bare, without the batch and its name.
  if (steps.empty()) return std::nullopt;
  if (steps.size() == 1) return std::move(steps.front());
  return edit::Edit(edit::Batch{"Delete content", std::move(steps)});
}

void leave_single(weft_ui::tk::Context& ctx, canvas::DocView& view) {
  // An unchanged editor closes without an edit; a changed one gives its
  // edit, as a click elsewhere would.
  edit_text_ui::overlay::commit_editor(ctx, view.line_editor, view.committed_editor, view.requests.pending_edit,
                                       view.edit_text_background);
  view.requests.image_selection.reset();
  view.content.selected.reset();
  view.image_tool.cancel_drag();
  view.image_tool.preview = false;
}

bool modified(const weft_ui::tk::Context& ctx) {
  // The first primary press of the frame decides by the modifiers it carried, even when it had
  // none. The held keys count only in a frame without such a press, so a Shift let go just after
  // the click still counts.
  for (const auto& e : ctx.input().events)
    if (const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e))
      if (b->button == weft_ui::tk::PointerButton::Primary && b->pressed)
        return b->modifiers.ctrl || b->modifiers.shift || b->modifiers.command;
  const auto& held = ctx.input().modifiers;
  return held.ctrl || held.shift || held.command;
}

}  // namespace quarn_desktop::tools::object_ui
