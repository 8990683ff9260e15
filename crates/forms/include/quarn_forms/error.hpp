#pragma once
// The form component's error: message() is the sentence shown to the user.

#include <string>
#include <utility>

#include <fmt/format.h>

namespace quarn_forms {

class FormError {
 public:
  explicit FormError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  bool operator==(const FormError&) const = default;

 private:
  std::string message_;
};

}  // namespace quarn_forms

template <>
struct fmt::formatter<quarn_forms::FormError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_forms::FormError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
