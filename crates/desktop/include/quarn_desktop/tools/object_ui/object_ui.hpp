#pragma once
// The object tool's selection in one document view: whole objects of one
// page (added items, blocks of page text, images and forms) picked up
// together, moved as one edit and deleted as one step. The objects are
// listed, moved and deleted by the engine; this only builds the edits.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_desktop/tool_states/objects.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/input.hpp"

namespace quarn_engine::document {
class Document;
}
namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::object_ui {

using tool_states::objects::EditableObject;
using tool_states::objects::Inventory;
using tool_states::objects::kInventoryPages;
using tool_states::objects::kMarqueeDrag;
using tool_states::objects::kMostObjects;
using tool_states::objects::kMoveDrag;
using tool_states::objects::kNoGesture;
using tool_states::objects::ObjectKind;
using tool_states::objects::ObjectSelection;
using tool_states::objects::ObjectTarget;

// One step deleting the targets, text blocks and images first, highest
// index first, then added items the same way; each object once however
// often it is named. None for no targets.
std::optional<quarn_engine::edit::Edit> delete_edit(std::size_t page, std::span<const ObjectTarget> targets);

// Ends single-object editing in the view: the image tool's selection and
// the added item's selection go, and an open paragraph editor closes as its
// commit closes it, so that text typed into it becomes its edit rather than
// being lost.
void leave_single(weft_ui::tk::Context& ctx, canvas::DocView& view);

// Whether the frame's primary press is a modified click (Ctrl, Shift or
// Command with it); without a press, the modifiers held now decide.
bool modified(const weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::tools::object_ui
