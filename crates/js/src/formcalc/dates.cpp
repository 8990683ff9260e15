#include "quarn_js/formcalc/dates.hpp"

namespace quarn_js::formcalc::dates {

std::uint32_t days_in(std::int32_t year, std::uint32_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2: {
      const std::int32_t y = year % 400;
      return ((y % 4 == 0 && y % 100 != 0) || y == 0) ? 29 : 28;
    }
    default:
      return 31;
  }
}

}  // namespace quarn_js::formcalc::dates
