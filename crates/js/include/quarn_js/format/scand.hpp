#pragma once
// util.scand: a date text read by a format in util.printd's notation.
// Strict about the order and number of the text's pieces, tolerant about
// separators; month and day names of the form date language and of
// English, full or abbreviated, in any letter case, with or without
// trailing periods. A text that does not fit reads as nothing (null in the
// script), never as an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_js/format.hpp"

namespace quarn_js::format {

// The kind of a format field. The first five are the date units.
enum class DateUnit {
  Year4,      // 4 or more y
  Year2,      // 1 to 3 y: 0 to 49 are 2000 to 2049, 50 to 99 are 1950 to 1999
  Month,      // 1 or 2 m
  MonthName,  // 3 or more m
  Day,        // 1 or 2 d
  DayName,    // 3 or more d: checked, then ignored
  Hour24,     // H
  Hour12,     // h
  Minute,     // M
  Second,     // s
  Meridiem,   // t
};

// Letters and digits one token of the text must equal.
struct Literal {
  std::string text;
  bool operator==(const Literal&) const = default;
};

struct Field {
  DateUnit unit = DateUnit::Year4;
  // The digits the field takes when it shares a token; 0 for names.
  std::size_t width = 0;
  // A numeric field followed immediately by another numeric field: both
  // share one digit token (as in yyyymmdd).
  bool fixed = false;
  bool operator==(const Field&) const = default;
};

using ScanPart = std::variant<Literal, Field>;

// The parts of a format; separators between them are dropped.
std::vector<ScanPart> scan_parts(std::string_view format);

struct ScanToken {
  enum class Kind { Digits, Letters };
  Kind kind = Kind::Digits;
  std::string_view text;
  bool operator==(const ScanToken&) const = default;
};

// Maximal runs of ASCII digits and of letters; everything else separates.
// The tokens are slices of `text`.
std::vector<ScanToken> scan_tokens(std::string_view text);

// The caseless form of one character that name comparisons use: I, İ and
// ı give i, final sigma gives σ, every other character its full lower-case
// mapping without U+0307.
std::string fold(char32_t c);
std::string folded(std::string_view text);

// The index of the first of `names` that `text` names: after folding, the
// name itself, the name without its trailing periods, or its first three
// characters.
std::optional<std::size_t> named(std::span<const std::string> names, std::string_view text);

// The empty text: today at 12:00:00.000 of the reference date.
struct TodayAtNoon {
  bool operator==(const TodayAtNoon&) const = default;
};

// A checked local date and time: the binding calls setFullYear(year,
// month - 1, day) and setHours(hour, minute, second, 0) on the reference
// date.
struct ScannedDate {
  std::int64_t year = 0;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  bool operator==(const ScannedDate&) const = default;
};

using Scanned = std::variant<TodayAtNoon, ScannedDate>;

// `text` read by `format` with the process-wide names; `current_year` is
// the reference date's local getFullYear (2000 stands in when it is not
// finite). None where the script gets null.
std::optional<Scanned> scand(std::string_view format, std::string_view text, double current_year);
std::optional<Scanned> scand(std::string_view format, std::string_view text, double current_year,
                             const DateNames& names);

}  // namespace quarn_js::format
