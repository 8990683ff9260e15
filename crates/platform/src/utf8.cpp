/*
 * Decodes, checks, trims and converts UTF-8. decode reads one sequence at a position and reports
 * its code point, length and validity; the trims, decode_before and lossy call it directly and
 * step by the length it gives. Strict functions stop at the first malformed sequence, while lossy
 * ones put a replacement character there and go on.
 */
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

#include "quarn_platform/utf16.hpp"

namespace quarn_platform::utf8 {

// pos must be below s.size(), as the first byte is read without a check. E2 82 AC gives 2, then
// 0x82, then 0x20AC as each later byte adds six bits.
Step decode(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  // The length and the range the second byte must fall in: the narrowed
  // ranges after E0, ED, F0 and F4 are what refuse overlong forms,
  // surrogates and values past U+10FFFF before any further byte is read.
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  std::size_t k = 1;
  for (; k < len && pos + k < s.size(); ++k) {
    const unsigned char b = byte(pos + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  // k counts the bytes that fitted before the break, so E2 82 followed by a parenthesis is one
  // replacement of length 2, and the parenthesis is decoded next.
  if (k < len) return {kReplacement, k, false};
  return {cp, len, true};
}

Step decode_before(std::string_view s, std::size_t end) {
  // Back over continuation bytes to the first byte that could lead; the
  // sequence counts only when it is well formed and ends exactly at `end`.
  for (std::size_t n = 1; n <= 4 && n <= end; ++n) {
    const std::size_t start = end - n;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
    const Step step = decode(s, start);
    // For C3 A9, n = 1 is a continuation byte and n = 2 decodes to length 2, a match. For 61 A9
    // the letter has length 1, not 2, so the stray byte is reported as invalid.
    if (step.valid && step.len == n) return step;
    break;
  }
  return {};
}

bool valid(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    if (!next(s, pos)) return false;
  }
  return true;
}

std::string_view trim_white_space_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const Step step = decode_before(s, end);
    // Malformed bytes end the trim and stay in the result.
    if (!step.valid || !is_white_space(step.cp)) break;
    end -= step.len;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const Step step = decode(s, start);
    if (!step.valid || !is_white_space(step.cp)) break;
    start += step.len;
  }
  return trim_white_space_end(s.substr(start));
}

std::optional<std::u32string> decode_strict(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const auto cp = next(s, pos);
    if (!cp) return std::nullopt;
    out.push_back(*cp);
  }
  return out;
}

std::u32string decode_lossy(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(next_lossy(s, pos));
  return out;
}

Utf16 to_utf16_mapped(std::string_view s) {
  Utf16 out;
  out.units.reserve(s.size());
  // One more entry than units, for the end position added last.
  out.byte_at.reserve(s.size() + 1);
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    for (char16_t unit : utf16::encode(next_lossy(s, pos))) {
      out.units.push_back(unit);
      // Both halves of a surrogate pair get the start of the same sequence: an ASCII letter
      // followed by U+1F600 gives 0, 1, 1 and the end entry 5.
      out.byte_at.push_back(start);
    }
  }
  out.byte_at.push_back(s.size());
  return out;
}

std::string lossy(std::string_view s, std::size_t* replaced) {
  std::string out;
  out.reserve(s.size());
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const Step step = decode(s, pos);
    if (step.valid) {
      out.append(s.substr(pos, step.len));
    } else {
      append(out, kReplacement);
      // Counts malformed sequences, not bytes, so a cut-off E2 82 adds one.
      ++count;
    }
    pos += step.len;
  }
  if (replaced) *replaced = count;
  return out;
}

}  // namespace quarn_platform::utf8
