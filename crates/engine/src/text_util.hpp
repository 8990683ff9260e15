#pragma once
// UTF-8 helpers shared by the engine's text rules.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_engine::detail {

// Each ill-formed subpart decodes to one U+FFFD.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t ch);
std::string encode_utf8(std::u32string_view text);
bool is_white_space(char32_t ch);
std::string trim(std::string_view text);
// An index counted from 1 for messages, kept at the largest value.
std::size_t counted(std::size_t index);
// The text in double quotes with quotes, backslashes and control characters
// escaped ("\n", "\t", "\u{7f}").
std::string quoted(std::string_view text);
// One character in the same escaped form, without quotes.
std::string escaped_char(char32_t ch);

}  // namespace quarn_engine::detail
