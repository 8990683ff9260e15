/*
 * Holds the month and day names for date formatting and parsing, starting out as the English ones.
 * A writer replaces the shared set under an exclusive lock and a reader copies it under a shared
 * one, so no reader sees half an update.
 */
#include "quarn_js/format.hpp"

#include <mutex>

namespace quarn_js::format {

namespace {

const DateNames kEnglish{{"January", "February", "March", "April", "May", "June", "July", "August",
                          "September", "October", "November", "December"},
                         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}};

}  // namespace

std::string& DateNames::operator[](std::size_t i) {
  return const_cast<std::string&>(std::as_const(*this)[i]);
}

// One flat index runs over the four lists in order: 0-11 months, 12-23 short months, 24-30 days,
// 31-37 short days. Index 26 is days[2]; from 38 on, `at` throws.
const std::string& DateNames::operator[](std::size_t i) const {
  if (i < 12) return months[i];
  if (i < 24) return short_months[i - 12];
  if (i < 31) return days[i - 24];
  return short_days.at(i - 31);
}

const DateNames& english_date_names() {
  return kEnglish;
}

// Must stay below kEnglish, which it copies during static initialization.
SharedDateNames NAMES{{}, kEnglish};

thread_local bool PRINTD_ENGLISH = false;

void set_date_names(std::array<std::string, 12> months, std::array<std::string, 12> short_months,
                    std::array<std::string, 7> days, std::array<std::string, 7> short_days) {
  DateNames fresh{std::move(months), std::move(short_months), std::move(days), std::move(short_days)};
  std::unique_lock lock(NAMES.lock);
  NAMES.names = std::move(fresh);
}

DateNames date_names() {
  std::shared_lock lock(NAMES.lock);
  return NAMES.names;
}

DateNames printd_names() {
  if (PRINTD_ENGLISH) return kEnglish;
  return date_names();
}

}  // namespace quarn_js::format
