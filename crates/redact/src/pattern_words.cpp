// Dates, e-mail addresses and word lists for the redaction search, and the
// character classes every pattern matcher shares.

#include <unicode/uchar.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pattern_chars.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/patterns.hpp"

namespace quarn_redact::patterns {

namespace chars {

bool alphabetic(char32_t c) {
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool non_ascii_alnum(char32_t c) {
  if (c < 0xAA || c > 0x10FFFF) return false;
  if (alphabetic(c)) return true;
  if (c < 0xB2) return false;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

}  // namespace chars

using namespace chars;

namespace {

// Turkish dotted and dotless i meet plain "i" so that NİSAN and NISAN both
// find "nisan"; from U+00C0 up a character folds to the first character of
// its lower-case mapping (only U+0130 maps to more than one, handled above).
char32_t fold(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? (c == U'I' ? U'i' : c + (U'a' - U'A')) : c;
  if (c == 0x130 || c == 0x131) return U'i';
  if (c >= 0xC0 && c <= 0x10FFFF) return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return c;
}

// English, Turkish, German, French, Italian; January to December each.
constexpr std::array<std::u32string_view, 60> kMonths{
    U"january",   U"february", U"march",    U"april",    U"may",       U"june",    U"july",     U"august",
    U"september", U"october",  U"november", U"december", U"ocak",      U"şubat",   U"mart",     U"nisan",
    U"mayıs",     U"haziran",  U"temmuz",   U"ağustos",  U"eylül",     U"ekim",    U"kasım",    U"aralık",
    U"januar",    U"februar",  U"märz",     U"april",    U"mai",       U"juni",    U"juli",     U"august",
    U"september", U"oktober",  U"november", U"dezember", U"janvier",   U"février", U"mars",     U"avril",
    U"mai",       U"juin",     U"juillet",  U"août",     U"septembre", U"octobre", U"novembre", U"décembre",
    U"gennaio",   U"febbraio", U"marzo",    U"aprile",   U"maggio",    U"giugno",  U"luglio",   U"agosto",
    U"settembre", U"ottobre",  U"novembre", U"dicembre"};

// Tried in this order; the first that fits wins.
constexpr std::array<std::u32string_view, 24> kAbbreviations{
    U"jan", U"feb", U"mar", U"apr", U"may", U"jun", U"jul", U"aug", U"sep", U"oct", U"nov", U"dec",
    U"oca", U"şub", U"mar", U"nis", U"may", U"haz", U"tem", U"ağu", U"eyl", U"eki", U"kas", U"ara"};

// The names and abbreviations folded once, in table order, so that the
// matcher compares folded text against ready words.
struct Folded {
  std::array<std::u32string, kMonths.size()> months;
  std::array<std::u32string, kAbbreviations.size()> abbreviations;
};

std::u32string fold_word(std::u32string_view word) {
  std::u32string out(word);
  for (char32_t& c : out) c = fold(c);
  return out;
}

const Folded& folded() {
  static const Folded table = [] {
    Folded f;
    for (std::size_t i = 0; i < kMonths.size(); ++i) f.months[i] = fold_word(kMonths[i]);
    for (std::size_t i = 0; i < kAbbreviations.size(); ++i) f.abbreviations[i] = fold_word(kAbbreviations[i]);
    return f;
  }();
  return table;
}

// Whether the folded text from `index` begins with the folded `word`, not
// followed by a letter.
bool folded_at(std::u32string_view text, std::size_t index, std::u32string_view word) {
  if (text.size() - index < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (fold(text[index + k]) != word[k]) return false;
  const std::size_t end = index + word.size();
  return end >= text.size() || !is_letter(text[end]);
}

// Whether a folded character can begin a month name or abbreviation: a quick
// refusal for the date matcher, which asks at nearly every position.
bool may_start_month(char32_t folded) {
  switch (folded) {
    case U'a':
    case U'd':
    case U'e':
    case U'f':
    case U'g':
    case U'h':
    case U'j':
    case U'k':
    case U'l':
    case U'm':
    case U'n':
    case U'o':
    case U's':
    case U't':
    case U'ş':
      return true;
    default:
      return false;
  }
}

bool sign(char32_t c) {
  return c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-';
}

// The e-mail scan reads every word of the text once: answer ASCII here.
bool addr(char32_t c) {
  return c < 0x80 ? is_digit(c) || is_ascii_letter(c) : address_char(c);
}

bool local_char(char32_t c) {
  return addr(c) || sign(c);
}

bool white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// Digits from `i`, counted up to `cap` (a count of `cap` means "cap or more"),
// so that no digit group is read further than a date could need.
std::size_t digits_from(std::u32string_view text, std::size_t i, std::size_t cap) {
  std::size_t n = 0;
  while (n < cap && is_digit(at(text, i + n))) ++n;
  return n;
}

std::size_t skip_spaces(std::u32string_view text, std::size_t i) {
  while (at(text, i) == U' ') ++i;
  return i;
}

// Exactly four digits at `i`, not followed by a digit: the year that ends both
// word forms of a date, whose match runs from `start` to the end of the year.
Match year(std::u32string_view text, std::size_t start, std::size_t i) {
  if (digits_from(text, i, 5) != 4) return {};
  return {true, i + 4 - start};
}

}  // namespace

Match word_at(std::u32string_view text, std::size_t index, std::u32string_view word) {
  if (index > text.size() || text.size() - index < word.size()) return {};
  for (std::size_t k = 0; k < word.size(); ++k)
    if (fold(text[index + k]) != fold(word[k])) return {};
  const std::size_t end = index + word.size();
  if (end < text.size() && is_letter(text[end])) return {};
  return {true, word.size()};
}

Match month(std::u32string_view text, std::size_t index) {
  if (index >= text.size()) return {};
  if (index > 0 && is_alnum(text[index - 1])) return {};
  const char32_t first = fold(text[index]);
  if (!may_start_month(first)) return {};
  const Folded& table = folded();
  std::size_t longest = 0;
  for (const std::u32string& name : table.months)
    if (name[0] == first && name.size() > longest && folded_at(text, index, name)) longest = name.size();
  if (longest > 0) return {true, longest};
  for (const std::u32string& abbreviation : table.abbreviations)
    if (abbreviation[0] == first && folded_at(text, index, abbreviation))
      return {true, at(text, index + 3) == U'.' ? 4u : 3u};
  return {};
}

Match date(std::u32string_view text, std::size_t index) {
  if (index >= text.size()) return {};
  if (index > 0 && is_alnum(text[index - 1])) return {};

  if (!is_digit(text[index])) {
    // Month first: March 12, 2024.
    const Match name = month(text, index);
    if (!name.matched) return {};
    std::size_t i = skip_spaces(text, index + name.length);
    const std::size_t day = digits_from(text, i, 3);
    if (day == 0 || day > 2) return {};
    i += day;
    if (at(text, i) == U',') ++i;
    return year(text, index, skip_spaces(text, i));
  }

  const std::size_t first = digits_from(text, index, 5);
  if (first >= 5) return {};
  const std::size_t sep_at = index + first;
  const char32_t sep = at(text, sep_at);

  // Numeric forms: 12.03.2024, 2024-03-12, 3/4/24.
  if ((sep == U'-' || sep == U'.' || sep == U'/') && is_digit(at(text, sep_at + 1))) {
    const std::size_t second = digits_from(text, sep_at + 1, 3);
    if (second <= 2 && at(text, sep_at + 1 + second) == sep) {
      const std::size_t third_at = sep_at + 2 + second;
      const std::size_t third = digits_from(text, third_at, 5);
      bool fits = false;
      if (first == 4) {
        if (third < 1 || third > 2) return {};
        fits = true;
      } else if (first == 3) {
        return {};
      } else {
        fits = third >= 2 && third <= 4;
      }
      if (fits && !is_digit(at(text, third_at + third))) return {true, first + second + third + 2};
    }
  }
  if (first > 2) return {};

  // Day, month name, year: 12 March 2024, 3. März 2024.
  std::size_t i = sep_at;
  if (sep == U'.') ++i;
  if (at(text, i) != U' ') return {};
  i = skip_spaces(text, i);
  const Match name = month(text, i);
  if (!name.matched) return {};
  return year(text, index, skip_spaces(text, i + name.length));
}

bool address_char(char32_t c) {
  if (!is_alnum(c)) return false;
  if (c < 0xE00) return true;
  if ((c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) ||
      (c >= 0x1780 && c <= 0x17FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
      (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
      (c >= 0x20000 && c <= 0x3FFFF))
    return false;
  return true;
}

Match email(std::u32string_view text, std::size_t index) {
  if (index >= text.size() || !local_char(text[index])) return {};
  if (index > 0) {
    const char32_t before = text[index - 1];
    if (local_char(before)) return {};
    // Not inside a word that an apostrophe splits (O'Brien starts at the O).
    if (before == U'\'' && index >= 2 && (local_char(text[index - 2]) || text[index - 2] == U'\'')) return {};
  }

  std::size_t i = index;
  bool has_address_char = false;
  for (;; ++i) {
    if (i >= text.size()) return {};
    const char32_t c = text[i];
    if (c == U'@') break;
    if (addr(c)) {
      has_address_char = true;
    } else if (!sign(c) && c != U'\'') {
      return {};
    }
  }
  if (!has_address_char) return {};

  ++i;
  std::size_t last_dot = std::u32string_view::npos;
  while (i < text.size()) {
    const char32_t c = text[i];
    if (addr(c) || c == U'-') {
      ++i;
    } else if (c == U'.' && addr(at(text, i + 1))) {
      last_dot = i++;
    } else {
      break;
    }
  }
  if (last_dot == std::u32string_view::npos || i - last_dot - 1 < 2) return {};
  for (std::size_t k = last_dot + 1; k < i; ++k)
    if (!is_ascii_letter(text[k]) && !(text[k] >= 0x80 && alphabetic(text[k]))) return {};
  return {true, i - index};
}

std::vector<std::string> word_list(std::string_view text) {
  constexpr std::size_t kMaxChars = 256;
  constexpr std::size_t kMaxEntries = 1000;
  const std::u32string all = quarn_platform::utf8::decode_lossy(text);
  const std::u32string_view view(all);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t pos = 0;
  while (out.size() < kMaxEntries) {
    const std::size_t feed = view.find(U'\n', pos);
    std::size_t end = feed == std::u32string_view::npos ? view.size() : feed;
    if (feed != std::u32string_view::npos && end > pos && view[end - 1] == U'\r') --end;
    std::size_t begin = pos;
    while (begin < end && white_space(view[begin])) ++begin;
    while (end > begin && white_space(view[end - 1])) --end;
    if (end - begin > kMaxChars) end = begin + kMaxChars;
    if (end > begin) {
      std::string entry = quarn_platform::utf8::encode(view.substr(begin, end - begin));
      if (seen.insert(entry).second) out.push_back(std::move(entry));
    }
    if (feed == std::u32string_view::npos) break;
    pos = feed + 1;
  }
  return out;
}

}  // namespace quarn_redact::patterns
