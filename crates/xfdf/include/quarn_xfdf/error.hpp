#pragma once
// The one error of form-data import and export: message() is the sentence
// shown to the user; callers branch on kind().

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quarn_cos/error.hpp"

namespace quarn_xfdf {

class DataError {
 public:
  enum class Kind : std::uint8_t { NotFormData, Unreadable, NoMatch, TooLarge, Cos };

  static DataError not_form_data() { return DataError(Kind::NotFormData, {}); }
  static DataError unreadable(std::string detail) { return DataError(Kind::Unreadable, std::move(detail)); }
  static DataError no_match() { return DataError(Kind::NoMatch, {}); }
  // `limit` names the cap that was passed ("64 MiB data").
  static DataError too_large(std::string limit) { return DataError(Kind::TooLarge, std::move(limit)); }
  static DataError cos(quarn_cos::CosError error) {
    DataError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // Unreadable: the detail; TooLarge: the limit's name.
  const std::string& text() const { return text_; }
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

  std::string message() const;

  bool operator==(const DataError&) const = default;

 private:
  DataError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_xfdf

template <>
struct fmt::formatter<quarn_xfdf::DataError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_xfdf::DataError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
