#pragma once
// Trimming document text (Info values, XMP values): whitespace is the
// Unicode White_Space set, NUL is trimmed separately where asked.

#include <string_view>

#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_organize::text {

using quarn_platform::utf8::is_white_space;

// `text` without characters for which `drop` holds at either end.
template <class Pred>
std::string_view trim_if(std::string_view text, Pred drop) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto step = quarn_platform::utf8::decode(text, start);
    if (!step.valid || !drop(step.cp)) break;
    start += step.len;
  }
  std::size_t end = text.size();
  while (end > start) {
    const auto step = quarn_platform::utf8::decode_before(text, end);
    if (!step.valid || !drop(step.cp)) break;
    end -= step.len;
  }
  return text.substr(start, end - start);
}

inline std::string_view trim(std::string_view text) {
  return trim_if(text, is_white_space);
}

}  // namespace quarn_organize::text
