/*
 * Checks date formats, writes dates by them in English or Russian, and gives the chosen language's
 * names to the form and script formatters. A format is first split into runs of equal letters, and
 * both the check and the writer work on those runs, so they agree on what an escape or a code is.
 * The writer does not check its format; it gives every run some output, with numbers where a name
 * can't be found. Calendar days come from a time in seconds by way of the PDF date text.
 */
#include "quarn_engine/dates.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "quarn_cos/serialize.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_js/format.hpp"
#include "text_util.hpp"

namespace quarn_engine::dates {

// English has to stay first, as it is the fallback for unknown codes. Day names start with Sunday
// to match the index that weekday returns. The last member holds the month forms used beside a day
// number, which only Russian needs here.
const std::array<DateLanguage, 2> DATE_LANGUAGES{{
    {"en",
     "English",
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     std::nullopt},
    {"ru",
     "Русский",
     {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь", "октябрь", "ноябрь",
      "декабрь"},
     {"янв.", "февр.", "март", "апр.", "май", "июнь", "июль", "авг.", "сент.", "окт.", "нояб.", "дек."},
     {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
     {"вс", "пн", "вт", "ср", "чт", "пт", "сб"},
     std::array<std::string_view, 12>{"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
                                      "сентября", "октября", "ноября", "декабря"}},
}};

// The format dd.mm.yyyy gives five runs: dd, a full stop, mm, a full stop and yyyy. An escaped
// character is a run by itself and never joins its neighbours, so d, backslash, d gives a day code
// followed by the letter d.
std::vector<Run> runs(std::string_view format) {
  auto chars = detail::decode_utf8(format);
  std::vector<Run> out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\\') {
      // A final lone backslash stands for itself.
      char32_t ch = i + 1 < chars.size() ? chars[++i] : U'\\';
      out.push_back(Run{1, ch, true});
      continue;
    }
    if (!out.empty() && !out.back().escaped && out.back().ch == chars[i]) {
      ++out.back().count;
    } else {
      out.push_back(Run{1, chars[i], false});
    }
  }
  return out;
}

// Returns the trimmed format if it can be used, otherwise a message for the user. Length is
// counted in characters, not bytes, and includes the backslashes.
std::expected<std::string, std::string> check_date_format(std::string_view format) {
  auto trimmed = detail::trim(format);
  if (trimmed.empty()) return std::unexpected(std::string("the date format is empty"));
  auto chars = detail::decode_utf8(trimmed);
  if (chars.size() > kMaxFormatChars) {
    return std::unexpected(fmt::format("the date format is longer than {} characters", kMaxFormatChars));
  }
  // Leaves out each backslash with the character after it, so that escaped letters are neither
  // refused as time letters nor counted as date codes.
  std::u32string unescaped;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\\') {
      ++i;
      continue;
    }
    unescaped.push_back(chars[i]);
  }
  for (auto ch : unescaped) {
    if (ch == U'H' || ch == U'M' || ch == U'h' || ch == U's' || ch == U't') {
      return std::unexpected(fmt::format("`{}` is a time letter (H h M s t); put \\ before it to show it as is",
                                         static_cast<char>(ch)));
    }
  }
  if (std::none_of(unescaped.begin(), unescaped.end(), [](char32_t c) { return c == U'd' || c == U'm' || c == U'y'; })) {
    return std::unexpected(std::string("the date format shows no year (y), month (m) or day (d)"));
  }
  for (const auto& run : runs(trimmed)) {
    if (run.escaped) continue;
    const char* use = nullptr;
    if (run.ch == U'd' && run.count > 4) use = "d, dd, ddd or dddd";
    if (run.ch == U'm' && run.count > 4) use = "m, mm, mmm or mmmm";
    // Stricter than format_day, which writes a single y or three of them as a two-digit year.
    if (run.ch == U'y' && run.count != 2 && run.count != 4) use = "yy or yyyy";
    if (use) {
      return std::unexpected(
          fmt::format("`{}` is not a date code; use {}", std::string(run.count, static_cast<char>(run.ch)), use));
    }
  }
  return trimmed;
}

namespace {

// Sakamoto's method, with 0 for Sunday. January and February count as part of the year before,
// which puts the leap day at the end of a year. For 1 March 2024 the sum is 2024 + 1 + 506 - 20 +
// 5 + 2 = 2518, and the remainder by 7 is 5, a Friday. The range test keeps the table index valid
// and the sum from going negative.
std::optional<std::uint32_t> weekday(const CalendarDay& d) {
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  static constexpr int kT[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  std::int64_t y = d.month < 3 ? d.year - 1 : d.year;
  return static_cast<std::uint32_t>((y + d.day + y / 4 - y / 100 + y / 400 + kT[d.month - 1]) % 7);
}

}  // namespace

std::string format_day(std::string_view format, const CalendarDay& day, const DateLanguage& language) {
  auto parts = runs(format);
  // Looks over the whole format beforehand, because the day number may stand before or after the
  // month. In Russian, d mmmm gives "5 мая" while mmmm alone gives "май".
  bool day_number = std::any_of(parts.begin(), parts.end(),
                                [](const Run& r) { return !r.escaped && r.ch == U'd' && r.count <= 2; });
  auto wd = weekday(day);
  bool month_ok = day.month >= 1 && day.month <= 12;
  std::string out;
  for (const auto& run : parts) {
    if (run.escaped) {
      detail::append_utf8(out, run.ch);
      continue;
    }
    switch (run.ch) {
      case U'd':
        // A name that can't be determined, for a weekday here or a month below, is replaced by the
        // plain number, so no table is read out of range.
        if (run.count == 1) out += fmt::format("{}", day.day);
        else if (run.count == 2) out += fmt::format("{:02}", day.day);
        else if (!wd) out += fmt::format("{}", day.day);
        else out += run.count == 3 ? language.short_days[*wd] : language.days[*wd];
        break;
      case U'm':
        if (run.count == 1) out += fmt::format("{}", day.month);
        else if (run.count == 2) out += fmt::format("{:02}", day.month);
        else if (!month_ok) out += fmt::format("{}", day.month);
        else if (run.count == 3) out += language.short_months[day.month - 1];
        else if (language.genitive_months && day_number) out += (*language.genitive_months)[day.month - 1];
        else out += language.months[day.month - 1];
        break;
      case U'y':
        // The extra addition keeps the result positive for years before 0: -5 gives 95, and 2024
        // gives 24.
        if (run.count < 4) out += fmt::format("{:02}", ((day.year % 100) + 100) % 100);
        else out += fmt::format("{:04}", std::clamp<std::int64_t>(day.year, 0, 9999));
        break;
      default:
        // Separators and other letters are repeated as often as they stood in the format.
        for (std::size_t i = 0; i < run.count; ++i) detail::append_utf8(out, run.ch);
    }
  }
  return out;
}

// Accepts exactly two ASCII letters in either case, with space around them, so " RU " finds
// Russian. The result points into the constant table and stays valid; an unknown code gives null.
const DateLanguage* date_language(std::string_view code) {
  auto chars = detail::decode_utf8(detail::trim(code));
  if (chars.size() != 2) return nullptr;
  std::string lower;
  for (auto c : chars) {
    if (c > 0x7F) return nullptr;
    lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  for (const auto& lang : DATE_LANGUAGES) {
    if (lang.code == lower) return &lang;
  }
  return nullptr;
}

// Lists the characters WinAnsi can't hold, once each in order of appearance. The encoder puts a
// question mark in place of such a character, so a question mark in the text itself has to be
// skipped beforehand.
std::string unwritable(std::string_view text) {
  std::u32string found;
  for (auto ch : detail::decode_utf8(text)) {
    if (ch == U'?' || ch == U'\t') continue;
    std::string one;
    detail::append_utf8(one, ch);
    auto bytes = quarn_fonts::win_ansi(one);
    if (bytes.size() == 1 && bytes[0] == '?' && found.find(ch) == std::u32string::npos) found.push_back(ch);
  }
  return detail::encode_utf8(found);
}

void use_form_date_language(std::string_view code) {
  const DateLanguage* lang = date_language(code);
  if (!lang) lang = &DATE_LANGUAGES[0];
  // Holds 12 months, 12 short months, 7 days and 7 short days in that order, 38 in all. The form
  // names and the script names below are filled by the same index, so the order must not change.
  std::array<std::string_view, 38> names{};
  std::size_t n = 0;
  for (auto s : lang->months) names[n++] = s;
  for (auto s : lang->short_months) names[n++] = s;
  for (auto s : lang->days) names[n++] = s;
  for (auto s : lang->short_days) names[n++] = s;
  auto& form = quarn_forms::af::format::DATE_NAMES;
  {
    // Unchanged names need only the shared lock, and the call then ends without touching the
    // script formatter. The lock is released before the exclusive one is taken, since a shared
    // lock can't be upgraded.
    std::shared_lock lock(form.lock);
    if (std::equal(names.begin(), names.end(), form.names.begin())) return;
  }
  {
    std::unique_lock lock(form.lock);
    for (std::size_t i = 0; i < names.size(); ++i) form.names[i] = names[i];
  }
  quarn_js::format::DateNames js;
  for (std::size_t i = 0; i < names.size(); ++i) js[i] = names[i];
  quarn_js::format::set_date_names(js.months, js.short_months, js.days, js.short_days);
}

// Reads the day back out of the PDF date text, where the year starts at position 2, the month at 6
// and the day at 8: D:20240301 gives 1 March 2024. Text that doesn't fit this shape gives a
// default day.
CalendarDay day_of(std::int64_t local_seconds) {
  auto text = quarn_cos::writer::pdf_date(local_seconds);
  auto digits = [&](std::size_t at, std::size_t len) -> std::optional<std::int64_t> {
    if (text.size() < at + len) return std::nullopt;
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  if (!text.starts_with("D:") || text.size() < 10) return {};
  std::optional<std::int64_t> year;
  // A signed year has three digits after its sign, so month and day keep their positions:
  // D:-0050101 is 1 January of year -5.
  if (text[2] == '+' || text[2] == '-') {
    auto rest = digits(3, 3);
    if (rest) year = text[2] == '-' ? -*rest : *rest;
  } else {
    year = digits(2, 4);
  }
  auto month = digits(6, 2);
  auto day = digits(8, 2);
  if (!year || !month || !day) return {};
  return CalendarDay{*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day)};
}

}  // namespace quarn_engine::dates
