// The redaction search: the pattern table, the search loop and the number
// matchers (phone numbers, payment cards, social security numbers, IBANs).

#include "quarn_redact/patterns.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "pattern_chars.hpp"
#include "quarn_platform/case_map.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_redact::patterns {

using namespace chars;

namespace {

using Matcher = Match (*)(std::u32string_view, std::size_t);

// A matcher gets the whole text and one start index, so it can also look at the characters before
// that index. The length it returns is counted from the index.
struct PatternEntry {
  std::string_view id;
  Matcher matcher;
};

// Indexed by the pattern's value.
constexpr std::array<PatternEntry, 6> kTable{{{"phone", &phone},
                                              {"email", &email},
                                              {"credit-card", &credit_card},
                                              {"ssn", &ssn},
                                              {"date", &date},
                                              {"iban", &iban}}};

// The cast value is the table index, so the rows must stay in the order of the enum's values; a
// swapped row would pair an id with the wrong matcher without any error.
const PatternEntry& entry(Pattern pattern) {
  const auto value = static_cast<std::size_t>(pattern);
  // Only a cast from a stray number gets here: a fault in the caller.
  if (value >= kTable.size()) throw std::out_of_range("search pattern value " + std::to_string(value));
  return kTable[value];
}

// Compared with the full lower-case form of the letters before a number.
constexpr std::array<std::u32string_view, 24> kPhoneLabels{
    U"ph",    U"tel",     U"cel",      U"mob",      U"fax",       U"tlf",       U"gsm",       U"tél",
    U"tele",  U"cell",    U"telf",     U"phone",    U"mobil",     U"movil",     U"handy",     U"mobile",
    U"móvil", U"telefon", U"telefono", U"teléfono", U"telephone", U"cellulare", U"cellphone", U"téléphone"};

// The length counts the whole IBAN without spaces, country code and check digits included: 22 for
// DE.
struct IbanCountry {
  std::string_view code;
  std::size_t length;
};

// The search is linear, so row order is free, but the array size must follow the row count: too
// small fails to compile, too large leaves blank rows at the end.
constexpr std::array<IbanCountry, 89> kIbanLengths{{
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HN", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26},
    {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20},
    {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20},
    {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24},
    {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24},
    {"SC", 31}, {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25},
    {"SV", 28}, {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20},
    {"YE", 30},
}};

bool phone_gap(char32_t c) {
  return c == U' ' || c == U'(' || c == U')' || c == U'-' || c == U'.';
}

bool label_gap(char32_t c) {
  return c == U' ' || c == U'.' || c == U':' || c == 0xA0;
}

char32_t upper_ascii(char32_t c) {
  return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

// The full lower-case mapping of a few letters (so "TÉLÉPHONE" meets
// "téléphone").
std::u32string lower(std::u32string_view letters) {
  namespace utf8 = quarn_platform::utf8;
  return utf8::decode_lossy(utf8::lower(utf8::encode(letters)));
}

// Goes from the last digit to the first and doubles each second one; taking 9 off a result above 9
// equals adding its two digits. For 1 8 the sum is 8 + 2 = 10, which passes. An empty span passes
// too, so the caller checks the count first.
bool luhn(std::span<const int> digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it;
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

}  // namespace

std::string_view id(Pattern pattern) {
  return entry(pattern).id;
}

std::optional<Pattern> from_id(std::string_view text) {
  for (Pattern pattern : kPatterns)
    if (id(pattern) == text) return pattern;
  return std::nullopt;
}

// Scans left to right and resumes behind each match, so the half-open ranges come out sorted and
// don't overlap. A match of length zero counts as none; accepting it would keep the loop on the
// same index for good.
std::vector<Range> find(Pattern pattern, std::u32string_view text) {
  const Matcher matcher = entry(pattern).matcher;
  std::vector<Range> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const Match m = matcher(text, i);
    if (m.matched && m.length > 0) {
      out.push_back({i, i + m.length});
      i += m.length;
    } else {
      ++i;
    }
  }
  return out;
}

Run digit_run(std::u32string_view text, std::size_t start, std::u32string_view separators,
              std::size_t max_chars) {
  // The inner min keeps the subtraction from wrapping when start lies past the text; the limit
  // then equals start and the run is empty.
  const std::size_t limit = start + std::min(max_chars, text.size() - std::min(start, text.size()));
  Run run{start, 0};
  std::size_t i = start;
  while (i < limit) {
    const char32_t c = text[i];
    if (is_digit(c)) {
      ++run.digits;
      // The end moves only on a digit, so separators that trail the number stay outside the run:
      // "555-1234 x" gives end 8 and 7 digits.
      run.end = ++i;
      continue;
    }
    if (separators.find(c) == std::u32string_view::npos) break;
    const char32_t next = at(text, i + 1);
    // A slash counts only with a digit directly on both sides: "030/123" goes on, "030/ 123" stops
    // after the first group.
    if (c == U'/') {
      if (i > start && is_digit(text[i - 1]) && is_digit(next)) {
        ++i;
        continue;
      }
      break;
    }
    // A parenthesis may be followed by another separator, as in "(030) 12"; other separators need
    // a digit or an opening parenthesis next, so two spaces in a row end the run.
    if (is_digit(next) || next == U'(' || c == U'(' || c == U')') {
      ++i;
      continue;
    }
    break;
  }
  return run;
}

bool run_continues(std::u32string_view text, std::size_t index) {
  std::size_t i = index + 1;
  while (i < text.size() && phone_gap(text[i])) ++i;
  return is_digit(at(text, i));
}

// Walks back over one to four gap characters, then over up to twelve letters. In "Tel.: 030" with
// index 6 the gap starts at 3 and the word "Tel" is looked up as "tel".
bool labelled(std::u32string_view text, std::size_t index) {
  if (index > text.size()) return false;
  std::size_t gap_start = index;
  while (index - gap_start < 4 && gap_start > 0 && label_gap(text[gap_start - 1])) --gap_start;
  if (gap_start == index || gap_start == 0) return false;
  std::size_t word_start = gap_start;
  while (gap_start - word_start < 12 && word_start > 0 && is_letter(text[word_start - 1])) --word_start;
  if (word_start == gap_start) return false;
  // Refuses the tail of a longer word, including one cut by the twelve-letter limit, so "hotel 12"
  // is not read as the label "tel".
  if (word_start > 0 && is_alnum(text[word_start - 1])) return false;
  const std::u32string word = lower(text.substr(word_start, gap_start - word_start));
  return std::find(kPhoneLabels.begin(), kPhoneLabels.end(), word) != kPhoneLabels.end();
}

Match phone(std::u32string_view text, std::size_t p) {
  if (p >= text.size()) return {};
  const char32_t c = text[p];
  const bool plus = c == U'+';
  if (!is_digit(c) && !((plus || c == U'(') && is_digit(at(text, p + 1)))) return {};
  if (p > 0) {
    if (is_alnum(text[p - 1]) || text[p - 1] == U'+') return {};
    // A number never starts in the middle of another one.
    std::size_t j = p;
    while (j > 0 && phone_gap(text[j - 1])) --j;
    // In "12 - 345" the walk back from the 3 reaches the 2, so no match starts at the 3.
    if (j > 0 && is_digit(text[j - 1])) return {};
  }

  const std::size_t b = plus ? p + 1 : p;
  const Run run = digit_run(text, b, U" -.()/", 28);
  const std::size_t e = run.end;
  const std::size_t d = run.digits;
  const std::u32string_view body = text.substr(b, e - b);

  const bool has_gap = std::any_of(body.begin(), body.end(), [](char32_t x) { return !is_digit(x); });
  // A bare string of digits is a phone number only after a label.
  std::optional<bool> label;
  const auto is_labelled = [&] {
    if (!label) label = labelled(text, p);
    return *label;
  };
  if (!has_gap && !is_labelled()) return {};
  // Digits that go on behind the run, because it hit the 28-character limit or a wider gap, mean
  // this is only part of something longer, so nothing is reported.
  if (e < text.size() && (is_digit(text[e]) || run_continues(text, e - 1))) return {};

  const auto slashes = std::count(body.begin(), body.end(), U'/');
  if (slashes > 1) return {};
  if (slashes == 1) {
    std::size_t national = b;
    if (plus) {
      // With a plus, a slash is accepted only after a label and for numbers that begin with 39.
      // "+39 06/1234567" has 11 digits; the part checked next is "06/1234567", which must start
      // with 0 and have nothing but digits before the slash.
      if (!is_labelled() || d < 8 || d > 13) return {};
      if (at(text, b) != U'3' || at(text, b + 1) != U'9') return {};
      national = b + 2;
      if (at(text, national) == U' ') ++national;
    }
    const std::u32string_view part = text.substr(national, e - std::min(national, e));
    if (part.size() < 2 || part[0] != U'0' || !is_digit(part[1])) return {};
    for (char32_t x : part) {
      if (x == U'/') break;
      if (!is_digit(x)) return {};
    }
  }

  bool ok = false;
  if (plus) {
    ok = d >= 8 && d <= 15;
  } else if ((d == 10 || d == 11) && slashes == 0) {
    ok = true;
  } else {
    const auto first = std::find_if(body.begin(), body.end(), is_digit);
    const auto group_end = std::find_if_not(first, body.end(), is_digit);
    // Other lengths, and any number with a slash, need a leading 0 and a first group of two or
    // more digits, as in "030 123456". A date like 01.02.2024 has that shape too, so the date
    // matcher can veto.
    ok = first != body.end() && *first == U'0' && d >= 7 && d <= 15 && group_end - first >= 2 &&
         !date(text, p).matched;
  }
  if (!ok) return {};
  return {true, e - p};
}

Match credit_card(std::u32string_view text, std::size_t p) {
  if (p >= text.size() || !is_digit(text[p])) return {};
  if (p > 0 && is_digit(text[p - 1])) return {};
  const Run run = digit_run(text, p, U" -", 29);
  if (run.end == p) return {};
  std::size_t after = run.end;
  while (after < text.size() && (text[after] == U' ' || text[after] == U'-')) ++after;
  if (is_digit(at(text, after))) return {};

  // The run may have swallowed a few digits that follow the card number
  // (an expiry month, a check digit): drop up to four from the end.
  std::array<int, 29> digits;
  // Holds, for each digit, the index just behind it in the text, so a digit count turns back into
  // an end position. The size equals the digit_run limit above; raise both together or the loop
  // below can overrun.
  std::array<std::size_t, 29> ends;
  std::size_t n = 0;
  for (std::size_t i = p; i < run.end; ++i) {
    if (!is_digit(text[i])) continue;
    digits[n] = static_cast<int>(text[i] - U'0');
    ends[n++] = i + 1;
  }
  // Tries the longest candidate first. With 16 valid digits followed by " 12", n is 18: if all 18
  // fail, dropping one would split the group and is skipped, and dropping two ends at the space
  // and passes.
  for (std::size_t dropped = 0; dropped <= 4 && dropped < n; ++dropped) {
    const std::size_t count = n - dropped;
    const std::size_t end = ends[count - 1];
    if (dropped > 0 && text[end] != U' ' && text[end] != U'-') continue;
    if (count >= 13 && count <= 19 && luhn(std::span<const int>(digits.data(), count)))
      return {true, end - p};
  }
  return {};
}

Match ssn(std::u32string_view text, std::size_t p) {
  if (p > 0 && is_digit(at(text, p - 1))) return {};
  // The size test comes first because the subtraction would wrap on a text shorter than 11
  // characters.
  if (text.size() < 11 || p > text.size() - 11) return {};
  const std::u32string_view s = text.substr(p, 11);
  const auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = from; k < from + count; ++k)
      if (!is_digit(s[k])) return false;
    return true;
  };
  const auto gap = [](char32_t c) { return c == U' ' || c == U'-'; };
  if (!digits(0, 3) || !gap(s[3]) || !digits(4, 2) || !gap(s[6]) || !digits(7, 4)) return {};
  if (is_digit(at(text, p + 11))) return {};
  const std::u32string_view area = s.substr(0, 3);
  // The shape alone is not enough: area numbers 000, 666 and those starting with 9 are refused.
  if (area == U"000" || area == U"666" || area[0] == U'9') return {};
  return {true, 11};
}

std::optional<std::size_t> iban_length(std::string_view country) {
  for (const IbanCountry& entry : kIbanLengths)
    if (entry.code == country) return entry.length;
  return std::nullopt;
}

// Reads the characters with the first four moved to the end and keeps only the remainder modulo
// 97, so no large number is built. A letter stands for two digits, hence the factor 100: remainder
// 5 followed by G (16) gives 516 % 97 = 31. Lower-case letters fail, so callers convert first.
bool iban_check(std::string_view chars) {
  if (chars.size() < 5) return false;
  unsigned remainder = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const char c = chars[(k + 4) % chars.size()];
    if (c >= '0' && c <= '9') {
      remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    } else if (c >= 'A' && c <= 'Z') {
      remainder = (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

Match iban(std::u32string_view text, std::size_t p) {
  if (text.size() < 4 || p > text.size() - 4) return {};
  if (!is_ascii_letter(text[p]) || !is_ascii_letter(text[p + 1]) || !is_digit(text[p + 2]) ||
      !is_digit(text[p + 3]))
    return {};
  if (p > 0 && is_alnum(text[p - 1])) return {};
  const char country[2] = {static_cast<char>(upper_ascii(text[p])),
                           static_cast<char>(upper_ascii(text[p + 1]))};
  const std::optional<std::size_t> length = iban_length(std::string_view(country, 2));
  if (!length) return {};

  std::string collected;
  std::size_t i = p;
  bool after_space = false;
  while (collected.size() < *length) {
    if (i >= text.size()) return {};
    const char32_t c = text[i];
    if (is_ascii_letter(c) || is_digit(c)) {
      collected.push_back(static_cast<char>(upper_ascii(c)));
      after_space = false;
    } else if (c == U' ' && collected.size() % 4 == 0 && !after_space) {
      // A single space is allowed only after a multiple of four collected characters, so printed
      // groups match, while a double space or one inside a group ends the attempt.
      after_space = true;
    } else {
      return {};
    }
    ++i;
  }
  if (i < text.size() && is_alnum(text[i])) return {};
  if (!iban_check(collected)) return {};
  // The length includes the spaces passed over: a DE IBAN of 22 characters in groups of four
  // covers 27.
  return {true, i - p};
}

}  // namespace quarn_redact::patterns
