#pragma once
// What stands in for a PDF font that is not embedded, and why.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quarn_fonts/std14.hpp"

namespace quarn_fonts::weft {
struct WeftFont;
}

namespace quarn_fonts::fallback {

struct None {};
struct Standard {
  std14::Std14 font;
};
struct Face {
  const weft::WeftFont* face;
};
struct Nothing {};

class Substitution {
 public:
  using Kind = std::variant<None, Standard, Face, Nothing>;
  Substitution(Kind kind) : kind_(kind) {}
  const Kind& kind() const { return kind_; }
  // The standard font's base name or the face's display name.
  std::optional<std::string> face_name() const;

 private:
  Kind kind_;
};

// Reason codes, worded for the user by the inspector.
enum Reason : std::uint8_t {
  kEmbedded = 0,
  kStandardName = 1,
  kStandardHint = 2,
  kSameFamily = 3,
  kCjkWithoutFace = 5,
  kFromFlags = 6,
};

std::pair<Substitution, std::uint8_t> substitute(std::string_view base_name, std::optional<std::string_view> ordering,
                                                 std::uint32_t flags, bool embedded);

}  // namespace quarn_fonts::fallback
