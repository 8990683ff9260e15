/*
 * Forwards decoding, encoding, trimming and quoting of text to quarn_platform, giving the engine
 * one small set of helpers. Only counted has logic of its own.
 */
#include "text_util.hpp"

#include <limits>

#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

#include <fmt/format.h>

namespace quarn_engine::detail {

std::u32string decode_utf8(std::string_view text) { return quarn_platform::utf8::decode_lossy(text); }

void append_utf8(std::string& out, char32_t ch) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(ch));
}

std::string encode_utf8(std::u32string_view text) { return quarn_platform::utf8::encode(text); }

bool is_white_space(char32_t ch) { return quarn_platform::utf8::is_white_space(ch); }

// Copied into a new string, so the result does not depend on the lifetime of the argument.
std::string trim(std::string_view text) { return std::string(quarn_platform::utf8::trim_white_space(text)); }

// As a quoted character literal writes it: the apostrophe gets a
// backslash as well as the double quote.
std::string escaped_char(char32_t ch) { return quarn_platform::quote::character(ch); }

std::string quoted(std::string_view text) {
  return quarn_platform::quote::quoted(text);
}

std::size_t counted(std::size_t index) {
  // Adding 1 to the largest value would wrap to 0; index 4 gives 5.
  return index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
}

}  // namespace quarn_engine::detail
