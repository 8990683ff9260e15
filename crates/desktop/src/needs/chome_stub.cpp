// Plain stand-ins until their own modules provide them.

#include "../needs/chome.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::workflows::combine_ui::parts {

std::string ago(std::chrono::system_clock::time_point modified) {
  using namespace std::chrono;
  // Whole minutes, cut towards zero: 59 seconds gives 0, and a time in the future gives zero or
  // less, so both read "just now".
  const auto age = duration_cast<minutes>(system_clock::now() - modified).count();
  if (age < 1) return i18n::t("just now");
  if (age < 60) return i18n::fmt("{n} min ago", {{"n", std::to_string(age)}});
  // Hours round down too: 119 minutes read as 1.
  return i18n::fmt("{n} h ago", {{"n", std::to_string(age / 60)}});
}

}  // namespace quarn_desktop::workflows::combine_ui::parts
