#include "inspect/text_util.hpp"
#include "quarn_platform/utf8.hpp"

#include <optional>

namespace quarn_render::inspect::detail {

namespace {

void put(std::string& out, std::uint32_t cp) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(cp));
}

// The valid sequence at `i`: (code point, length), or none.
std::optional<std::pair<std::uint32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return std::pair<std::uint32_t, std::size_t>{c, 1};
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
  else return std::nullopt;
  if (i + len > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<std::uint32_t, std::size_t>{cp, len};
}

bool is_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Length in bytes of the last character of valid UTF-8 `s` (non-empty).
std::size_t last_len(std::string_view s) {
  std::size_t n = 1;
  while (n < s.size() && n < 4 && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) ++n;
  return n;
}

template <typename Pred>
std::string trim_if(std::string_view s, Pred strip) {
  while (!s.empty()) {
    auto d = decode_at(s, 0);
    if (!d || !strip(d->first)) break;
    s.remove_prefix(d->second);
  }
  while (!s.empty()) {
    const std::size_t n = last_len(s);
    auto d = decode_at(s, s.size() - n);
    if (!d || d->second != n || !strip(d->first)) break;
    s.remove_suffix(n);
  }
  return std::string(s);
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (auto d = decode_at(s, i)) {
      out.append(s.substr(i, d->second));
      i += d->second;
    } else {
      put(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

std::string trim_nul_and_space(std::string_view text) {
  return trim_if(text, [](std::uint32_t cp) { return cp == 0 || is_space(cp); });
}

std::string trim_nul(std::string_view text) {
  return trim_if(text, [](std::uint32_t cp) { return cp == 0; });
}

std::string trim_space(std::string_view text) { return trim_if(text, is_space); }

bool all_space(std::string_view text) { return trim_space(text).empty(); }

}  // namespace quarn_render::inspect::detail
