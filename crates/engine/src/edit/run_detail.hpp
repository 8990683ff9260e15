#pragma once
// The runner's own steps that its tests reach directly.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarn_annot/error.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_engine::edit::run {

// Checks the chosen styles (one per level, level 1 first), then adds the
// lines set in them as one bookmark tree.
std::expected<void, error::EditError> bookmarks_from_text_styles(
    quarn_cos::document::Document& document, const std::vector<text_style_bookmarks::TextStyle>& styles);

struct Placement {
  double x0, y0, x1, y1;
};

// A picture of width × height points centred on the displayed page, scaled
// to at most 80% of the page and never enlarged. A page that does not exist
// is refused by its number.
std::expected<Placement, error::EditError> centred_placement(const quarn_cos::document::Document& document,
                                                             std::size_t page, double width, double height);

// Comments, links and models are refused by the annotation library's own
// error; `annot_value` passes a value through, `annot` drops it.
template <typename T>
std::expected<T, error::EditError> annot_value(std::expected<T, quarn_annot::AnnotError> r) {
  if (!r) return std::unexpected(error::EditError::annot(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}
template <typename T>
std::expected<void, error::EditError> annot(const std::expected<T, quarn_annot::AnnotError>& r) {
  if (!r) return std::unexpected(error::EditError::annot(r.error()));
  return {};
}

// A form failure keeps the form library's error; a value is dropped.
template <typename T>
std::expected<void, error::EditError> form(const std::expected<T, quarn_forms::FormError>& r) {
  if (!r) return std::unexpected(error::EditError::form(r.error()));
  return {};
}

// The sentence refusing a kind (by its number) that this build can't carry
// out; none for the kinds it serves.
std::optional<std::string_view> unavailable(std::size_t kind);

}  // namespace quarn_engine::edit::run
