#pragma once
// An object's header as writers write it, read straight from its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "quarn_cos/parser.hpp"

namespace quarn_cos::document {

struct PlainHeader {
  std::uint32_t num = 0;
  std::uint32_t generation = 0;
  // Just past "obj".
  std::size_t end = 0;
};

// The header "num gen obj" at `at`: up to nine digits, one space, up to five
// digits, one space and "obj" ending its token. The lexer reads such bytes
// as that header, so a reader may take this answer for its own; none for
// any other form (white space or a comment first, other spacing, signs,
// longer numbers), which the lexer then reads. Every object a reader loads
// starts with one.
inline std::optional<PlainHeader> plain_header(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t* p = bytes.data() + at;
  const std::uint8_t* const end = bytes.data() + bytes.size();
  if (at >= bytes.size()) return std::nullopt;
  auto digits = [&](std::size_t most, std::uint32_t& value) {
    const std::uint8_t* const start = p;
    value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      if (static_cast<std::size_t>(p - start) == most) return false;
      value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
    }
    return p > start && p < end && *p == ' ';
  };
  PlainHeader out;
  if (!digits(9, out.num)) return std::nullopt;
  ++p;
  if (!digits(5, out.generation)) return std::nullopt;
  ++p;
  if (end - p < 3 || std::memcmp(p, "obj", 3) != 0) return std::nullopt;
  p += 3;
  if (p < end && parser::is_regular(*p)) return std::nullopt;
  out.end = static_cast<std::size_t>(p - bytes.data());
  return out;
}

}  // namespace quarn_cos::document
