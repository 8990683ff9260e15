#pragma once
// How an outline error becomes the page-organisation error: a wrapped
// organisation or object-layer error comes out as it was, any other as its
// sentence.

#include "quarn_organize/error.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_organize {

inline OrganizeError from_outline_error(const outline::OutlineError& error) {
  if (error.organize_error()) return *error.organize_error();
  if (error.cos_error()) return OrganizeError::cos(*error.cos_error());
  return OrganizeError(error.message());
}

}  // namespace quarn_organize
