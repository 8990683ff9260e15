/*
 * Converts Unicode text to the bytes PDF fonts are shown with, and measures and wraps it by the
 * same substitutions. UTF-8 is decoded to code points first; win_ansi_byte then decides what the
 * one-byte code page holds, and the encoders, checks and width functions build on it. Wrapping
 * runs on a set of measuring callbacks, with wrap supplying the ones for the first width table.
 * UnicodeCMap covers the other route, where a CMap's name tells which Unicode encoding its strings
 * use.
 */
#include "quarn_fonts/win_ansi.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf16.hpp"

namespace quarn_fonts {

namespace {

// Windows code page 1252 at 0x80-0x9F; 0 where the page has no character.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The result is in thousandths of the font size, unscaled; helvetica_width applies the size.
double byte_widths(std::span<const std::uint8_t> bytes, std::size_t font) {
  std::uint64_t sum = 0;
  for (auto b : bytes) sum += std14_metrics::WIDTHS[font][b];
  return static_cast<double>(sum);
}

// Measures the '?' that win_ansi would write for a character outside the page, so width and output
// agree.
double char_width(char32_t ch, double size) {
  auto b = win_ansi_char(ch).value_or('?');
  return size * std14_metrics::WIDTHS[0][b] / 1000.0;
}

// Adds the table's whole numbers first and scales once, so rounding doesn't build up along a long
// word.
double text_width_helvetica(std::u32string_view chars, double size) {
  std::uint64_t sum = 0;
  for (auto ch : chars) sum += std14_metrics::WIDTHS[0][win_ansi_char(ch).value_or('?')];
  return size * static_cast<double>(sum) / 1000.0;
}

bool is_white(char32_t ch) { return ch == ' ' || ch == '\t' || u_isUWhiteSpace(static_cast<UChar32>(ch)); }

}  // namespace

// Two ranges map to themselves and the rest is looked up in kHigh: U+20AC is at index 0 and gives
// 0x80, U+0178 at index 31 gives 0x9F. Control characters, tab and line breaks included, give
// nothing.
std::optional<std::uint8_t> win_ansi_byte(char32_t ch) {
  if ((ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<std::uint8_t>(ch);
  for (int i = 0; i < 32; ++i) {
    // Without the zero test, U+0000 would match the first hole in the table and come out as 0x81.
    if (kHigh[i] != 0 && kHigh[i] == ch) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

// A tab has no byte of its own here, so it is written and measured as a space.
std::optional<std::uint8_t> win_ansi_char(char32_t ch) {
  if (ch == '\t') return std::uint8_t{0x20};
  return win_ansi_byte(ch);
}

bool win_ansi_encodable(char32_t ch) { return ch == '\t' || win_ansi_byte(ch).has_value(); }

bool fits_win_ansi(std::string_view text) { return !first_non_win_ansi(text).has_value(); }

// Line breaks are reported too, since the page has no byte for them; first_undrawable is the
// variant that lets them pass.
std::optional<char32_t> first_non_win_ansi(std::string_view text) {
  for (auto ch : pdf::decode_utf8(text)) {
    if (!win_ansi_encodable(ch)) return ch;
  }
  return std::nullopt;
}

std::optional<char32_t> first_undrawable(std::string_view text) {
  for (auto ch : pdf::decode_utf8(text)) {
    if (ch == '\t' || ch == '\n' || ch == '\r') continue;
    if (!win_ansi_byte(ch)) return ch;
  }
  return std::nullopt;
}

// Gives one byte per code point. A line break becomes '?', so multi-line text has to be split
// beforehand.
std::vector<std::uint8_t> win_ansi(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (auto ch : pdf::decode_utf8(text)) out.push_back(win_ansi_char(ch).value_or('?'));
  return out;
}

double helvetica_width(std::string_view text, double size) {
  return size * byte_widths(win_ansi(text), 0) / 1000.0;
}

// Half-width forms count half the size, the wide East Asian ranges the full size, and the rest the
// table width. At size 10, U+FF71 followed by U+3042 measures 5 + 10 = 15.
double cjk_width(std::string_view text, double size) {
  double sum = 0;
  for (auto c : pdf::decode_utf8(text)) {
    if ((c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE)) {
      sum += 0.5 * size;
    } else if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
               (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
               (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
               (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
               (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD)) {
      sum += size;
    } else {
      sum += char_width(c, size);
    }
  }
  return sum;
}

// Greedy wrapping: words are added while they fit, and a word that doesn't fit starts a new line,
// split by character if need be. Every paragraph yields at least one line, so blank lines survive
// and empty text returns one empty string.
std::vector<std::string> wrap_measured(std::string_view text, double max_width, const WrapMeasure& measure) {
  std::vector<std::string> lines;
  const double space = measure.space;

  std::u32string chars = pdf::decode_utf8(text);
  std::vector<std::u32string> paragraphs(1);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    // Skipping the CR leaves the LF to make the break; a lone CR still breaks by itself.
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') continue;  // CR LF is one break
    if (c == '\r' || c == '\n') paragraphs.emplace_back();
    else paragraphs.back().push_back(c);
  }

  auto to_utf8 = [](const std::u32string& s) {
    std::string out;
    for (auto c : s) pdf::append_utf8(out, c);
    return out;
  };

  for (const auto& para : paragraphs) {
    std::u32string line;
    double width = 0;
    bool fresh = true;
    std::size_t start = 0;
    for (;;) {
      // Splitting at single spaces makes empty words out of runs of spaces: "a  b" gives "a", "",
      // "b", and joining them again restores both spaces.
      auto end = para.find(U' ', start);
      std::u32string_view word(para.data() + start,
                               (end == std::u32string::npos ? para.size() : end) - start);
      const double w = measure.word(word);
      // With 30 used, a space of 2 and a word of 10, the line needs 42 and breaks at a limit of
      // 40.
      const double next = fresh ? w : width + space + w;
      if (next <= max_width) {
        if (!fresh) line.push_back(U' ');
        line.append(word);
        width = next;
        fresh = false;
      } else {
        // A line holding nothing but white space is dropped here instead of being output as a
        // blank line before the long word.
        bool has_ink = false;
        for (auto c : line) has_ink |= !measure.white(c);
        if (has_ink) lines.push_back(to_utf8(line));
        line.clear();
        width = 0;
        for (auto c : word) {
          const double cw = measure.character(c);
          // The empty-line test lets a character wider than the limit stand alone, with no blank
          // line before it. At a limit of 10 and 4 per character, "abcde" splits into "ab", "cd"
          // and "e".
          if (!line.empty() && width + cw > max_width) {
            lines.push_back(to_utf8(line));
            line.clear();
            width = 0;
          }
          line.push_back(c);
          width += cw;
        }
        // An empty word leaves the new line empty, and the next word must then go in without a
        // leading space.
        fresh = line.empty();
      }
      if (end == std::u32string::npos) break;
      start = end + 1;
    }
    lines.push_back(to_utf8(line));
  }
  return lines;
}

std::vector<std::string> wrap(std::string_view text, double size, double max_width) {
  // The space is 278 thousandths of the size, so 2.78 at size 10.
  const WrapMeasure helvetica{[size](std::u32string_view word) { return text_width_helvetica(word, size); },
                              [size](char32_t c) { return char_width(c, size); }, 278.0 * size / 1000.0,
                              is_white};
  return wrap_measured(text, max_width, helvetica);
}

// Line ends are escaped because a PDF reader takes a raw CR inside a literal string as a line
// feed. Parentheses are escaped even when balanced, and other bytes go through unchanged.
std::vector<std::uint8_t> literal(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + 2);
  out.push_back('(');
  for (auto b : bytes) {
    switch (b) {
      case '\n': out.push_back('\\'); out.push_back('n'); break;
      case '\r': out.push_back('\\'); out.push_back('r'); break;
      case '(': case ')': case '\\': out.push_back('\\'); out.push_back(b); break;
      default: out.push_back(b);
    }
  }
  out.push_back(')');
  return out;
}

// The name must start with "Uni" and end in "-H", so vertical "-V" maps are refused. The first
// part between hyphens that names an encoding decides: "UniJIS-UTF16-H" gives Utf16.
std::optional<UnicodeCMap> UnicodeCMap::from_name(std::span<const std::uint8_t> name) {
  std::string_view s(reinterpret_cast<const char*>(name.data()), name.size());
  std::string check;
  for (auto c : pdf::decode_utf8(s)) pdf::append_utf8(check, c);
  if (check != s) return std::nullopt;  // not valid UTF-8
  if (s.size() < 3 || s.substr(0, 3) != "Uni") return std::nullopt;
  if (s.size() < 2 || s.substr(s.size() - 2) != "-H") return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    auto end = s.find('-', start);
    auto part = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "UCS2") return UnicodeCMap(Ucs2);
    if (part == "UTF16") return UnicodeCMap(Utf16);
    if (part == "UTF8") return UnicodeCMap(Utf8);
    if (part == "UTF32") return UnicodeCMap(Utf32);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Units are written high byte first. U+1F600 becomes D83D DE00 in Utf16, 0001 F600 in Utf32, and
// 003F, a question mark, in Ucs2.
std::vector<std::uint8_t> UnicodeCMap::encode(std::string_view text) const {
  std::vector<std::uint8_t> out;
  auto be16 = [&](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u));
  };
  for (char32_t c : pdf::decode_utf8(text)) {
    if (c == '\t') c = ' ';
    switch (kind_) {
      case Utf16:
        for (char16_t unit : quarn_platform::utf16::encode(c)) be16(unit);
        break;
      case Utf8: {
        std::string s;
        pdf::append_utf8(s, c);
        out.insert(out.end(), s.begin(), s.end());
        break;
      }
      case Utf32:
        be16(c >> 16);
        be16(c & 0xFFFF);
        break;
      case Ucs2:
        be16(c > 0xFFFF ? 0x003F : c);
        break;
    }
  }
  return out;
}

// Finds the characters encode would replace with a question mark, which happens in Ucs2 alone.
std::optional<char32_t> UnicodeCMap::first_unencodable(std::string_view text) const {
  if (kind_ != Ucs2) return std::nullopt;
  for (auto c : pdf::decode_utf8(text)) {
    if (c > 0xFFFF) return c;
  }
  return std::nullopt;
}

std::string escaped_char(char32_t c) {
  // Private-use characters have no agreed look, so messages give their code.
  if (u_charType(static_cast<UChar32>(c)) == U_PRIVATE_USE_CHAR)
    return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  return quarn_platform::quote::character(c);
}

std::string undrawable_message(char32_t c, std::string_view place) {
  // The half-width voiced sound marks extend the grapheme before them, yet
  // each is drawn as a spacing letter of its own, so this message names them
  // as themselves where other messages write their code.
  std::string shown;
  if (c == 0xFF9E || c == 0xFF9F)
    pdf::append_utf8(shown, c);
  else
    shown = escaped_char(c);
  // The code is padded to at least four hex digits, as in U+00AD or U+1F600.
  return fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}) in {}; only Western European characters "
      "can be written there for now",
      shown, static_cast<std::uint32_t>(c), place);
}

}  // namespace quarn_fonts
