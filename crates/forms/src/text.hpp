#pragma once
// Small UTF-8 helpers shared by the script readers and the appearance code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

namespace quarn_cos::object {
class Object;
}

namespace quarn_forms::detail {

// A number of the field tree read leniently: an integer as it is, a real
// only when it is finite and whole (saturating), anything else not at all.
std::optional<std::int64_t> whole_number(const quarn_cos::object::Object& object);


// The code point at byte i and its length; an invalid sequence reads as
// U+FFFD spanning its maximal invalid subpart (the shared lossy reading).
std::pair<char32_t, std::size_t> char_at(std::string_view text, std::size_t i);
// Unicode White_Space.
bool is_white(char32_t c);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy(std::string_view bytes);
std::u32string chars(std::string_view text);
std::string utf8(std::u32string_view text);
void append(std::string& out, char32_t c);
// Whether byte i is not inside a multi-byte sequence.
bool on_boundary(std::string_view text, std::size_t i);
// A number token of a default-appearance string ("+" once at most); none
// for anything else.
std::optional<double> number_token(std::string_view token);
// The tokens of a text, split at ASCII white space.
std::vector<std::string_view> tokens_of(std::string_view text);
// Shortest round-trip decimal, never with an exponent.
std::string plain_decimal(double value);

}  // namespace quarn_forms::detail
