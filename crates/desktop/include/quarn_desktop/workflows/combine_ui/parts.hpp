#pragma once
// Small texts the combine screen and the home screen's folder rows share.

#include <chrono>
#include <string>

namespace quarn_desktop::workflows::combine_ui::parts {

// A short age of `time` relative to `now` in the UI language: "just now"
// under a minute (and for a time in the future), "{n} min ago" under an
// hour, "{n} h ago" under a day, "yesterday" under two days, "{n} days ago"
// under a week, and after that the date, "YYYY-MM-DD" (UTC).
std::string ago(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now);
// The same relative to the system clock.
std::string ago(std::chrono::system_clock::time_point time);

}  // namespace quarn_desktop::workflows::combine_ui::parts
