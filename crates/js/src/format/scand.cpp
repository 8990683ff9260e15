/*
 * Reads a typed date through a picture. The picture is split into fields and literal words, the
 * text into runs of digits and runs of letters, and the two lists are then matched in step. Values
 * gather in a Collected, and the last stage fills in what is absent and refuses impossible dates.
 * Separators are dropped on both sides, so "3-4-24" fits "m/d/yy". A mismatch gives none, while
 * empty text stands for today at noon.
 */
#include "quarn_js/format/scand.hpp"

#include <cmath>
#include <limits>

#include "format/unicode.hpp"
#include "quarn_js/formcalc/dates.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::format {

namespace {

namespace utf8 = quarn_platform::utf8;
namespace af = quarn_forms::af::format;

bool ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// Units written as digits. Only these can run together without a separator and share one digit
// token.
bool numeric(DateUnit unit) {
  return unit != DateUnit::MonthName && unit != DateUnit::DayName && unit != DateUnit::Meridiem;
}

// Units that pin down a date. A weekday name does not count, so a picture with nothing but times
// or weekdays is refused by scand.
bool date_unit(DateUnit unit) {
  return unit == DateUnit::Year4 || unit == DateUnit::Year2 || unit == DateUnit::Month ||
         unit == DateUnit::MonthName || unit == DateUnit::Day;
}

// The width is the number of digits a field takes from a shared token. Names have width 0, since
// they match letters. One to three y's mean a two-digit year; clock fields are capped at two
// digits.
std::optional<Field> field_of(char c, std::size_t run) {
  const std::size_t clock = std::min<std::size_t>(run, 2);
  switch (c) {
    case 'y':
      return run >= 4 ? Field{DateUnit::Year4, 4} : Field{DateUnit::Year2, 2};
    case 'm':
      return run <= 2 ? Field{DateUnit::Month, run} : Field{DateUnit::MonthName, 0};
    case 'd':
      return run <= 2 ? Field{DateUnit::Day, run} : Field{DateUnit::DayName, 0};
    case 'H':
      return Field{DateUnit::Hour24, clock};
    case 'h':
      return Field{DateUnit::Hour12, clock};
    case 'M':
      return Field{DateUnit::Minute, clock};
    case 's':
      return Field{DateUnit::Second, clock};
    case 't':
      return Field{DateUnit::Meridiem, 0};
    default:
      return std::nullopt;
  }
}

// The name rewriting lives with the form library's date reader, which
// reads typed dates the same way; it takes the names as one list.
af::DateNameList name_list(const DateNames& names) {
  af::DateNameList list;
  for (std::size_t i = 0; i < DateNames::kCount; ++i) list[i] = names[i];
  return list;
}

// Expects ASCII digits only. The range test after each digit keeps `v` below 2^32, so the next
// step can't overflow 64 bits.
std::optional<std::uint32_t> decimal(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Values read so far; an unset optional means the picture had no such field. When a unit occurs
// twice, the later value wins.
struct Collected {
  std::optional<std::uint32_t> year, month, day, hour, minute, second;
  bool twelve_hour = false;
  enum class Meridiem { None, Am, Pm } meridiem = Meridiem::None;

  void set(DateUnit unit, std::uint32_t v) {
    switch (unit) {
      case DateUnit::Year4:
        year = v;
        break;
      case DateUnit::Year2:
        // Two-digit years turn at 50: 49 is 2049 and 50 is 1950.
        year = v <= 49 ? 2000 + v : v <= 99 ? 1900 + v : v;
        break;
      case DateUnit::Month:
        month = v;
        break;
      case DateUnit::Day:
        day = v;
        break;
      case DateUnit::Hour12:
        // Remembered so that complete() can refuse 13 and up for an "h" field, which "H" allows.
        twelve_hour = true;
        [[fallthrough]];
      case DateUnit::Hour24:
        hour = v;
        break;
      case DateUnit::Minute:
        minute = v;
        break;
      case DateUnit::Second:
        second = v;
        break;
      default:
        break;
    }
  }
};

// The first list of `lists` that names `token`, as the index in it.
std::optional<std::size_t> named_in(std::initializer_list<std::span<const std::string>> lists,
                                    std::string_view token) {
  for (auto list : lists) {
    if (auto i = named(list, token)) return i;
  }
  return std::nullopt;
}

// Reads a digit token for the field at `parts[p]` and those that share it;
// the number of parts used, or none when the token does not fit.
std::optional<std::size_t> read_digits(const std::vector<ScanPart>& parts, std::size_t p,
                                       std::string_view token, Collected& got) {
  // `parts[p]` must be a numeric field, or std::get throws. Fields marked `fixed` pull in the one
  // after them until their widths cover the token.
  std::vector<const Field*> group{&std::get<Field>(parts[p])};
  std::size_t sum = group.back()->width;
  while (group.back()->fixed && sum < token.size() && p + group.size() < parts.size() &&
         std::holds_alternative<Field>(parts[p + group.size()])) {
    group.push_back(&std::get<Field>(parts[p + group.size()]));
    sum += group.back()->width;
  }
  std::size_t used = 0;
  for (std::size_t k = 0; k < group.size(); ++k) {
    used += group[k]->width;
    // The widths must add up to the token exactly. For "yyyymmdd", "20240315" ends at 4+2+2 and
    // uses three parts. "202403" ends at 4+2 and uses two, leaving the day to the next token.
    if (used != token.size()) continue;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= k; ++i) {
      auto v = decimal(token.substr(at, group[i]->width));
      if (!v) return std::nullopt;
      got.set(group[i]->unit, *v);
      at += group[i]->width;
    }
    return k + 1;
  }
  // A lone field may be typed with one or two digits whatever its width: "12" fits "m" and "3"
  // fits "mm". A four-digit year gets no such leeway.
  if (token.size() <= 2 && group.front()->unit != DateUnit::Year4) {
    auto v = decimal(token);
    if (!v) return std::nullopt;
    got.set(group.front()->unit, *v);
    return 1;
  }
  return std::nullopt;
}

std::optional<ScannedDate> complete(Collected& got, double current_year) {
  // Without a year field the current year is used, or 2000 when that is not finite. Clamping keeps
  // it in range for the cast to int32 below.
  std::int64_t year = 2000;
  if (got.year)
    year = *got.year;
  else if (std::isfinite(current_year))
    year = static_cast<std::int64_t>(std::clamp(std::trunc(current_year), -2147483648.0, 2147483647.0));
  // A missing month or day and a typed 0 both become 1.
  const std::uint32_t month = got.month.value_or(1) == 0 ? 1 : got.month.value_or(1);
  const std::uint32_t day = got.day.value_or(1) == 0 ? 1 : got.day.value_or(1);
  // Must come before the day test, so that days_in sees a month from 1 to 12. The day limit
  // depends on the year: 29 February passes in 2024 and fails in 2023.
  if (month > 12) return std::nullopt;
  if (day > formcalc::dates::days_in(static_cast<std::int32_t>(year), month)) return std::nullopt;

  std::uint32_t hour = 0;
  if (got.hour) {
    hour = *got.hour;
    if (got.twelve_hour && hour >= 13) return std::nullopt;
    // 12 am is hour 0, 12 pm stays 12 and 3 pm becomes 15. An hour already past 12 is left alone,
    // so "14 pm" under "H" stays 14.
    if (got.meridiem == Collected::Meridiem::Am && hour == 12) hour = 0;
    if (got.meridiem == Collected::Meridiem::Pm && hour < 12) hour += 12;
  } else if (got.meridiem == Collected::Meridiem::Pm) {
    // A "pm" with no hour means noon; "am" or nothing leaves midnight.
    hour = 12;
  }
  const std::uint32_t minute = got.minute.value_or(0);
  const std::uint32_t second = got.second.value_or(0);
  if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
  return ScannedDate{year, month, day, hour, minute, second};
}

}  // namespace

std::vector<ScanPart> scan_parts(std::string_view format) {
  std::vector<ScanPart> parts;
  // What the element just before was: a kept literal character, or a
  // numeric field with nothing after it yet.
  bool after_literal = false;
  bool after_numeric = false;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    std::size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    if (auto field = field_of(c, j - i)) {
      // Two numeric fields touch, so the earlier one has to keep to its width when digits are
      // shared. It is still the last part, because anything in between clears `after_numeric`.
      if (numeric(field->unit) && after_numeric) std::get<Field>(parts.back()).fixed = true;
      after_numeric = numeric(field->unit);
      after_literal = false;
      parts.push_back(*field);
      i = j;
      continue;
    }
    if (c == '\\') {
      // The escaped character goes on as a literal even if it is a field letter: "\d" asks for the
      // letter d.
      ++i;
      if (i == format.size()) break;  // a lone backslash at the end says nothing
    }
    const char32_t literal = utf8::next_lossy(format, i);
    after_numeric = false;
    // Separators leave no part but end the current literal and the digit run, so "mm/dd" has no
    // fixed field.
    if (!unicode::alphanumeric(literal)) {
      after_literal = false;
      continue;
    }
    // Adjacent literal characters join into one word, to be compared with a whole token.
    if (!after_literal || parts.empty() || !std::holds_alternative<Literal>(parts.back()))
      parts.push_back(Literal{});
    utf8::append(std::get<Literal>(parts.back()).text, literal);
    after_literal = true;
  }
  return parts;
}

// A change between digits and letters also ends a token: "3pm" gives "3" and "pm".
std::vector<ScanToken> scan_tokens(std::string_view text) {
  std::vector<ScanToken> tokens;
  // 0 for a separator, else the kind of token the character belongs to.
  auto kind_at = [&](std::size_t& at) -> int {
    const char32_t c = utf8::next_lossy(text, at);
    if (ascii_digit(c)) return 1;
    return unicode::alphabetic(c) ? 2 : 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i;
    const int kind = kind_at(next);
    if (kind == 0) {
      i = next;
      continue;
    }
    std::size_t end = next;
    while (end < text.size()) {
      std::size_t after = end;
      if (kind_at(after) != kind) break;
      end = after;
    }
    tokens.push_back(
        {kind == 1 ? ScanToken::Kind::Digits : ScanToken::Kind::Letters, text.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

std::string fold(char32_t c) {
  return af::fold(c);
}

std::string folded(std::string_view text) {
  return af::folded(text);
}

// A name matches in full, without its trailing dots, or by its first three characters, ignoring
// case through folding. "Sep" finds September but "Sept" does not, unless the list has it. The
// first match in list order wins.
std::optional<std::size_t> named(std::span<const std::string> names, std::string_view text) {
  const std::string q = folded(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string f = folded(names[i]);
    if (q == f) return i;
    std::string_view bare = f;
    while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
    if (q == bare) return i;
    std::size_t three = 0;
    // Counts characters rather than bytes, so accented names are cut at a character boundary.
    for (int n = 0; n < 3 && three < f.size(); ++n) three += utf8::decode(f, three).len;
    if (q == std::string_view(f).substr(0, three)) return i;
  }
  return std::nullopt;
}

std::optional<Scanned> scand(std::string_view format, std::string_view text, double current_year) {
  // Takes the shared names directly, so PRINTD_ENGLISH has no effect on reading.
  return scand(format, text, current_year, date_names());
}

std::optional<Scanned> scand(std::string_view format, std::string_view text, double current_year,
                             const DateNames& names) {
  const std::vector<ScanPart> parts = scan_parts(format);
  // Tested before the text is looked at: a picture without a date field gives none even for empty
  // text.
  bool dated = false;
  for (const auto& part : parts) {
    if (auto* f = std::get_if<Field>(&part); f && date_unit(f->unit)) dated = true;
  }
  if (!dated) return std::nullopt;

  const std::string rewritten = af::english_names(text, format, name_list(names));
  if (rewritten.empty()) return TodayAtNoon{};
  auto fits_edge = [](char32_t c) { return ascii_digit(c) || unicode::alphabetic(c); };
  // The first and last characters must be a digit or a letter. Separators are free only between
  // tokens, so a trailing "." is refused. The return for empty text above ensures that both
  // characters exist.
  std::size_t first = 0;
  if (!fits_edge(utf8::next_lossy(rewritten, first)) ||
      !fits_edge(utf8::decode_before(rewritten, rewritten.size()).cp))
    return std::nullopt;

  const std::vector<ScanToken> tokens = scan_tokens(rewritten);
  const DateNames& english = english_date_names();
  Collected got;
  std::size_t t = 0;
  // `t` moves one token per pass while `p` may skip several parts, since one digit token can fill
  // a group of fields.
  for (std::size_t p = 0; p < parts.size(); ++t) {
    if (t == tokens.size()) return std::nullopt;
    const ScanToken& token = tokens[t];
    if (const auto* literal = std::get_if<Literal>(&parts[p])) {
      if (unicode::lower(literal->text) != unicode::lower(token.text)) return std::nullopt;
      ++p;
      continue;
    }
    const Field& field = std::get<Field>(parts[p]);
    if (token.kind == ScanToken::Kind::Letters) {
      if (field.unit == DateUnit::MonthName) {
        auto i = named_in({names.months, names.short_months, english.months}, token.text);
        if (!i) return std::nullopt;
        // Lists count from 0, months in Collected from 1.
        got.month = static_cast<std::uint32_t>(*i + 1);
      } else if (field.unit == DateUnit::DayName) {
        // The weekday only has to be a known name; it is not compared with the date.
        if (!named_in({names.days, names.short_days, english.days}, token.text)) return std::nullopt;
      } else if (field.unit == DateUnit::Meridiem) {
        const std::string word = unicode::lower(token.text);
        if (word == "a" || word == "am")
          got.meridiem = Collected::Meridiem::Am;
        else if (word == "p" || word == "pm")
          got.meridiem = Collected::Meridiem::Pm;
        else
          return std::nullopt;
      } else {
        return std::nullopt;
      }
      ++p;
      continue;
    }
    // A name field does not accept digits: "3" fails under "mmm".
    if (!numeric(field.unit)) return std::nullopt;
    auto used = read_digits(parts, p, token.text, got);
    if (!used) return std::nullopt;
    p += *used;
  }
  // Tokens left over once the picture is used up refuse the text.
  if (t != tokens.size()) return std::nullopt;
  auto date = complete(got, current_year);
  if (!date) return std::nullopt;
  return *date;
}

}  // namespace quarn_js::format
