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

namespace quarn_annot {

class AnnotError {
 public:
  enum class Kind : std::uint8_t {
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

  // A plain message shown as it is (the refusals of the edit operations).
  explicit AnnotError(std::string message) : kind_(Kind::Invalid), message_(std::move(message)) {}

  static AnnotError no_page_tree();
  static AnnotError no_page(std::size_t page);
  static AnnotError no_comment(std::size_t page, std::size_t index);
  static AnnotError invalid(std::string message) { return AnnotError(std::move(message)); }
  static AnnotError cannot_restyle(std::string subtype);
  static AnnotError cannot_redraw(std::string message);
  static AnnotError not_a_3d_model();
  static AnnotError model_too_large(std::uint64_t size, std::uint64_t limit);
  static AnnotError cos(quarn_cos::CosError error);

  Kind kind() const { return kind_; }
  // NoPage and NoComment: the 0-based page index.
  std::size_t page() const { return page_; }
  // NoComment: the 0-based position in the page's /Annots.
  std::size_t index() const { return index_; }
  // Cos: the wrapped object-layer error.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

  const std::string& message() const { return message_; }

 private:
  AnnotError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
  std::size_t page_ = 0;
  std::size_t index_ = 0;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_annot

template <>
struct fmt::formatter<quarn_annot::AnnotError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_annot::AnnotError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
