#pragma once
// The one check of page indices that operations over a set of pages make
// before they change anything.

#include <cstddef>
#include <expected>
#include <span>

#include "quarn_organize/error.hpp"

namespace quarn_organize {

// The sentence for indices given to a document whose page tree lists none.
inline constexpr const char* kNoPagesListed = "the document's page tree lists no pages: the file is damaged";

// The first index (in the order given) that is `count` or more is refused:
// as NoSuchPage, or as a damaged tree when there are no pages at all.
inline std::expected<void, OrganizeError> check_page_indices(std::span<const std::size_t> indices,
                                                             std::size_t count) {
  for (std::size_t index : indices) {
    if (index < count) continue;
    if (count == 0) return std::unexpected(OrganizeError(kNoPagesListed));
    return std::unexpected(OrganizeError::no_such_page(index));
  }
  return {};
}

}  // namespace quarn_organize
