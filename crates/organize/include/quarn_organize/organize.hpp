#pragma once
// Document-level reading for the engine: page counts, information entries
// and the rebuilding of a lost page tree.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize {

// The number of pages the document's page tree leads to. A tree that leads
// to none while the file holds page objects is damaged, not empty: that is
// an error, as is a catalog without a tree.
std::expected<std::size_t, OrganizeError> page_count(const quarn_cos::document::Document& document);

// The /Info entry as text, or none.
std::optional<std::string> info(const quarn_cos::document::Document& document, std::string_view key);

// The /Info entries other than the six standard ones and the two dates.
std::vector<std::pair<std::string, std::string>> custom_info(const quarn_cos::document::Document& document);

// Rewrites the page tree as one root whose kids are `pages`, in order. The
// attributes each page inherited (/Resources, /MediaBox, /CropBox, /Rotate)
// are copied onto the page first, so what every page shows is unchanged.
std::expected<void, OrganizeError> rebuild(
    quarn_cos::document::Document& document,
    const std::vector<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::Dict>>& pages);

// Rebuilds the page tree from the page objects found in the file when the
// tree lists none; answers the number of pages found (0: nothing was done).
std::expected<std::size_t, OrganizeError> recover_page_tree(quarn_cos::document::Document& document);

}  // namespace quarn_organize

namespace quarn_organize::view {
// Whether the viewer preferences ask to show the document title.
bool displays_doc_title(const quarn_cos::document::Document& document);
}  // namespace quarn_organize::view
