#include "text.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::prefs::text {
namespace {

// The White_Space property of Unicode.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto step = quarn_platform::utf8::decode(s, begin);
    if (!step.valid || !is_space(step.cp)) break;
    begin += step.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto step = quarn_platform::utf8::decode_before(s, end);
    if (!step.valid || !is_space(step.cp)) break;
    end -= step.len;
  }
  return s.substr(begin, end - begin);
}

std::string first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < s.size(); ++n) pos += quarn_platform::utf8::decode(s, pos).len;
  return std::string(s.substr(0, pos));
}

}  // namespace quarn_desktop::prefs::text
