#pragma once
// The month and day names the form-format date functions print and parse:
// 12 months, 12 short months, 7 days and 7 short days (Sunday first). The
// UI thread rewrites them when the date language changes; script threads
// read them.

#include <array>
#include <shared_mutex>
#include <string>

namespace quarn_forms::af::format {

inline constexpr std::size_t kDateNameCount = 38;

struct DateNames {
  std::shared_mutex lock;
  std::array<std::string, kDateNameCount> names;
};

// Starts with the English names.
extern DateNames DATE_NAMES;

}  // namespace quarn_forms::af::format
