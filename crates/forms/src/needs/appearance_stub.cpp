// Stand-ins until the native formats are built: values are shown as they
// are, and the English names are the starting names.
#include "needs/appearance.hpp"

namespace quarn_forms::af::format {

const DateNameList& english_date_names() {
  static const DateNameList names = [] {
    std::shared_lock lock(DATE_NAMES.lock);
    return DATE_NAMES.names;
  }();
  return names;
}

std::string format_value_in(const Format&, std::string_view value, const DateNameList&) { return std::string(value); }

}  // namespace quarn_forms::af::format
