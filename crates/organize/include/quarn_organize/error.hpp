#pragma once
// The page organisation error: message() is the sentence shown to the user.

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_organize {

enum class OrganizeErrorKind : std::uint8_t { NoPageTree, NoSuchPage, LastPage, BoxRejected, Message, Cos };

class OrganizeError : public quarn_platform::Error<OrganizeErrorKind, quarn_cos::CosError> {
 public:
  using Kind = OrganizeErrorKind;

  // A refusal or damage report whose sentence is given as it stands.
  explicit OrganizeError(std::string message) : Error(Kind::Message, std::move(message)) {}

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
    std::string text = error.message();
    return OrganizeError(Kind::Cos, std::move(text), std::move(error));
  }

  const std::string& message() const { return text(); }
  // The zero-based index carried by NoSuchPage.
  std::optional<std::uint64_t> page() const { return page_; }
  // The object-layer error carried by Cos.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

 private:
  using Error::Error;

  std::optional<std::uint64_t> page_;
};

}  // namespace quarn_organize
