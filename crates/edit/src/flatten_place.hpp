#pragma once
// Adding a tagged content stream on top of a page's content, and the number
// text of the drawings the flattener writes.

#include <expected>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::flatten::detail {

// At most three decimals, trailing zeros and point removed; magnitudes below
// 0.0005 and negative zero are "0".
std::string number(double value);

// Adds `content` as a new Flate-compressed stream tagged /TQMark /`kind`,
// drawn after the page's content. When that content leaves graphics states
// or marked content open, it is first bracketed by a pair of streams tagged
// /TQMark /Wrap so that the new stream starts from the default state.
// `page` is the page object's dictionary with its resources in force.
std::expected<void, EditError> place_on_top(quarn_cos::document::Document& document, quarn_cos::object::ObjRef page_ref,
                                            const quarn_cos::object::Dict& page, std::string_view kind,
                                            std::string_view content);

}  // namespace quarn_edit::flatten::detail
