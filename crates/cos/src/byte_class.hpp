#pragma once
// The class of every byte, as parser::is_white and is_delimiter tell it, for
// the loops that test each byte of what they read: the lexer's, and the page
// tree's skipping of values it need not read.

#include <array>
#include <cstdint>

namespace quarn_cos::parser::detail {

enum ByteClass : std::uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };
extern const std::array<std::uint8_t, 256> kByteClass;

}  // namespace quarn_cos::parser::detail
