#pragma once
// The object tool's selection in one document view: whole objects of one
// page (added items, blocks of page text, images and forms) picked up
// together, with the listings it keeps and the move edit it builds. The
// tool's input, painting and deletion live in tools/object_ui.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarn_edit/objects.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/input.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tool_states::objects {

using quarn_edit::objects::EditableObject;
using quarn_edit::objects::ObjectKind;
using quarn_edit::objects::ObjectTarget;
using Inventory = std::expected<std::vector<EditableObject>, std::string>;

// Pages whose objects are kept listed at once; the whole list goes before
// one more page is listed.
inline constexpr std::size_t kInventoryPages = 8;
// The selection's drag: its objects moved, a marquee pulled out, or none.
inline constexpr std::uint8_t kMoveDrag = 0;
inline constexpr std::uint8_t kMarqueeDrag = 1;
inline constexpr std::uint8_t kNoGesture = 2;
// More objects than this are never selected at once.
inline constexpr std::size_t kMostObjects = 1000;

struct ObjectSelection {
  std::optional<std::size_t> page;
  // Where the drag began and where the pointer is now, on screen.
  std::optional<weft_ui::tk::Vec2> press;
  weft_ui::tk::Vec2 current;
  // A marquee that adds to the selection instead of replacing it.
  bool adding = false;
  // The drag's press was the second of a double click.
  bool double_press = false;
  // A press this section took without a drag (a modified click, or one
  // refused while text is edited): the page it keeps claimed until release.
  std::optional<std::size_t> held_press;
  std::vector<EditableObject> objects;
  // The selection shifted by the last move, shown until the selection is
  // rebuilt from the changed page.
  std::optional<std::vector<EditableObject>> moved;
  std::optional<std::string> message;
  std::uint8_t gesture = kNoGesture;
  // The document change the selection was last brought up to date with.
  std::optional<std::uint64_t> revision;

  // Empties the selection and ends the gesture; the listings and the
  // message stay.
  void clear();
  // Brings the selection up to date before the pages are drawn: it goes
  // away from the Edit tool and on a document without an object layer;
  // after a change of the document each selected object is found again on
  // its page (same kind, type and text, a box within 0.01), and the whole
  // selection goes when one is missing or ambiguous, so a later Delete or
  // move never reaches an object the user did not pick. Escape without
  // modifiers empties it.
  void prepare(const quarn_engine::document::Document& document, bool edit_tool, weft_ui::tk::InputState& input,
               bool text_focus);
  // The page's objects as the engine lists them, or why they can't be;
  // listed once per page and document change.
  Inventory inventory(const quarn_engine::document::Document& document, std::size_t page);
  // The edit moving every selected object by (dx, dy) in user space; the
  // moved copy follows.
  quarn_engine::edit::Edit move_by(std::size_t page, double dx, double dy);

 private:
  std::optional<std::uint64_t> listed_changes_;
  std::unordered_map<std::size_t, Inventory> cache_;
};

}  // namespace quarn_desktop::tool_states::objects
