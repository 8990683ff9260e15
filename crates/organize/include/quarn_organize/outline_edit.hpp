#pragma once
// Editing single bookmarks in place: adding, deleting, renaming, moving,
// re-aiming, colouring and styling, and adding a whole tree made from a
// flat list of headings. Every change of structure ends with recount, so
// links and counts are consistent after each call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_organize::outline {

// [page /XYZ left top null]: left and top as reals, or null when absent;
// the zoom is always null so the viewer keeps its own.
quarn_cos::object::Array go_to_at(ObjRef page, std::optional<double> left, std::optional<double> top);

// go_to_at for the page at a zero-based index in page-tree order.
std::expected<quarn_cos::object::Array, OutlineError> destination_at(const Document& document, std::size_t page,
                                                                     std::optional<double> left,
                                                                     std::optional<double> top);

// Adds a bookmark under `parent` (empty: the top level) at `position` (past
// the end appends) and answers its path.
std::expected<Path, OutlineError> add_bookmark_at(Document& document, const Path& parent, std::size_t position,
                                                  std::string_view title, std::size_t page,
                                                  std::optional<double> left, std::optional<double> top);

// Unlinks the bookmark; its whole branch leaves the outline.
std::expected<void, OutlineError> delete_bookmark(Document& document, const Path& path);

std::expected<void, OutlineError> rename_bookmark(Document& document, const Path& path, std::string_view title);

// Moves the bookmark under `new_parent` (a path read before the move) at
// `position`, answering its new path.
std::expected<Path, OutlineError> move_bookmark(Document& document, const Path& path, const Path& new_parent,
                                                std::size_t position);

// Aims the bookmark at the top of a page, dropping an action that would
// override the destination.
std::expected<void, OutlineError> set_bookmark_page(Document& document, const Path& path, std::size_t page);

using RgbColour = std::array<double, 3>;
// None, or black, removes the colour (black is the default).
std::expected<void, OutlineError> set_bookmark_color(Document& document, const Path& path,
                                                     std::optional<RgbColour> colour);

enum class StyleChange : std::uint8_t { Set, Clear, Unchanged };
std::expected<void, OutlineError> set_bookmark_style(Document& document, const Path& path, StyleChange bold,
                                                     StyleChange italic);

// Adds one open item titled `title` at the top of the outline with the
// entries nested below it by level, and answers its path, always {0}.
std::expected<Path, OutlineError> add_bookmark_tree(Document& document, std::string_view title,
                                                    const std::vector<OutlineEntry>& entries);

}  // namespace quarn_organize::outline
