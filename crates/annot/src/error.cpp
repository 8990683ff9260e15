/*
 * Builds AnnotError values through named factories, each of which fixes the kind and the message
 * text. Messages count pages and comments from 1, while the error's own fields keep the index
 * counted from 0 that the caller passed.
 */
#include "quarn_annot/error.hpp"

#include <limits>

namespace quarn_annot {

namespace {
// Positions are shown counted from 1; the largest index stays as it is
// rather than wrapping to 0.
std::size_t shown(std::size_t i) { return i == std::numeric_limits<std::size_t>::max() ? i : i + 1; }
}  // namespace

AnnotError AnnotError::no_page_tree() { return AnnotError(Kind::NoPageTree, "the document has no page tree"); }

AnnotError AnnotError::no_page(std::size_t page) {
  AnnotError e(Kind::NoPage, fmt::format("page {} does not exist", shown(page)));
  e.page_ = page;
  return e;
}

// For index 0 on page 0 the text reads "there is no comment 1 on page 1", while page_ and index_
// both hold 0.
AnnotError AnnotError::no_comment(std::size_t page, std::size_t index) {
  AnnotError e(Kind::NoComment, fmt::format("there is no comment {} on page {}", shown(index), shown(page)));
  e.page_ = page;
  e.index_ = index;
  return e;
}

AnnotError AnnotError::cannot_restyle(std::string subtype) {
  return AnnotError(Kind::CannotRestyle,
                    fmt::format("{} comments can't be restyled yet (their appearance can't be regenerated)", subtype));
}

AnnotError AnnotError::cannot_redraw(std::string message) { return AnnotError(Kind::CannotRedraw, std::move(message)); }

AnnotError AnnotError::not_a_3d_model() {
  return AnnotError(Kind::NotA3dModel, "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)");
}

AnnotError AnnotError::model_too_large(std::uint64_t size, std::uint64_t limit) {
  return AnnotError(Kind::ModelTooLarge, fmt::format("the 3D model is {} bytes; the largest accepted is {}", size, limit));
}

// The text is taken out first because the error is moved in the next statement; the cause travels
// along with its message.
AnnotError AnnotError::cos(quarn_cos::CosError error) {
  std::string text = error.message();
  return AnnotError(Kind::Cos, std::move(text), std::move(error));
}

}  // namespace quarn_annot
