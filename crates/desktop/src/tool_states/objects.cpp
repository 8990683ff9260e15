#include "quarn_desktop/tool_states/objects.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "quarn_engine/document.hpp"

namespace quarn_desktop::tool_states::objects {

namespace edit = quarn_engine::edit;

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
    // Only a move of the selection says where its objects went; any other
    // edit may have renumbered or replaced them, so the selection goes.
    std::optional<std::vector<EditableObject>> remembered = std::exchange(moved, std::nullopt);
    objects.clear();
    if (!page || !remembered) {
      clear();
    } else {
      const auto listed = document.editable_objects(*page);
      std::vector<EditableObject> again;
      bool lost = !listed;
      for (std::size_t i = 0; !lost && i < remembered->size(); ++i) {
        const EditableObject* o = found_again(*listed, (*remembered)[i]);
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

}  // namespace quarn_desktop::tool_states::objects
