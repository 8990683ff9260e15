#pragma once
// The form component's error: message() is the sentence shown to the user.
// Callers branch on kind(); the pieces a message is made of stay readable.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_forms {

// A name as a quoted literal: double quotes around it, backslash escapes for
// quotes, backslashes and control characters, and \u{hex} for characters
// that would not show (soft hyphen, zero-width and direction marks, line
// separators).
std::string quoted(std::string_view name);

enum class FormErrorKind : std::uint8_t { NoForm, NoField, ReadOnly, Invalid, Rejected, Cos };

class FormError : public quarn_platform::Error<FormErrorKind, quarn_cos::CosError> {
 public:
  using Kind = FormErrorKind;

  // A refused value or argument; the message is the whole sentence.
  explicit FormError(std::string message) : Error(Kind::Invalid, std::move(message)) {}

  static FormError no_form() { return FormError(Kind::NoForm, {}); }
  static FormError no_field(std::string name) { return FormError(Kind::NoField, std::move(name)); }
  static FormError read_only(std::string name) { return FormError(Kind::ReadOnly, std::move(name)); }
  static FormError invalid(std::string message) { return FormError(Kind::Invalid, std::move(message)); }
  static FormError rejected(std::string message) { return FormError(Kind::Rejected, std::move(message)); }
  static FormError cos(quarn_cos::CosError error) { return FormError(Kind::Cos, {}, std::move(error)); }

  // NoField and ReadOnly: the field name; Invalid and Rejected: the message.
  using Error::text;
  const std::optional<quarn_cos::CosError>& cos_error() const { return cause(); }

  std::string message() const;

  bool operator==(const FormError&) const = default;

 private:
  using Error::Error;
};

}  // namespace quarn_forms
