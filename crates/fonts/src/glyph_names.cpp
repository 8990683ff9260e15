/*
 * Turns glyph names into text. A name loses its suffix and is split at underscores; the pieces are
 * looked up in a built-in table first and then read as "uni" or "u" hexadecimal forms. One piece
 * that fails makes the whole name fail.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "glyph_names.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_fonts::pdf {

namespace {

struct GlyphName {
  std::string_view name;
  char32_t ch;
};

// Entries must stay sorted by name in byte order, since latin_glyph() finds them by binary search.
constexpr GlyphName kGlyphNames[] = {
#include "glyph_table.inc"
};

std::optional<std::uint32_t> hex_run(std::string_view s) {
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

bool component(std::string_view c, std::string& out) {
  if (auto ch = latin_glyph(c)) {
    append_utf8(out, *ch);
    return true;
  }
  if (c.size() > 3 && c.substr(0, 3) == "uni" && (c.size() - 3) % 4 == 0) {
    // Collected apart from out, so a bad group adds nothing: "uni00410042" gives "AB", while a
    // surrogate value in the second group rejects both.
    std::string part;
    for (std::size_t i = 3; i < c.size(); i += 4) {
      auto v = hex_run(c.substr(i, 4));
      if (!v || !quarn_platform::utf8::is_scalar(*v)) return false;
      append_utf8(part, *v);
    }
    out += part;
    return true;
  }
  if (c.size() >= 5 && c.size() <= 7 && c[0] == 'u') {
    auto v = hex_run(c.substr(1));
    if (!v || !quarn_platform::utf8::is_scalar(*v)) return false;
    append_utf8(out, *v);
    return true;
  }
  return false;
}

}  // namespace

std::size_t latin_glyph_count() { return std::size(kGlyphNames); }

std::optional<char32_t> latin_glyph(std::string_view name) {
  auto it = std::lower_bound(std::begin(kGlyphNames), std::end(kGlyphNames), name,
                             [](const GlyphName& g, std::string_view n) { return g.name < n; });
  if (it == std::end(kGlyphNames) || it->name != name) return std::nullopt;
  return it->ch;
}

// "f_i.alt" becomes "f_i" and then "fi". ".notdef" is empty once cut at the dot and gives nothing,
// as does "a__b" with its empty middle piece.
std::optional<std::string> glyph_text(std::string_view name) {
  name = name.substr(0, name.find('.'));
  if (name.empty()) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    auto end = name.find('_', start);
    auto part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || !component(part, out)) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quarn_fonts::pdf
