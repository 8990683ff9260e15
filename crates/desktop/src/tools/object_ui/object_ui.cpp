#include "quarn_desktop/tools/object_ui/object_ui.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::object_ui {

namespace edit = quarn_engine::edit;
using quarn_engine::doc_state::ImageEdit;

void ObjectSelection::clear() {
  objects.clear();
  moved.reset();
  page.reset();
  press.reset();
  adding = false;
  double_press = false;
  gesture = kNoGesture;
}

namespace {

// The object the remembered one has become: the only one of the listing
// with its kind, type and text and a box within 0.01 of its own.
const EditableObject* found_again(const std::vector<EditableObject>& listed, const EditableObject& was) {
  const auto near = [](double a, double b) { return std::fabs(a - b) < 0.01; };
  const EditableObject* found = nullptr;
  for (const EditableObject& o : listed) {
    if (o.kind != was.kind || o.type != was.type || o.text != was.text) continue;
    if (!near(o.rect.x0, was.rect.x0) || !near(o.rect.y0, was.rect.y0) || !near(o.rect.x1, was.rect.x1) ||
        !near(o.rect.y1, was.rect.y1))
      continue;
    if (found) return nullptr;
    found = &o;
  }
  return found;
}

}  // namespace

void ObjectSelection::prepare(const quarn_engine::document::Document& document, bool edit_tool,
                              weft_ui::tk::InputState& input, bool text_focus) {
  if (!edit_tool || !document.has_object_layer()) {
    if (page || !objects.empty() || gesture != kNoGesture) clear();
    return;
  }
  if (revision != document.changes()) {
    revision = document.changes();
    cache_.clear();
    listed_changes_.reset();
    gesture = kNoGesture;
    press.reset();
    // What the last move left is where the objects are now.
    std::vector<EditableObject> remembered = moved ? std::move(*moved) : std::move(objects);
    moved.reset();
    objects.clear();
    if (!page || remembered.empty()) {
      clear();
    } else {
      const auto listed = document.editable_objects(*page);
      std::vector<EditableObject> again;
      bool lost = !listed;
      for (std::size_t i = 0; !lost && i < remembered.size(); ++i) {
        const EditableObject* o = found_again(*listed, remembered[i]);
        lost = o == nullptr || std::any_of(again.begin(), again.end(), [&](const EditableObject& k) {
                 return k.kind == o->kind && k.index == o->index;
               });
        if (!lost) again.push_back(*o);
      }
      if (lost)
        clear();
      else
        objects = std::move(again);
    }
  }
  if (page && !text_focus && input.consume_key(weft_ui::tk::Modifiers::none(), weft_ui::tk::Key::Escape) > 0) clear();
}

Inventory ObjectSelection::inventory(const quarn_engine::document::Document& document, std::size_t at) {
  // A listing describes the document as it was: after a change every page
  // is listed again.
  if (listed_changes_ != document.changes()) {
    cache_.clear();
    listed_changes_ = document.changes();
  }
  if (cache_.size() >= kInventoryPages && !cache_.contains(at)) cache_.clear();
  auto it = cache_.find(at);
  if (it == cache_.end()) it = cache_.emplace(at, document.editable_objects(at)).first;
  return it->second;
}

edit::Edit ObjectSelection::move_by(std::size_t at, double dx, double dy) {
  std::vector<ObjectTarget> targets;
  targets.reserve(objects.size());
  std::vector<EditableObject> shifted = objects;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    targets.push_back({objects[i].kind, objects[i].index});
    auto& r = shifted[i].rect;
    r.x0 += dx, r.x1 += dx, r.y0 += dy, r.y1 += dy;
  }
  moved = std::move(shifted);
  return edit::MoveObjects{std::move(targets), at, edit::Point{dx, dy}};
}

std::optional<edit::Edit> delete_edit(std::size_t page, std::span<const ObjectTarget> targets) {
  std::vector<ObjectTarget> order(targets.begin(), targets.end());
  // Later objects go first, so the indices of the ones still to delete
  // stay where they were; added items after the page's own objects.
  std::stable_sort(order.begin(), order.end(), [](const ObjectTarget& a, const ObjectTarget& b) {
    const bool a_added = a.kind == ObjectKind::Added, b_added = b.kind == ObjectKind::Added;
    if (a_added != b_added) return !a_added;
    return a.index > b.index;
  });
  std::set<ObjectTarget> seen;
  std::vector<edit::Edit> steps;
  for (const ObjectTarget& t : order) {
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
  if (steps.empty()) return std::nullopt;
  if (steps.size() == 1) return std::move(steps.front());
  return edit::Edit(edit::Batch{"Delete content", std::move(steps)});
}

void leave_single(canvas::DocView& view) {
  // The object input runs only while the paragraph editor holds no changes,
  // so closing it loses nothing.
  if (view.line_editor && view.line_editor->unchanged()) view.line_editor.reset();
  view.requests.image_selection.reset();
  view.content.selected.reset();
  view.image_tool.cancel_drag();
  view.image_tool.preview = false;
}

bool modified(const weft_ui::tk::Context& ctx) {
  for (const auto& e : ctx.input().events)
    if (const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e))
      if (b->button == weft_ui::tk::PointerButton::Primary && b->pressed)
        return b->modifiers.ctrl || b->modifiers.shift || b->modifiers.command;
  const auto& held = ctx.input().modifiers;
  return held.ctrl || held.shift || held.command;
}

}  // namespace quarn_desktop::tools::object_ui
