#pragma once
// The one error of form-data import and export: message() is the sentence
// shown to the user; callers branch on kind().

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_xfdf {

enum class DataErrorKind : std::uint8_t { NotFormData, Unreadable, NoMatch, TooLarge, Cos };

class DataError : public quarn_platform::Error<DataErrorKind, quarn_cos::CosError> {
 public:
  using Kind = DataErrorKind;

  static DataError not_form_data() { return DataError(Kind::NotFormData, {}); }
  static DataError unreadable(std::string detail) { return DataError(Kind::Unreadable, std::move(detail)); }
  static DataError no_match() { return DataError(Kind::NoMatch, {}); }
  // `limit` names the cap that was passed ("64 MiB data").
  static DataError too_large(std::string limit) { return DataError(Kind::TooLarge, std::move(limit)); }
  static DataError cos(quarn_cos::CosError error) { return DataError(Kind::Cos, {}, std::move(error)); }

  // Unreadable: the detail; TooLarge: the limit's name.
  using Error::text;
  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

  std::string message() const;

  bool operator==(const DataError&) const = default;

 private:
  using Error::Error;
};

}  // namespace quarn_xfdf
