#pragma once
// The added items of one page as the object readers need them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarn_edit/objects.hpp"

namespace quarn_edit::objects {

struct AddedItem {
  // The item's content stream; none when the scan could not say.
  std::optional<quarn_cos::object::ObjRef> stream;
  bool is_text = false;
  std::optional<std::string> text;
};

// The page's added items in the order of their streams.
std::vector<AddedItem> added_items(const quarn_cos::document::Document& document, std::size_t page);

// added_geometry for a given list of items.
std::expected<std::pair<quarn_content::Pieces, std::vector<AddedGeometry>>, EditError> geometry_of(
    const quarn_cos::document::Document& document, std::size_t page, const std::vector<AddedItem>& items);

// editable_objects for a given list of items.
std::expected<std::vector<EditableObject>, EditError> objects_of(
    const quarn_cos::document::Document& document, std::size_t page, const std::vector<AddedItem>& items);

}  // namespace quarn_edit::objects
