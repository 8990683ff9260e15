#pragma once
// Helpers shared by the outline sources.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::outline::detail {

// The references of the pages in page-tree order; fails only when the
// document has no usable page-tree root.
std::expected<std::vector<quarn_cos::object::ObjRef>, OrganizeError> page_refs(
    const quarn_cos::document::Document& document);

// Removes NUL characters, then Unicode white space, from both ends.
std::string trim_title(std::string_view text);

}  // namespace quarn_organize::outline::detail
