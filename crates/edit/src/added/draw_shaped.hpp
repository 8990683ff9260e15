#pragma once
// What the drawing of plain and shaped added text share.

#include <string>

#include "quarn_edit/added/types.hpp"

namespace quarn_edit::added::draw::detail {

// The resource name of a box's standard font: "TQF" and its base font name
// without hyphens ("TQFTimesBoldItalic").
std::string standard_resource(const types::AddedText& item);

}  // namespace quarn_edit::added::draw::detail
