#pragma once
// Copying pages of one document into another at a position, with their
// resources (inherited ones made their own), annotations, form fields,
// layers and links between the imported pages. The one routine behind
// replacing, duplicating, combining, extracting and inserting pages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"

namespace quarn_organize::import {

struct ImportOutcome {
  // One new page per requested index, in the order requested.
  std::vector<ObjRef> pages;
  // (old full name, new full name) of renamed fields.
  std::vector<std::pair<std::string, std::string>> renames;
  // Source page to its (first) imported page.
  RefMap page_map;
  // Source object to new object, for everything the copy made.
  RefMap object_map;
};

// `indices` are zero-based source pages (any order, repeats allowed); the
// new pages go before target page `position` (at or past the end: appended).
// No rollback: callers work on a copy of the document.
std::expected<ImportOutcome, OrganizeError> import_pages_mapped(Document& target, const Document& source,
                                                               const std::vector<std::size_t>& indices,
                                                               std::size_t position, bool keep_field_names);

// The target's pages as the page walk lists them, each with what it inherits.
using PageList = std::vector<std::pair<ObjRef, Dict>>;

// import_pages_mapped for a caller that holds both page lists itself (a
// combine adding source after source, a split cutting part after part), so
// that neither document is walked again for every import; on success
// `target_pages` is the new order. Links by name look the name up in
// `names` when given (one map for every part of a split).
std::expected<ImportOutcome, OrganizeError> import_pages_listed(Document& target, PageList& target_pages,
                                                                const Document& source,
                                                                const PageList& source_pages,
                                                                const std::vector<std::size_t>& indices,
                                                                std::size_t position, bool keep_field_names,
                                                                NamedDests* names = nullptr);

// As above, then equal resources merged; on failure the objects the import
// added are freed again. Answers (pages, renames).
std::expected<std::pair<std::vector<ObjRef>, std::vector<std::pair<std::string, std::string>>>, OrganizeError>
import_pages_with(Document& target, const Document& source, const std::vector<std::size_t>& indices,
                  std::size_t position, bool keep_field_names);

// Field names kept as they are; answers the new pages.
std::expected<std::vector<ObjRef>, OrganizeError> import_pages(Document& target, const Document& source,
                                                               const std::vector<std::size_t>& indices,
                                                               std::size_t position);

// The objects the document holds now whose numbers are not in `before`, in
// ascending order, each with its current generation.
std::vector<ObjRef> added_objects(const Document& document, const std::set<std::uint32_t>& before);

}  // namespace quarn_organize::import
