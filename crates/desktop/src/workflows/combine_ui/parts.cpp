#include "quarn_desktop/workflows/combine_ui/parts.hpp"

#include <fmt/format.h>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::workflows::combine_ui::parts {

std::string ago(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (time >= now) return i18n::t("just now");
  const auto age = now - time;
  if (age < minutes(1)) return i18n::t("just now");
  if (age < hours(1)) return i18n::fmt("{n} min ago", {{"n", std::to_string(duration_cast<minutes>(age).count())}});
  if (age < hours(24)) return i18n::fmt("{n} h ago", {{"n", std::to_string(duration_cast<hours>(age).count())}});
  if (age < hours(48)) return i18n::t("yesterday");
  const auto whole_days = duration_cast<days>(age).count();
  if (whole_days < 7)
    return i18n::trn(i18n::current(), static_cast<std::uint64_t>(whole_days), "{n} day ago", "{n} days ago");
  // Times before 1970 count as its first day.
  const sys_days day = std::max(floor<days>(time), sys_days{});
  const year_month_day date{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string ago(std::chrono::system_clock::time_point time) { return ago(time, std::chrono::system_clock::now()); }

}  // namespace quarn_desktop::workflows::combine_ui::parts
