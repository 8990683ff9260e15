#pragma once
// The form component's error: message() is the sentence shown to the user.
// Callers branch on kind(); the pieces a message is made of stay readable.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"

namespace quarn_forms {

// A name as a quoted literal: double quotes around it, backslash escapes for
// quotes, backslashes and control characters.
std::string quoted(std::string_view name);

class FormError {
 public:
  enum class Kind : std::uint8_t { NoForm, NoField, ReadOnly, Invalid, Rejected, Cos };

  // A refused value or argument; the message is the whole sentence.
  explicit FormError(std::string message) : kind_(Kind::Invalid), text_(std::move(message)) {}

  static FormError no_form() { return FormError(Kind::NoForm, {}); }
  static FormError no_field(std::string name) { return FormError(Kind::NoField, std::move(name)); }
  static FormError read_only(std::string name) { return FormError(Kind::ReadOnly, std::move(name)); }
  static FormError invalid(std::string message) { return FormError(Kind::Invalid, std::move(message)); }
  static FormError rejected(std::string message) { return FormError(Kind::Rejected, std::move(message)); }
  static FormError cos(quarn_cos::CosError error) {
    FormError e(Kind::Cos, {});
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  // NoField and ReadOnly: the field name; Invalid and Rejected: the message.
  const std::string& text() const { return text_; }
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

  std::string message() const;

  bool operator==(const FormError&) const = default;

 private:
  FormError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_forms

template <>
struct fmt::formatter<quarn_forms::FormError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_forms::FormError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
