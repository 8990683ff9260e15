// Reading and writing dates under the format texts of date and time fields.

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

#include "af/common.hpp"
#include "quarn_forms/af/format.hpp"
#include "text.hpp"

namespace quarn_forms::af::format {

namespace {

namespace text = quarn_forms::detail;

// Offsets into a DateNameList: full months at 0 to 11, short months at 12 to 23, full weekdays at
// 24 to 30 and short weekdays at 31 to 37. Weekdays start with Sunday, to agree with weekday().
constexpr std::size_t kMonths = 0;
constexpr std::size_t kShortMonths = 12;
constexpr std::size_t kDays = 24;
constexpr std::size_t kShortDays = 31;

// Texts longer than this are not searched for names: the walk compares
// every name at every position.
constexpr std::size_t kMaxNamedText = 1024;
constexpr std::size_t kMaxNameChars = 32;

bool ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

std::u32string fold_chars(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s) {
    for (char32_t f : text::chars(fold(c))) out.push_back(f);
  }
  return out;
}

// One spelling to look for in a text, already folded, with the full English name it stands for.
struct Entry {
  std::u32string chars;
  bool month = false;
  std::size_t english = 0;  // index of the English full name
};

// Collects the spellings of both the given names and the English ones, longest first, so that a
// full name is tried before a short form it begins with. The sort must be stable: at equal length
// the given names stay ahead of the English ones.
std::vector<Entry> name_entries(const DateNameList& names) {
  const DateNameList& english = english_date_names();
  std::vector<Entry> out;
  auto add = [&](const DateNameList& list, std::size_t from, std::size_t count, bool month) {
    for (std::size_t k = 0; k < count; ++k) {
      auto name = text::chars(list[from + k]);
      if (name.empty() || name.size() > kMaxNameChars) continue;
      // Short and full names share one target, the full name's index, so "Mar" and "March" both
      // point at entry 2.
      std::size_t target = (month ? kMonths : kDays) + k;
      out.push_back({fold_chars(name), month, target});
      // A name ending in dots is also entered without them, so "janv." is found when typed as
      // "janv".
      auto bare = name;
      while (!bare.empty() && bare.back() == U'.') bare.pop_back();
      if (bare.size() != name.size() && !bare.empty()) out.push_back({fold_chars(bare), month, target});
    }
  };
  for (const DateNameList* list : {&names, &english}) {
    add(*list, kMonths, 12, true);
    add(*list, kShortMonths, 12, true);
    add(*list, kDays, 7, false);
    add(*list, kShortDays, 7, false);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Entry& a, const Entry& b) { return a.chars.size() > b.chars.size(); });
  return out;
}

// How many text characters from `at` fold to exactly `entry`; none when
// they do not.
std::optional<std::size_t> match_at(const std::vector<std::u32string>& folds, std::size_t at,
                                    const std::u32string& entry) {
  // Folding can turn one character into several or none, so progress in the entry and in the text
  // is counted separately. A match may not end inside the fold of one character. The result counts
  // text characters, which is what the caller advances by.
  std::size_t used = 0;
  std::size_t j = at;
  while (used < entry.size() && j < folds.size()) {
    const auto& f = folds[j];
    if (f.size() > entry.size() - used || entry.compare(used, f.size(), f) != 0) return std::nullopt;
    used += f.size();
    ++j;
  }
  if (used != entry.size()) return std::nullopt;
  return j - at;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string without_weekdays(std::string_view format) {
  // The four-letter run must go first; replacing "ddd" first would leave a stray "d" that reads as
  // a day number. A space takes its place so that the fields on either side do not become
  // neighbours.
  return replace_all(replace_all(std::string(format), "dddd", " "), "ddd", " ");
}

bool field_letter(char c) {
  return c == 'y' || c == 'm' || c == 'd' || c == 'H' || c == 'h' || c == 'M' || c == 's';
}

// Breaks a format into the numeric fields that read_date fills. Literal numbers become '#' parts,
// and other characters serve just to separate. Width is 2 for a two-letter run, 4 for yyyy and 0
// for any length, and "adjacent" marks a field followed directly by another, as both y and m are
// in "yyyymmdd".
std::vector<Part> parts_of(std::string_view format) {
  std::vector<Part> parts;
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    std::size_t j = i;
    if (c >= '0' && c <= '9') {
      std::uint64_t value = 0;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        // Clamping at each digit keeps a long literal from overflowing.
        value = std::min<std::uint64_t>(value * 10 + (format[j] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
        ++j;
      }
      parts.push_back({'#', 0, static_cast<std::uint32_t>(value), false});
      i = j;
      continue;
    }
    while (j < format.size() && format[j] == c) ++j;
    const std::size_t length = j - i;
    if (field_letter(c)) {
      // Hours of the 12-hour and 24-hour styles fill the same field; the am or pm mark is applied
      // afterwards by read_date.
      char kind = c == 'h' ? 'H' : c;
      std::size_t width = length == 2 ? 2 : (kind == 'y' && length == 4) ? 4 : 0;
      if (i > 0 && field_letter(format[i - 1]) && !parts.empty() && parts.back().kind != '#')
        parts.back().adjacent = true;
      // Successive parts of the same kind are merged and take the later width, so the field asks
      // for one number and not two.
      if (!parts.empty() && parts.back().kind == kind)
        parts.back().width = width;
      else
        parts.push_back({kind, width, 0, false});
    }
    i = j;
  }
  return parts;
}

std::optional<std::uint32_t> unsigned_of(std::string_view digits) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the run is.
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Returns 1 to 12 for a word that is already folded. A beginning of at least three letters is
// enough for a full name, so "sept" gives 9 for September, while a short name has to match whole
// apart from trailing dots. The given names are tried before the English ones.
std::optional<std::size_t> month_named(std::u32string_view word, const DateNameList& names) {
  auto fold_name = [](std::string_view name) { return fold_chars(text::chars(name)); };
  auto prefix_of = [&](std::u32string_view full) {
    return word.size() >= 3 && full.substr(0, word.size()) == word;
  };
  for (std::size_t k = 0; k < 12; ++k) {
    if (prefix_of(fold_name(names[kMonths + k]))) return k + 1;
  }
  for (std::size_t k = 0; k < 12; ++k) {
    auto name = fold_name(names[kShortMonths + k]);
    while (!name.empty() && name.back() == U'.') name.pop_back();
    if (word == name) return k + 1;
  }
  const DateNameList& english = english_date_names();
  for (std::size_t k = 0; k < 12; ++k) {
    if (prefix_of(fold_name(english[kMonths + k]))) return k + 1;
  }
  return std::nullopt;
}

std::uint32_t month_length(std::int64_t year, std::uint32_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    // Every other value gives 31, so the month's range has to be checked before the result is
    // relied on.
    default:
      return 31;
  }
}

// Returns 0 for Sunday to 6 for Saturday. January and February count with the previous year
// because the leap day falls after them. For 15 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 15
// = 2532, which leaves 5, a Friday.
int weekday(const FormDate& date) {
  static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  std::int64_t y = date.year;
  if (date.month == 1 || date.month == 2) y -= 1;
  std::int64_t t = (date.month >= 1 && date.month <= 12) ? kT[date.month - 1] : 0;
  std::int64_t w = (y + y / 4 - y / 100 + y / 400 + t + date.day) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

}  // namespace

std::string fold(char32_t c) {
  std::string out;
  if (c == U'I' || c == 0x130 || c == 0x131) return "i";
  if (c == 0x3C2) {
    text::append(out, 0x3C3);
    return out;
  }
  if (c < 0xC0) {
    text::append(out, (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c);
    return out;
  }
  UChar src[2];
  int32_t src_len = 0;
  UBool error = false;
  U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
  // A value that cannot be written as UTF-16 is passed through unchanged.
  if (error) {
    text::append(out, c);
    return out;
  }
  UChar dest[16];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale selects ICU's root rules, so the result does not change with the machine's
  // language.
  int32_t n = u_strToLower(dest, 16, src, src_len, "", &status);
  if (U_FAILURE(status)) {
    text::append(out, c);
    return out;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(dest, i, n, cp);
    // The combining dot above is dropped, in line with the single "i" for all forms of I.
    if (cp != 0x307) text::append(out, static_cast<char32_t>(cp));
  }
  return out;
}

std::string folded(std::string_view s) {
  std::string out;
  for (char32_t c : text::chars(s)) out += fold(c);
  return out;
}

// Rewrites month and weekday names in a text to their full English names and copies everything
// else. The format is consulted just to settle whether an ambiguous word is a month or a weekday.
// A text over the length limit is returned as it came.
std::string english_names(std::string_view input, std::string_view format, const DateNameList& names) {
  if (input.size() > kMaxNamedText) return std::string(input);
  const auto entries = name_entries(names);
  const DateNameList& english = english_date_names();

  // The kinds of name the format expects, in order: m for a month, d for a
  // weekday.
  std::vector<char> expected;
  for (std::size_t i = 0; i < format.size();) {
    std::size_t j = i;
    while (j < format.size() && format[j] == format[i]) ++j;
    // Runs of three or more letters stand for names and shorter ones for numbers, so "ddd, d mmm"
    // expects d and then m.
    if ((format[i] == 'm' || format[i] == 'd') && j - i >= 3) expected.push_back(format[i]);
    i = j;
  }
  std::size_t next_expected = 0;

  const auto chars = text::chars(input);
  std::vector<std::u32string> folds;
  folds.reserve(chars.size());
  // Kept one entry per text character, so positions in folds and chars agree.
  for (char32_t c : chars) folds.push_back(text::chars(fold(c)));

  std::string out;
  char32_t last_out = 0;
  // Keeps a name from matching inside a longer word: "mar" is not found in "market". A digit
  // beside a letter is no obstacle, so "3mars" does contain "mars". A name that ends in a digit
  // may not be followed by another digit.
  auto on_boundary = [&](const Entry& e, std::size_t at, std::size_t len) {
    if (detail::is_alpha(e.chars.front()) && at > 0 && detail::is_alpha(chars[at - 1])) return false;
    std::size_t after = at + len;
    if (after < chars.size()) {
      if (detail::is_alpha(e.chars.back()) && detail::is_alpha(chars[after])) return false;
      if (ascii_digit(e.chars.back()) && ascii_digit(chars[after])) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < chars.size();) {
    const Entry* chosen = nullptr;
    std::size_t taken = 0;
    for (const auto& e : entries) {
      auto len = match_at(folds, i, e.chars);
      if (!len || !on_boundary(e, i, *len)) continue;
      if (!chosen) {
        chosen = &e;
        taken = *len;
        continue;
      }
      // Only entries of the first match's length compete with it.
      if (e.chars.size() != chosen->chars.size()) break;
      // The same spelling can be both kinds. If the given names use "mar" for Tuesday, it also
      // matches the English short form of March; under "d mmm yyyy" a month is expected, so March
      // replaces the weekday that was found first.
      if (next_expected < expected.size()) {
        bool want_month = expected[next_expected] == 'm';
        if (chosen->month != want_month && e.month == want_month) {
          chosen = &e;
          taken = *len;
        }
      }
    }
    if (!chosen) {
      text::append(out, chars[i]);
      last_out = chars[i];
      ++i;
      continue;
    }
    // The expectation moves on just when a name of the expected kind was found, so an unexpected
    // weekday does not use up the month's turn.
    if (next_expected < expected.size() && chosen->month == (expected[next_expected] == 'm')) ++next_expected;
    // Spaces are added where a name would touch a letter or digit: with "mars" among the names,
    // "3mars2024" becomes "3 March 2024".
    if (!out.empty() && detail::is_alnum(last_out)) out += ' ';
    const std::string& name = english[chosen->english];
    out += name;
    last_out = text::chars(name).back();
    i += taken;
    if (i < chars.size() && detail::is_alnum(chars[i])) {
      out += ' ';
      last_out = U' ';
    }
  }
  return out;
}

// Fills the format's fields from the digit runs of the text, in the order of the format;
// separators need not agree. It fails when a date field finds no number, when digits are left over
// or when a value is out of range. Month names are taken from the words, other words are ignored.
std::optional<FormDate> read_date(std::string_view input, std::string_view format,
                                  const DateNameList& names) {
  auto trimmed = text::trim(input);
  if (trimmed.empty()) return std::nullopt;
  std::string lower;
  for (char c : trimmed) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;

  // Accepts the full mark anywhere in the text, or its single letter at the end after a digit, as
  // in "3p" or "3 p".
  auto marked = [&](char letter, std::string_view word) {
    if (!lower.empty() && lower.back() == letter) {
      auto before = text::trim(std::string_view(lower).substr(0, lower.size() - 1));
      if (!before.empty() && before.back() >= '0' && before.back() <= '9') return true;
    }
    return lower.find(word) != std::string::npos;
  };
  const bool afternoon = marked('p', "pm");
  const bool morning = marked('a', "am");

  // Digit runs become numbers to fill the fields; a word may name the
  // month.
  std::deque<std::string> queue;
  std::optional<std::size_t> named;
  const auto chars = text::chars(trimmed);
  for (std::size_t i = 0; i < chars.size();) {
    if (!detail::is_alnum(chars[i])) {
      ++i;
      continue;
    }
    const bool digits = ascii_digit(chars[i]);
    // A token ends where digits and letters meet, so "5pm" gives the number 5 and the word "pm".
    // If several words name a month, the last one counts.
    std::size_t j = i;
    while (j < chars.size() && detail::is_alnum(chars[j]) && ascii_digit(chars[j]) == digits) ++j;
    std::u32string token = chars.substr(i, j - i);
    if (digits) {
      queue.push_back(text::utf8(token));
    } else if (auto month = month_named(fold_chars(token), names)) {
      named = month;
    }
    i = j;
  }

  const auto parts = parts_of(without_weekdays(format));
  std::size_t date_count = 0;
  std::size_t time_count = 0;
  for (const auto& p : parts) {
    // A month given by name needs no digit run, so it is left out of the count that decides about
    // splitting.
    if (p.kind == 'y' || p.kind == 'd' || (p.kind == 'm' && !named)) ++date_count;
    if (p.kind == 'H' || p.kind == 'M' || p.kind == 's') ++time_count;
  }

  FormDate date;
  bool split = false;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& part = parts[k];
    const std::size_t next_width = k + 1 < parts.size() ? parts[k + 1].width : 0;
    // Takes the next digit run for this field, cutting it when several fields were typed together.
    // For "20240315" under "yyyymmdd" the one run is less than the three fields, so the year takes
    // 2024 and puts back "0315"; the month then takes 03 because a split is under way, and the day
    // gets 15. Once a split has begun, a field of fixed width must receive exactly that many
    // digits.
    auto take = [&](std::size_t group) -> std::optional<std::uint32_t> {
      if (queue.empty()) return std::nullopt;
      std::string number = std::move(queue.front());
      queue.pop_front();
      const bool previous_split = split;
      split = false;
      const std::size_t w = part.width;
      if (w > 0 && w < number.size() && part.adjacent &&
          (previous_split || (number.size() - w >= next_width && queue.size() + 1 < group))) {
        queue.push_front(number.substr(w));
        number.resize(w);
        split = true;
      } else if (w > 0 && previous_split && number.size() != w) {
        return std::nullopt;
      }
      return unsigned_of(number);
    };
    switch (part.kind) {
      case 'H':
      case 'M':
      case 's': {
        // The count includes this field and is lowered even when no digits remain.
        const std::size_t group = time_count--;
        std::uint32_t value = 0;
        // Missing time parts read as zero, so a date typed alone under a date and time format
        // means midnight. Missing date parts are an error instead.
        if (!queue.empty()) {
          auto v = take(group);
          if (!v) return std::nullopt;
          value = *v;
        }
        (part.kind == 'H' ? date.hour : part.kind == 'M' ? date.minute : date.second) = value;
        break;
      }
      case 'y': {
        auto v = take(date_count--);
        if (!v) return std::nullopt;
        std::int64_t year = *v;
        // The window goes by value: 0 to 49 become 2000 to 2049, 50 to 99 become 1950 to 1999, and
        // larger years stay as typed.
        if (year <= 49)
          year += 2000;
        else if (year <= 99)
          year += 1900;
        if (year > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        date.year = static_cast<std::int32_t>(year);
        break;
      }
      case 'd': {
        auto v = take(date_count--);
        if (!v) return std::nullopt;
        date.day = *v;
        break;
      }
      case 'm': {
        // A month name anywhere in the text settles the month without touching the queue.
        if (named) {
          date.month = static_cast<std::uint32_t>(*named);
          break;
        }
        auto v = take(date_count--);
        if (!v) return std::nullopt;
        date.month = *v;
        break;
      }
      default:
        // A number written in the format itself is optional in the text: it is consumed when the
        // next run has the same value and otherwise passed over.
        if (!queue.empty() && unsigned_of(queue.front()) == part.value) {
          queue.pop_front();
          split = false;
        }
    }
  }
  if (!queue.empty()) return std::nullopt;
  // Thus 3 pm becomes 15, 12 pm stays 12 and 12 am becomes 0.
  if (afternoon && date.hour < 12) date.hour += 12;
  if (morning && date.hour == 12) date.hour = 0;
  // A format of time fields alone skips the date check. The month is tested before the day because
  // month_length does not reject a bad month.
  if (format.find_first_of("dmy") != std::string_view::npos) {
    if (date.month < 1 || date.month > 12) return std::nullopt;
    if (date.day < 1 || date.day > month_length(date.year, date.month)) return std::nullopt;
  }
  if (date.hour > 23 || date.minute > 59 || date.second > 59) return std::nullopt;
  return date;
}

// Translates names to English and then reads the result, with a second try when the format asks
// for a weekday name.
std::optional<FormDate> parse_date(std::string_view input, std::string_view format) {
  const auto names = date_names();
  if (auto date = read_date(english_names(input, format, names), format, names)) return date;
  if (format.find("ddd") == std::string_view::npos) return std::nullopt;
  // A weekday name that the text lacks must not take the place of a month
  // name while names are translated.
  const auto second = without_weekdays(format);
  if (second == format) return std::nullopt;
  // The shortened format steers just the name translation; read_date removes weekday runs itself
  // and can take the full format.
  return read_date(english_names(input, second, names), format, names);
}

// Writes a date by runs of equal letters, the length of a run choosing the style; characters that
// are no field letter are copied. The date is not validated here.
std::string format_date_in(const FormDate& date, std::string_view format, const DateNameList& names) {
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    const std::size_t run = j - i;
    auto two = [&](std::uint32_t v, bool padded) {
      out += padded ? fmt::format("{:02}", v) : fmt::format("{}", v);
    };
    switch (c) {
      case 'y':
        if (run <= 3) {
          // Up to three letters give the last two digits, so 2024 is written "24"; the correction
          // keeps a negative year from giving a negative remainder.
          std::int64_t y = date.year % 100;
          if (y < 0) y += 100;
          out += fmt::format("{:02}", y);
        } else {
          out += fmt::format("{:04}", date.year);
        }
        break;
      case 'm':
        // A month outside 1 to 12 is written as a number even where a name was asked for, since it
        // would give a wrong index into the names. March under "mmm" takes index 12 + 3 - 1 = 14.
        if (run <= 2 || date.month < 1 || date.month > 12)
          two(date.month, run == 2);
        else
          out += names[(run == 3 ? kShortMonths : kMonths) + date.month - 1];
        break;
      case 'd':
        // One or two letters write the day of the month; longer runs write the weekday worked out
        // from the whole date.
        if (run <= 2)
          two(date.day, run == 2);
        else
          out += names[(run == 3 ? kShortDays : kDays) + static_cast<std::size_t>(weekday(date))];
        break;
      case 'H':
        two(date.hour, run == 2);
        break;
      case 'M':
        two(date.minute, run == 2);
        break;
      case 's':
        two(date.second, run == 2);
        break;
      case 'h': {
        // On the 12-hour clock both midnight and noon are written 12, and 13 is written 1.
        std::uint32_t h = date.hour % 12;
        two(h == 0 ? 12 : h, run == 2);
        break;
      }
      case 't':
        if (run == 2)
          out += date.hour < 12 ? "am" : "pm";
        else
          out += date.hour < 12 ? "a" : "p";
        break;
      default:
        out.append(run, c);
    }
    i = j;
  }
  return out;
}

std::string format_date(const FormDate& date, std::string_view format) {
  return format_date_in(date, format, date_names());
}

}  // namespace quarn_forms::af::format
