#pragma once
// The font services' error: one complete sentence for the user, lower-case
// and without a final full stop, shown as it is.

#include <string>
#include <utility>

#include <fmt/format.h>

namespace quarn_fonts {

class FontError {
 public:
  explicit FontError(std::string text) : text_(std::move(text)) {}
  const std::string& message() const { return text_; }
  bool operator==(const FontError&) const = default;

 private:
  std::string text_;
};

}  // namespace quarn_fonts

template <>
struct fmt::formatter<quarn_fonts::FontError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_fonts::FontError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
