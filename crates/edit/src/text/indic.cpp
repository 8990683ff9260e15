/*
 * Moves Indic vowel signs between visual order, where the sign stands before its consonant
 * cluster, and logical order, where it follows. Both directions decode to code points, find the
 * cluster with cluster_end, swap the two pieces and encode the result again; all other characters
 * are copied in place.
 */
#include "quarn_edit/text/indic.hpp"

#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::indic {

namespace {

// Vowel signs drawn to the left of the consonant they are stored after.
bool pre_base(char32_t c) {
  switch (c) {
    case 0x093F: case 0x09BF: case 0x09C7: case 0x09C8: case 0x0A3F: case 0x0ABF: case 0x0B3F:
    case 0x0BC6: case 0x0BC7: case 0x0BC8: case 0x0D46: case 0x0D47: case 0x0D48:
      return true;
    default:
      return false;
  }
}

// Candrabindu, anusvara and visarga signs of five scripts; next to a moved vowel sign they move
// with it as one piece.
bool travelling(char32_t c) {
  return (c >= 0x0901 && c <= 0x0903) || (c >= 0x0981 && c <= 0x0983) || (c >= 0x0A01 && c <= 0x0A03) ||
         (c >= 0x0A81 && c <= 0x0A83) || (c >= 0x0B01 && c <= 0x0B03);
}

bool consonant(char32_t c) {
  static constexpr char32_t kRanges[][2] = {
      {0x0915, 0x0939}, {0x0958, 0x095F}, {0x0978, 0x097F}, {0x0995, 0x09B9}, {0x09DC, 0x09DF}, {0x0A15, 0x0A39},
      {0x0A59, 0x0A5E}, {0x0A95, 0x0AB9}, {0x0B15, 0x0B39}, {0x0B5C, 0x0B5F}, {0x0B95, 0x0BB9}, {0x0C15, 0x0C39},
      {0x0C58, 0x0C5A}, {0x0C95, 0x0CB9}, {0x0CDE, 0x0CDE}, {0x0D15, 0x0D3A}};
  for (const auto& r : kRanges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

bool nukta(char32_t c) { return c == 0x093C || c == 0x09BC || c == 0x0A3C || c == 0x0ABC || c == 0x0B3C; }

bool virama(char32_t c) {
  switch (c) {
    case 0x094D: case 0x09CD: case 0x0A4D: case 0x0ACD: case 0x0B4D: case 0x0BCD: case 0x0C4D: case 0x0CCD:
    case 0x0D4D:
      return true;
    default:
      return false;
  }
}

bool joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) quarn_fonts::pdf::append_utf8(out, c);
  return out;
}

}  // namespace

std::size_t cluster_end(const char32_t* chars, std::size_t n, std::size_t i) {
  // Returning i itself means that no cluster starts here, which to_logical relies on.
  if (i >= n || !consonant(chars[i])) return i;
  for (;;) {
    std::size_t j = i + 1;
    if (j < n && nukta(chars[j])) ++j;
    if (j >= n || !virama(chars[j])) return j;
    std::size_t k = j + 1;
    if (k < n && joiner(chars[k])) ++k;
    // Without a consonant after it, the virama (and joiner) still belongs to the cluster. For 0915
    // 094D 0937 the loop goes on from index 2 and returns 3.
    if (k >= n || !consonant(chars[k])) return k;
    i = k;
  }
}

std::string to_logical(std::string_view visual) {
  const std::u32string c = quarn_fonts::pdf::decode_utf8(visual);
  const std::size_t n = c.size();
  std::u32string out;
  std::size_t i = 0;
  while (i < n) {
    if (pre_base(c[i])) {
      std::size_t j = i + 1;
      while (j < n && travelling(c[j])) ++j;
      const std::size_t g = cluster_end(c.data(), n, j);
      if (g > j) {
        // The cluster goes first, then the sign with its marks: 093F 0902 0915 becomes 0915 093F
        // 0902.
        out.append(c, j, g - j);
        out.append(c, i, j - i);
        i = g;
      } else {
        // With no cluster to move behind, only the sign is copied; marks after it are taken up by
        // the next turns.
        out.push_back(c[i]);
        ++i;
      }
      continue;
    }
    out.push_back(c[i++]);
  }
  return encode(out);
}

std::string to_visual(std::string_view logical) {
  const std::u32string c = quarn_fonts::pdf::decode_utf8(logical);
  const std::size_t n = c.size();
  std::u32string out;
  std::size_t i = 0;
  while (i < n) {
    if (consonant(c[i])) {
      const std::size_t e = cluster_end(c.data(), n, i);
      // The sign must directly follow the cluster: 0915 094D 0937 093F becomes 093F 0915 094D
      // 0937.
      if (e < n && pre_base(c[e])) {
        std::size_t g = e + 1;
        while (g < n && travelling(c[g])) ++g;
        out.append(c, e, g - e);
        out.append(c, i, e - i);
        i = g;
      } else {
        out.append(c, i, e - i);
        i = e;
      }
      continue;
    }
    out.push_back(c[i++]);
  }
  return encode(out);
}

}  // namespace quarn_edit::indic
