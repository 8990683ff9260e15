#pragma once
// The page organisation error: message() is the sentence shown to the user.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"

namespace quarn_organize {

class OrganizeError {
 public:
  enum class Kind : std::uint8_t { NoPageTree, NoSuchPage, LastPage, BoxRejected, Message, Cos };

  // A refusal or damage report whose sentence is given as it stands.
  explicit OrganizeError(std::string message) : message_(std::move(message)) {}

  static OrganizeError no_page_tree() {
    return OrganizeError(Kind::NoPageTree, "the document has no page tree");
  }
  // `index` is zero-based; the sentence names it one-based, saturating so
  // that the largest index does not wrap to page 0.
  static OrganizeError no_such_page(std::uint64_t index) {
    std::uint64_t shown = index == std::numeric_limits<std::uint64_t>::max() ? index : index + 1;
    OrganizeError e(Kind::NoSuchPage, fmt::format("page {} does not exist", shown));
    e.page_ = index;
    return e;
  }
  static OrganizeError last_page() {
    return OrganizeError(Kind::LastPage, "a document must keep at least one page");
  }
  static OrganizeError box_rejected(std::string text) {
    return OrganizeError(Kind::BoxRejected, std::move(text));
  }
  static OrganizeError cos(quarn_cos::CosError error) {
    OrganizeError e(Kind::Cos, error.message());
    e.cos_ = std::move(error);
    return e;
  }

  const std::string& message() const { return message_; }
  Kind kind() const { return kind_; }
  // The zero-based index carried by NoSuchPage.
  std::optional<std::uint64_t> page() const { return page_; }
  // The object-layer error carried by Cos.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

 private:
  OrganizeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::Message;
  std::string message_;
  std::optional<std::uint64_t> page_;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_organize

template <>
struct fmt::formatter<quarn_organize::OrganizeError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_organize::OrganizeError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
