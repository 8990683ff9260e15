/*
 * Whitespace tests, trimming and character counting on UTF-8 text, working by code point rather
 * than by byte, so multi-byte spaces are recognised.
 */
#include "quarn_export/text.hpp"

#include <unicode/uchar.h>

#include "quarn_platform/utf8.hpp"

namespace quarn_export::text {

namespace {

bool space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

}  // namespace

bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t pos = 0;
  return space(quarn_platform::utf8::next_lossy(s, pos));
}

bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  return space(quarn_platform::utf8::decode_before(s, s.size()).cp);
}

// Returns a view into the caller's buffer, so it must not outlive it. Text of spaces alone becomes
// empty, which ends both loops.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    std::size_t pos = 0;
    if (!space(quarn_platform::utf8::next_lossy(s, pos))) break;
    s.remove_prefix(pos);
  }
  while (!s.empty()) {
    const auto step = quarn_platform::utf8::decode_before(s, s.size());
    if (!space(step.cp)) break;
    s.remove_suffix(step.len);
  }
  return s;
}

std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  // next_lossy moves pos past what it decoded; the loop only counts the steps.
  for (std::size_t pos = 0; pos < s.size(); ++n) quarn_platform::utf8::next_lossy(s, pos);
  return n;
}

}  // namespace quarn_export::text
