// Stand-ins until the native formats are built: no field has a format, and
// values are shown as they are.
#include <mutex>
#include <shared_mutex>

#include "needs/appearance.hpp"

namespace quarn_forms::af {

const Format& format_of(const Actions&) {
  static const Format none;
  return none;
}

}  // namespace quarn_forms::af

namespace quarn_forms::af::format {

const DateNameList& english_date_names() {
  static const DateNameList names = [] {
    std::shared_lock lock(DATE_NAMES.lock);
    return DATE_NAMES.names;
  }();
  return names;
}

std::string format_value_in(const Format&, std::string_view value, const DateNameList&) {
  return std::string(value);
}

}  // namespace quarn_forms::af::format
