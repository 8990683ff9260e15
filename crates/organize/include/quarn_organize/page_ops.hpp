#pragma once
// The page edits: moving, deleting, rotating, replacing, reversing and
// duplicating pages, inserting a blank page, and reading a page's rotation.
// Pages are zero-based indices in document order; index lists may come in
// any order and repeat. Arguments are checked before anything changes; a
// later failure leaves the document partly changed (callers work on a copy).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize {

// Blank pages are refused outside this many points a side.
inline constexpr double kMinBlankSide = 1.0;
inline constexpr double kMaxBlankSide = 14400.0;

// The selected pages, in document order, go before the page that is
// `target` among the pages not moved (past the end: appended).
std::expected<void, OrganizeError> move_pages(quarn_cos::document::Document& document,
                                              const std::vector<std::size_t>& indices, std::size_t target);

// Removes the pages, then their labels, fields, destinations and objects.
std::expected<void, OrganizeError> delete_pages(quarn_cos::document::Document& document,
                                                const std::vector<std::size_t>& indices);

// Turns each listed page (twice when listed twice) by a multiple of 90.
std::expected<void, OrganizeError> rotate_pages(quarn_cos::document::Document& document,
                                                const std::vector<std::size_t>& indices, std::int64_t degrees);

// The page's effective /Rotate, 0 to 359.
std::expected<std::int64_t, OrganizeError> page_rotation(const quarn_cos::document::Document& document,
                                                         std::size_t index);

// Each target page takes the content, resources, boxes and rotation of the
// source page at the same place in `source_indices`; it keeps its object,
// annotations and every other key.
std::expected<void, OrganizeError> replace_pages(quarn_cos::document::Document& document,
                                                 const std::vector<std::size_t>& targets,
                                                 const quarn_cos::document::Document& source,
                                                 const std::vector<std::size_t>& source_indices);

// The selected places receive the selected pages in reverse order.
std::expected<void, OrganizeError> reverse_pages(quarn_cos::document::Document& document,
                                                 const std::vector<std::size_t>& indices);

// One copy of each selected page, as one block in document order, at
// `position` (none: after the last selected page). Widgets of the copies
// join the fields of the originals.
std::expected<void, OrganizeError> duplicate_pages(quarn_cos::document::Document& document,
                                                   const std::vector<std::size_t>& indices,
                                                   std::optional<std::size_t> position);

// A page of width × height points without content before page `position`
// (past the end: appended); each side must be finite and 1 to 14400 points.
std::expected<quarn_cos::object::ObjRef, OrganizeError> insert_blank_page(quarn_cos::document::Document& document,
                                                                         std::size_t position, double width,
                                                                         double height);

}  // namespace quarn_organize
