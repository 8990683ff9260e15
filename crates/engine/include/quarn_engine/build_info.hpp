#pragma once
// The program's version text: the version number, with the build date when
// the build supplied one. The About dialog and the start-up log line show it.

#include <string>
#include <string_view>

namespace quarn_engine::build_info {

// "1.1.3".
extern const std::string_view VERSION_NUMBER;
// Fixed when the program is built: a year-month-day date, or blank when the
// build gives none.
extern const std::string_view BUILD_DATE;

// "1.1.3 (build 2024-05-01)", or the number alone without a build date.
std::string version();

// The version text for a number and a build date; the date is trimmed of
// white space at both ends and left out when nothing remains.
std::string version_text(std::string_view number, std::string_view build_date);

}  // namespace quarn_engine::build_info
