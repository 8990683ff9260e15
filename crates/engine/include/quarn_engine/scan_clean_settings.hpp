#pragma once
// The three settings of scan cleaning, shared by the filter and the job.

#include <cstdint>

namespace quarn_engine::scan_clean {

struct ScanCleanSettings {
  // Lighten shadows along the edges (book gutters, a copier's border).
  bool edge_shadows = true;
  // Turn isolated dark specks white: the only change a 1-bit picture takes.
  bool despeckle = false;
  // Strength of background removal, 0 to 100 (above acts as 100).
  std::uint8_t level = 50;

  bool operator==(const ScanCleanSettings&) const = default;
};

}  // namespace quarn_engine::scan_clean
