/*
 * Converts dates between ISO text and the lower-case date patterns made from a field's picture.
 * date_letters turns a picture into such a pattern, and data_date_letters accepts it only when it
 * holds a full numeric date. date_tokens cuts a pattern into letter runs and literals, which
 * iso_to_pattern writes out and pattern_to_iso matches against text from left to right. The two
 * fail differently: iso_to_pattern gives its input back, pattern_to_iso gives none.
 */
#include "quarn_xfa/data/dates.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/numbers.hpp"
#include "text.hpp"

namespace quarn_xfa::data::dates {
namespace {

using quarn_platform::ascii::fold;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint32_t> read_u32(std::string_view s) {
  return quarn_platform::numbers::parse_int<std::uint32_t>(s, quarn_platform::numbers::Plus::Allowed);
}

// 0 = Sunday.
int weekday(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  std::int64_t y = year;
  // Only January and February count in the year before; a month out of
  // range has no offset and keeps its year.
  if (month == 1 || month == 2) y -= 1;
  const int offset = (month >= 1 && month <= 12) ? kOffsets[month - 1] : 0;
  // 2024-03-05 gives 2024 + 506 - 20 + 5 + 2 + 5 = 2522, and 2522 % 7 = 2, a Tuesday.
  std::int64_t w = (y + y / 4 - y / 100 + y / 400 + offset + static_cast<std::int64_t>(day)) % 7;
  // Year 0, month 1, day 0 sums to -1 and % keeps the sign; adding 7 makes it 6, a valid index
  // into the weekday names.
  if (w < 0) w += 7;
  return static_cast<int>(w);
}

std::vector<std::string_view> months() { return {std::begin(kMonths), std::end(kMonths)}; }
std::vector<std::string_view> weekdays() { return {std::begin(kWeekdays), std::end(kWeekdays)}; }

bool is_date_run(std::string_view token) { return !token.empty() && (token[0] == 'd' || token[0] == 'm' || token[0] == 'y'); }

}  // namespace

// Only the part between the braces counts, so "date{DD.MM.YYYY}" gives "dd.mm.yyyy"; without a
// pair of braces the whole picture is read. The weekday letter E becomes d, so "EEE" turns into
// the "ddd" that stands for a short weekday name. Any other letter, lower case included, means
// this is no date picture.
std::optional<std::string> date_letters(std::string_view picture) {
  std::string_view inner = picture;
  if (const std::size_t open = picture.find('{'); open != std::string_view::npos) {
    if (const std::size_t close = picture.find('}', open + 1); close != std::string_view::npos) {
      inner = picture.substr(open + 1, close - open - 1);
    }
  }
  inner = text::trim(inner);
  if (inner.empty()) return std::nullopt;
  std::string out;
  for (char c : inner) {
    switch (c) {
      case 'Y': case 'M': case 'D': case 'J': out += fold(c); break;
      case 'E': out += 'd'; break;
      case ' ': case ',': case '-': case '.': case '/': case ':': out += c; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// A month given by name doesn't count: "DD MMM YYYY" yields the token "mmm", leaves month false
// and gives none.
std::optional<std::string> data_date_letters(const model::Field& field) {
  if (!field.data_picture) return std::nullopt;
  auto pattern = date_letters(*field.data_picture);
  if (!pattern) return std::nullopt;
  bool year = false, month = false, day = false;
  for (const std::string& t : date_tokens(*pattern)) {
    year = year || t == "yy" || t == "yyyy";
    month = month || t == "m" || t == "mm";
    day = day || t == "d" || t == "dd";
  }
  if (!(year && month && day)) return std::nullopt;
  return pattern;
}

// "dd.mm.yyyy" becomes "dd", ".", "mm", ".", "yyyy". Runs come out in lower case, and every other
// character is a token of its own, so a token that starts with d, m or y is always a run.
std::vector<std::string> date_tokens(std::string_view pattern) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = fold(pattern[i]);
    if (c == 'd' || c == 'm' || c == 'y') {
      std::size_t j = i + 1;
      while (j < pattern.size() && fold(pattern[j]) == c) ++j;
      tokens.emplace_back(j - i, c);
      i = j;
    } else {
      // A character outside ASCII is one token, all its bytes together.
      std::size_t j = i + 1;
      if (static_cast<unsigned char>(pattern[i]) >= 0x80) {
        while (j < pattern.size() && (static_cast<unsigned char>(pattern[j]) & 0xC0) == 0x80) ++j;
      }
      tokens.emplace_back(pattern.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

// "2024-03-05" in "d.m.yyyy" gives "5.3.2024". The third part is all that follows the second dash,
// so a time after the day fails to parse and the input comes back, untrimmed. Numbers are not
// checked against the calendar.
std::string iso_to_pattern(std::string_view iso, std::string_view pattern) {
  const std::string unchanged(iso);
  const std::string_view trimmed = text::trim(iso);
  std::uint32_t parts[3];
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t dash = k < 2 ? trimmed.find('-', start) : trimmed.size();
    if (dash == std::string_view::npos) return unchanged;
    auto n = read_u32(trimmed.substr(start, dash - start));
    if (!n) return unchanged;
    parts[k] = *n;
    start = dash + 1;
  }
  const auto [year, month, day] = parts;
  std::string out;
  for (const std::string& t : date_tokens(pattern)) {
    if (!is_date_run(t)) {
      out += t;
    } else if (t == "d") {
      out += fmt::format("{}", day);
    } else if (t == "dd") {
      out += fmt::format("{:02}", day);
    } else if (t == "ddd") {
      out += kWeekdays[weekday(year, month, day)].substr(0, 3);
    } else if (t == "dddd") {
      out += kWeekdays[weekday(year, month, day)];
    } else if (t == "m") {
      out += fmt::format("{}", month);
    } else if (t == "mm") {
      out += fmt::format("{:02}", month);
    } else if (t == "mmm" || t == "mmmm") {
      // The month indexes the name table here, so it needs the range check that the numeric forms
      // do without.
      if (month < 1 || month > 12) return unchanged;
      out += t == "mmm" ? kMonths[month - 1].substr(0, 3) : kMonths[month - 1];
    } else if (t == "yy") {
      out += fmt::format("{:02}", year % 100);
    } else if (t == "yyyy") {
      out += fmt::format("{:04}", year);
    } else {
      return unchanged;
    }
  }
  return out;
}

std::optional<std::string> pattern_to_iso(std::string_view text_in, std::string_view pattern) {
  const std::string_view text = text::trim(text_in);
  const std::vector<std::string> tokens = date_tokens(pattern);
  if (tokens.empty()) return std::nullopt;
  std::optional<std::uint32_t> year, month, day;
  std::optional<int> named_weekday;
  std::size_t pos = 0;
  // Takes exactly n digits and moves pos only when they are all there. pos never passes the end of
  // text, so the subtraction can't wrap. Checking each character keeps out the plus sign that
  // read_u32 would accept.
  const auto digits = [&](std::size_t n) -> std::optional<std::uint32_t> {
    if (text.size() - pos < n) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
      if (!is_digit(text[pos + i])) return std::nullopt;
    }
    auto v = read_u32(text.substr(pos, n));
    pos += n;
    return v;
  };
  for (const std::string& t : tokens) {
    if (t == "d" || t == "m") {
      std::size_t n = 0;
      while (pos + n < text.size() && is_digit(text[pos + n])) ++n;
      if (n == 0) return std::nullopt;
      // A single letter takes one or two digits, as many as there are: "dm" on "123" reads day 12
      // and month 3.
      auto v = digits(n < 2 ? n : 2);
      (t == "d" ? day : month) = v;
    } else if (t == "dd" || t == "mm") {
      auto v = digits(2);
      if (!v) return std::nullopt;
      (t == "dd" ? day : month) = v;
    } else if (t == "yy") {
      auto v = digits(2);
      if (!v) return std::nullopt;
      // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950.
      year = *v < 50 ? 2000 + *v : 1900 + *v;
    } else if (t == "yyyy") {
      auto v = digits(4);
      if (!v) return std::nullopt;
      year = v;
    } else if (t == "mmm" || t == "mmmm") {
      auto hit = name_at(text.substr(pos), months(), t == "mmm");
      if (!hit) return std::nullopt;
      month = static_cast<std::uint32_t>(hit->first + 1);
      pos += hit->second;
    } else if (t == "ddd" || t == "dddd") {
      auto hit = name_at(text.substr(pos), weekdays(), t == "ddd");
      if (!hit) return std::nullopt;
      // Compared with weekday() below, so the name table must start with Sunday, as its 0 does.
      named_weekday = static_cast<int>(hit->first);
      pos += hit->second;
    } else if (is_date_run(t)) {
      return std::nullopt;
    } else {
      if (!text.substr(pos).starts_with(t)) return std::nullopt;
      pos += t.size();
    }
  }
  // Text left over after the last token fails too, as does a pattern that lacks one of the three
  // parts.
  if (pos != text.size() || !year || !month || !day) return std::nullopt;
  // May come before the range check because weekday() copes with a month or day out of range.
  if (named_weekday && *named_weekday != weekday(*year, *month, *day)) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
}

// Gives the position in names and the number of bytes matched at the start of text, ignoring ASCII
// case. The abbreviated form takes three bytes whatever follows: "March" matches as "Mar", and the
// caller then meets "ch" at its next token or at the end check.
std::optional<std::pair<std::size_t, std::size_t>> name_at(std::string_view text,
                                                           const std::vector<std::string_view>& names,
                                                           bool abbreviated) {
  if (abbreviated) {
    if (text.size() < 3) return std::nullopt;
    // A continuation byte in fourth place means that three bytes would cut a UTF-8 character in
    // two.
    if (text.size() > 3 && (static_cast<unsigned char>(text[3]) & 0xC0) == 0x80) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].size() >= 3 && quarn_platform::ascii::equal_fold(names[i].substr(0, 3), text.substr(0, 3))) {
        return std::pair{i, std::size_t{3}};
      }
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (text.size() >= names[i].size() && quarn_platform::ascii::equal_fold(names[i], text.substr(0, names[i].size()))) {
      return std::pair{i, names[i].size()};
    }
  }
  return std::nullopt;
}

}  // namespace quarn_xfa::data::dates
