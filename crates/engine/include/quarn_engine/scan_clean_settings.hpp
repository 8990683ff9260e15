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

  // The settings one strength level implies: edge shadows unless 0,
  // despeckling from 60, the level capped at 100.
  static ScanCleanSettings at(std::uint8_t level) {
    return {level != 0, level >= 60, level > 100 ? std::uint8_t{100} : level};
  }

  bool operator==(const ScanCleanSettings&) const = default;
};

}  // namespace quarn_engine::scan_clean
