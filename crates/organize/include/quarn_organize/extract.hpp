#pragma once
// Extracting pages into a new document, and cutting a document's pages into
// consecutive ranges for splitting it into several.

#include <cstddef>
#include <expected>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/carry.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/import_pages.hpp"

namespace quarn_organize::import::combine {

// How a document is cut into parts.
struct SplitRule {
  // A new part begins every `pages` pages; 0 counts as 1.
  struct Every {
    std::size_t pages = 1;
    bool operator==(const Every&) const = default;
  };
  // A new part begins at each listed zero-based page; order and repeats do
  // not matter, 0 and indices past the end are ignored.
  struct Before {
    std::vector<std::size_t> pages;
    bool operator==(const Before&) const = default;
  };
  std::variant<Every, Before> value;
  bool operator==(const SplitRule&) const = default;
};

// Zero-based pages [start, end).
struct PageRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const PageRange&) const = default;
};

// Non-empty ascending ranges that together cover pages 0 to page_count - 1
// exactly once; none for no pages.
std::vector<PageRange> split_ranges(std::size_t page_count, const SplitRule& rule);

// A new document holding copies of the source's pages at `indices`
// (zero-based, in the order wanted, repeats allowed) with what belongs to
// them: resources, annotations, fields and layers, the bookmarks that still
// lead to a copied page, the Title, Author, Subject and Keywords entries and
// the print standard. XObjects no copied page draws are removed. The source
// is not changed.
std::expected<quarn_cos::document::Document, OrganizeError> extract_pages(
    const quarn_cos::document::Document& source, const std::vector<std::size_t>& indices);
// The same for a caller cutting many parts from one source, with the
// source's pages as the page walk lists them and, when given, what every
// part shares: the source's named destinations, and its bookmarks as
// carry::source_outline_unaimed read them.
std::expected<quarn_cos::document::Document, OrganizeError> extract_pages(
    const quarn_cos::document::Document& source, const PageList& source_pages,
    const std::vector<std::size_t>& indices, NamedDests* names = nullptr,
    const std::vector<carry::OutlineNode>* bookmarks = nullptr);

}  // namespace quarn_organize::import::combine
