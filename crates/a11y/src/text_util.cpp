/*
 * Tidies text: replaces invalid UTF-8, trims or collapses white space, and cuts text to a number
 * of characters. trim_space() and single_spaced() both rely on helpers that match one whole space
 * character at a time, so a multibyte space is removed entirely or not at all.
 */
#include "text_util.hpp"

#include <array>
#include <cstdint>

#include "quarn_platform/utf8.hpp"

namespace quarn_a11y::detail {

std::string utf8_lossy(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

namespace {

constexpr std::array<std::string_view, 24> kSpaces{" ",
                                                   "\t",
                                                   "\n",
                                                   "\v",
                                                   "\f",
                                                   "\r",
                                                   "\xC2\x85",
                                                   "\xC2\xA0",
                                                   "\xE1\x9A\x80",
                                                   "\xE2\x80\x80",
                                                   "\xE2\x80\x81",
                                                   "\xE2\x80\x82",
                                                   "\xE2\x80\x83",
                                                   "\xE2\x80\x84",
                                                   "\xE2\x80\x85",
                                                   "\xE2\x80\x86",
                                                   "\xE2\x80\x87",
                                                   "\xE2\x80\x88",
                                                   "\xE2\x80\x89",
                                                   "\xE2\x80\x8A",
                                                   "\xE2\x80\xA8",
                                                   "\xE2\x80\xA9",
                                                   "\xE2\x80\xAF",
                                                   "\xE3\x80\x80"};

// Gives the length in bytes of one space character at the front, or 0 if there is none. Callers
// loop until 0 to remove a run.
std::size_t space_prefix(std::string_view t) {
  for (auto s : kSpaces)
    if (t.starts_with(s)) return s.size();
  // U+205F is tested apart from the table; its UTF-8 form is three bytes long. space_suffix() must
  // accept the same characters.
  if (t.starts_with("\xE2\x81\x9F")) return 3;
  return 0;
}

std::size_t space_suffix(std::string_view t) {
  for (auto s : kSpaces)
    if (t.ends_with(s)) return s.size();
  if (t.ends_with("\xE2\x81\x9F")) return 3;
  return 0;
}

}  // namespace

// The result points into the caller's bytes and lives only as long as they do. Text made up of
// spaces becomes empty.
std::string_view trim_space(std::string_view text) {
  while (auto n = space_prefix(text)) text.remove_prefix(n);
  while (auto n = space_suffix(text)) text.remove_suffix(n);
  return text;
}

std::string single_spaced(std::string_view text) {
  std::string out;
  // A gap is written only when another character follows, and not at the start, so outer spaces
  // vanish: "  a \t b " gives "a b".
  bool gap = false;
  while (!text.empty()) {
    if (auto n = space_prefix(text)) {
      text.remove_prefix(n);
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    // Copying byte by byte does not split a character: no space sequence begins with a UTF-8
    // continuation byte, so none can match in the middle of one in valid text.
    out += text.front();
    text.remove_prefix(1);
  }
  return out;
}

// A count beyond the end gives the whole text, and 0 gives an empty string.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen)
    quarn_platform::utf8::next_lossy(text, at);
  return std::string(text.substr(0, at));
}

}  // namespace quarn_a11y::detail
