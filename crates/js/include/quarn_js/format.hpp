#pragma once
// The month and day names the script host's date formatting (util.printd
// and the like) prints: 12 months, 12 short months, 7 days and 7 short days
// (Sunday first). Rewritten by the UI thread, read by script threads.

#include <array>
#include <shared_mutex>
#include <string>

namespace quarn_js::format {

struct Names {
  std::shared_mutex lock;
  std::array<std::string, 38> names;
};

// Starts with the English names.
extern Names NAMES;

}  // namespace quarn_js::format
