/*
 * Joins the version number and the optional build date, both fixed at compile time, into one text.
 */
#include "quarn_engine/build_info.hpp"

#include <fmt/format.h>

#include "text_util.hpp"

namespace quarn_engine::build_info {

const std::string_view VERSION_NUMBER = QUARN_VERSION;
#ifdef QUARN_BUILD_DATE
const std::string_view BUILD_DATE = QUARN_BUILD_DATE;
#else
const std::string_view BUILD_DATE = "";
#endif

std::string version_text(std::string_view number, std::string_view build_date) {
  std::string date = detail::trim(build_date);
  // Trimming comes first, so a date of blanks alone counts as none and gives the bare number.
  if (date.empty()) return std::string(number);
  return fmt::format("{} (build {})", number, date);
}

std::string version() {
  return version_text(VERSION_NUMBER, BUILD_DATE);
}

}  // namespace quarn_engine::build_info
