#pragma once
// The objects of a page that the object selection can pick up and move as a
// group: added items, paragraphs of the page's text, and the images and
// forms it draws. Each is named by (kind, index), where the index is its
// position in the list its mover resolves indices from, so a listed object
// can be addressed again later; objects left out of the listing keep their
// positions, and indices may therefore have gaps.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::objects {

// In this order: targets sort by it.
enum class ObjectKind : std::uint8_t { Added, Text, Image };

struct ObjectTarget {
  ObjectKind kind = ObjectKind::Added;
  std::uint64_t index = 0;

  auto operator<=>(const ObjectTarget&) const = default;
};

struct EditableObject {
  ObjectKind kind = ObjectKind::Added;
  std::uint64_t index = 0;
  std::string type;            // "text", "image" or "form"
  quarn_content::Rect rect{};  // page space; for images and forms the visible part
  std::optional<std::string> text;
};

// Where one added item sits in the page content.
struct AddedGeometry {
  quarn_cos::object::Dict parameters;  // the item's TQAdded dictionary
  quarn_content::Rect bounds{};        // page space
  quarn_content::Rect rect{};          // the parameters' Rect
  quarn_content::Matrix origin;        // MoveOrigin, else placement
  quarn_content::Matrix base_ctm;      // the CTM where the item's stream opens
  quarn_content::Matrix placement;     // the cm after the item's opening q
  std::size_t stream_index = 0;
  std::size_t placement_op = 0;  // among all operators of the page content
};

// A page's content streams: each entry as /Contents names it, with its
// decoded bytes.
using ContentList = std::vector<std::pair<quarn_cos::object::Object, std::string>>;

// The page's editable objects: added items, then paragraphs, then images
// and forms.
std::expected<std::vector<EditableObject>, EditError> editable_objects(
    const quarn_cos::document::Document& document, std::size_t page);

// The page's content streams, read under the limits of group selection.
std::expected<ContentList, EditError> checked_streams(const quarn_cos::document::Document& document,
                                                      std::size_t page);

// The page's joined content and where each of its added items sits, in the
// order of the items' streams.
std::expected<std::pair<quarn_content::Pieces, std::vector<AddedGeometry>>, EditError> added_geometry(
    const quarn_cos::document::Document& document, std::size_t page);

// Moves the targets of one page by (dx, dy) in page space, all or nothing:
// the work is done on a copy that replaces `document` only when every mover
// succeeded and the moved page still lists its objects.
std::expected<void, EditError> move_objects(quarn_cos::document::Document& document, std::size_t page,
                                            const std::vector<ObjectTarget>& targets,
                                            std::array<double, 2> offset);

// Moves the added items at `positions` (among the page's added items) by
// (dx, dy) in page space, keeping each item's placement, MoveOrigin and Rect
// in step. A failure may leave `document` half changed: callers run it on a
// copy.
std::expected<void, EditError> translate_added(quarn_cos::document::Document& document, std::size_t page,
                                               const std::vector<std::size_t>& positions, double dx, double dy);

}  // namespace quarn_edit::objects
