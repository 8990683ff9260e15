#pragma once
// The annotation library's error: one value per failure, keeping its parts
// (page, annotation, subtype, sizes) for callers that branch on them and a
// complete lower-case sentence for the user.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_annot {

enum class AnnotErrorKind : std::uint8_t {
  NoPageTree,
  NoPage,
  NoComment,
  Invalid,
  CannotRestyle,
  CannotRedraw,
  NotA3dModel,
  ModelTooLarge,
  Cos,
};

class AnnotError : public quarn_platform::Error<AnnotErrorKind, quarn_cos::CosError> {
 public:
  using Kind = AnnotErrorKind;

  // A plain message shown as it is (the refusals of the edit operations).
  explicit AnnotError(std::string message) : Error(Kind::Invalid, std::move(message)) {}

  static AnnotError no_page_tree();
  static AnnotError no_page(std::size_t page);
  static AnnotError no_comment(std::size_t page, std::size_t index);
  static AnnotError invalid(std::string message) { return AnnotError(std::move(message)); }
  static AnnotError cannot_restyle(std::string subtype);
  static AnnotError cannot_redraw(std::string message);
  static AnnotError not_a_3d_model();
  static AnnotError model_too_large(std::uint64_t size, std::uint64_t limit);
  static AnnotError cos(quarn_cos::CosError error);

  // NoPage and NoComment: the 0-based page index.
  std::size_t page() const { return page_; }
  // NoComment: the 0-based position in the page's /Annots.
  std::size_t index() const { return index_; }
  // Cos: the wrapped object-layer error.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

  const std::string& message() const { return text(); }

 private:
  using Error::Error;

  std::size_t page_ = 0;
  std::size_t index_ = 0;
};

}  // namespace quarn_annot
