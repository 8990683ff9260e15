#pragma once
// Inserting pages of another file into a document under one new bookmark
// named after the file, which holds the file's own bookmarks.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::import {

// The pages of `source` at `indices` (zero-based, in order, repeats allowed)
// go before target page `position` (at or past the end: appended), as
// import_pages_mapped places them; equal resources are merged. When pages
// were added and the source has bookmarks, a closed bookmark titled `title`
// (UTF-8) leads to the first new page with a /Fit view, holds the source's
// bookmarks aimed at the new pages, and takes its place among the top-level
// bookmarks by page order. Answers the new pages and the field renames (old
// full name, new full name). No rollback: callers work on a copy.
std::expected<std::pair<std::vector<quarn_cos::object::ObjRef>, std::vector<std::pair<std::string, std::string>>>,
              OrganizeError>
insert_file_pages(quarn_cos::document::Document& target, const quarn_cos::document::Document& source,
                  std::string_view title, const std::vector<std::size_t>& indices, std::size_t position,
                  bool keep_field_names);

}  // namespace quarn_organize::import
