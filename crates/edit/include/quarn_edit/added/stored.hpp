#pragma once
// The stored form of an added item: the settings kept in its content
// stream's dictionary under "TQMark" /Added and "TQAdded", written and read.

#include <cstddef>
#include <optional>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added/types.hpp"

namespace quarn_edit::added::stored {

// A user unit as items store and compare it: a number of at least 1, capped
// at 75000; anything else (missing, smaller, not a number) is 1.
double clamp_user_unit(const quarn_cos::object::Object* value);

// The item stream's dictionary: "TQMark" /Added, then "TQAdded" with the
// settings. A text box's "Rect" covers its `laid_lines` lines from the top
// of its box; a font file is added to `document` as a stream of its own.
// `user_unit` is the page's (clamped), written when it is not 1.
quarn_cos::object::Dict item_dict(quarn_cos::document::Document& document, const Content& content,
                                  std::size_t laid_lines, double user_unit);

// The settings of an item stream's dictionary, scaled from the user unit
// they were stored under to the page's present one; none when the
// dictionary is not tagged as an added item or lacks what an item must have.
std::optional<Content> read_item(const quarn_cos::document::Document& document,
                                 const quarn_cos::object::Dict& stream_dict, double page_user_unit);

}  // namespace quarn_edit::added::stored
