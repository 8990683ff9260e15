#pragma once
// Date pictures: XFA picture letters turned into lowercase date patterns
// (d, m, y runs and literals), dates formatted from ISO text by a pattern,
// and texts parsed by a pattern into ISO text. English names only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_xfa/model.hpp"

namespace quarn_xfa::data::dates {

inline constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

// The lowercase pattern of a plain date picture ("date{MM/DD/YYYY}" gives
// "mm/dd/yyyy"), none for anything else.
std::optional<std::string> date_letters(std::string_view picture);

// The pattern of the field's data picture when it is a full numeric date.
std::optional<std::string> data_date_letters(const model::Field& field);

// Runs of d, m, y (either case) become one lowercase token each; every other
// character is a token of its own.
std::vector<std::string> date_tokens(std::string_view pattern);

// `iso` (year-month-day) formatted by `pattern`; `iso` unchanged when either
// cannot be used.
std::string iso_to_pattern(std::string_view iso, std::string_view pattern);

// `text` read by `pattern` as ISO year-month-day; none when it does not match
// or is no date.
std::optional<std::string> pattern_to_iso(std::string_view text, std::string_view pattern);

// The index of the first name `text` begins with (its first three letters
// when `abbreviated`), ASCII case ignored, and the bytes matched.
std::optional<std::pair<std::size_t, std::size_t>> name_at(std::string_view text,
                                                           const std::vector<std::string_view>& names,
                                                           bool abbreviated);

}  // namespace quarn_xfa::data::dates
