/*
 * Replaces ligature characters in page text with their letters, in two ways that share one table.
 * expand_ligatures rebuilds the parallel glyph, line and space arrays with one entry per letter,
 * while spell_ligatures rewrites only the text inside each glyph, so the arrays keep their lengths
 * and stay in step. Both act on a glyph only when its whole text is one character found in the
 * table.
 */
#include "text/ligatures.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/float.hpp"
#include "text/unicode.hpp"

namespace quarn_render::text {

namespace {

Point along(Point from, Point to, float t) { return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}; }

// The only character of `text`, or none when it holds more or fewer.
std::optional<char32_t> single(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  // next_lossy moves pos past the character it read, so a pos short of the end means more text
  // follows, such as a combining mark after a ligature. Such a glyph is left whole.
  const char32_t c = quarn_platform::utf8::next_lossy(text, pos);
  if (pos != text.size()) return std::nullopt;
  return c;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run of the program.
std::u32string_view ligature_letters(char32_t c) {
  switch (c) {
    case 0xFB00: return U"ff";
    case 0xFB01: return U"fi";
    case 0xFB02: return U"fl";
    case 0xFB03: return U"ffi";
    case 0xFB04: return U"ffl";
    case 0xFB05: return U"\u017Ft";  // long s, t
    case 0xFB06: return U"st";
    case 0xFB13: return U"\u0574\u0576";
    case 0xFB14: return U"\u0574\u0565";
    case 0xFB15: return U"\u0574\u056B";
    case 0xFB16: return U"\u057E\u0576";
    case 0xFB17: return U"\u0574\u056D";
    default: return {};
  }
}

void expand_ligatures(PageText& text) {
  const std::size_t n = std::min({text.glyphs.size(), text.lines.size(), text.spaces.size()});
  bool any = false;
  for (std::size_t i = 0; i < n && !any; ++i) {
    const auto c = single(text.glyphs[i].text);
    any = c && !ligature_letters(*c).empty();
  }
  // With no ligature found, the arrays stay untouched and nothing is allocated.
  if (!any) return;

  PageText out;
  out.glyphs.reserve(text.glyphs.size() + text.glyphs.size() / 8);
  out.lines.reserve(out.glyphs.capacity());
  out.spaces.reserve(out.glyphs.capacity());
  for (std::size_t i = 0; i < n; ++i) {
    TextGlyph& glyph = text.glyphs[i];
    const auto c = single(glyph.text);
    const std::u32string_view letters = c ? ligature_letters(*c) : std::u32string_view{};
    if (letters.empty()) {
      out.glyphs.push_back(std::move(glyph));
      out.lines.push_back(text.lines[i]);
      out.spaces.push_back(text.spaces[i]);
      continue;
    }
    const auto& q = glyph.quad;
    const float count = static_cast<float>(letters.size());
    for (std::size_t k = 0; k < letters.size(); ++k) {
      // For ffi the cuts fall at 0, 1/3, 2/3 and 1. The end of one piece is computed exactly as
      // the start of the next, so neighbours share an edge.
      const float t0 = static_cast<float>(k) / count, t1 = static_cast<float>(k + 1) / count;
      TextGlyph piece;
      unicode::append_utf8(piece.text, letters[k]);
      piece.quad = {along(q[0], q[1], t0), along(q[0], q[1], t1), along(q[3], q[2], t1), along(q[3], q[2], t0)};
      piece.dir = glyph.dir;
      float x0 = piece.quad[0].x, y0 = piece.quad[0].y, x1 = x0, y1 = y0;
      for (const auto& p : piece.quad) {
        x0 = fp::min(x0, p.x);
        y0 = fp::min(y0, p.y);
        x1 = fp::max(x1, p.x);
        y1 = fp::max(y1, p.y);
      }
      // The pieces stay inside the glyph's own box.
      piece.rect = {fp::max(x0, glyph.rect[0]), fp::max(y0, glyph.rect[1]), fp::min(x1, glyph.rect[2]),
                    fp::min(y1, glyph.rect[3])};
      out.glyphs.push_back(std::move(piece));
      out.lines.push_back(text.lines[i]);
      // The flag means a space before the glyph, so only the first letter inherits it; copying it
      // to the others would put spaces inside the word.
      out.spaces.push_back(k == 0 && text.spaces[i]);
    }
  }
  text = std::move(out);
}

void spell_ligatures(PageText& text) {
  for (auto& glyph : text.glyphs) {
    const auto c = single(glyph.text);
    const std::u32string_view letters = c ? ligature_letters(*c) : std::u32string_view{};
    if (letters.empty()) continue;
    std::string spelled;
    for (const char32_t letter : letters) unicode::append_utf8(spelled, letter);
    glyph.text = std::move(spelled);
  }
}

}  // namespace quarn_render::text
