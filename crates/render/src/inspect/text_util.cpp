/*
 * Trims text by whole decoded characters and replaces invalid UTF-8; the trims share one loop and
 * differ only in their predicate.
 */
#include "inspect/text_util.hpp"
#include "quarn_platform/utf8.hpp"

#include <optional>

namespace quarn_render::inspect::detail {

namespace {

// The valid sequence at `i`: (code point, length), or none.
std::optional<std::pair<std::uint32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
  const auto step = quarn_platform::utf8::decode(s, i);
  if (!step.valid) return std::nullopt;
  return std::pair<std::uint32_t, std::size_t>{step.cp, step.len};
}

bool is_space(std::uint32_t cp) {
  // U+200B lies just past the 0x200A end, so a zero width space is not stripped.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Bytes that do not decode stop the trim at that end, so they are kept with whatever lies behind
// them.
template <typename Pred>
std::string trim_if(std::string_view s, Pred strip) {
  while (!s.empty()) {
    auto d = decode_at(s, 0);
    if (!d || !strip(d->first)) break;
    s.remove_prefix(d->second);
  }
  while (!s.empty()) {
    const auto last = quarn_platform::utf8::decode_before(s, s.size());
    if (!last.valid || !strip(last.cp)) break;
    s.remove_suffix(last.len);
  }
  return std::string(s);
}

}  // namespace

// Names and most text are ASCII, which reads as itself.
std::string utf8_lossy(std::string_view s) {
  // Where char is signed, 0xC3 reads as -61 and would pass for ASCII without the cast.
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return quarn_platform::utf8::lossy(s);
  return std::string(s);
}

std::string trim_nul_and_space(std::string_view text) {
  // One pass takes mixed runs: for space, U+0000, "a", trim_nul then trim_space would leave the
  // U+0000.
  return trim_if(text, [](std::uint32_t cp) { return cp == 0 || is_space(cp); });
}

std::string trim_nul(std::string_view text) {
  return trim_if(text, [](std::uint32_t cp) { return cp == 0; });
}

std::string trim_space(std::string_view text) { return trim_if(text, is_space); }

// U+0000 or an invalid byte makes this false.
bool all_space(std::string_view text) { return trim_space(text).empty(); }

}  // namespace quarn_render::inspect::detail
