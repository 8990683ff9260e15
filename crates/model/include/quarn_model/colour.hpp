#pragma once
// A colour array as written in a document (/C, /IC, /MK colours, colour
// operands): one number is grey, three are RGB, four are CMYK. Every reader
// that shows or compares such a colour turns it into RGB here, so a CMYK
// colour looks the same everywhere.

#include <array>
#include <optional>
#include <span>

namespace quarn_model::colour {

using Rgb = std::array<double, 3>;

// The naive conversion without a profile: each ink takes its share of the
// white that black leaves.
constexpr Rgb from_cmyk(double c, double m, double y, double k) {
  return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

// The RGB of one, three or four components, the values as given (not
// clamped); none for any other count. An empty array is "no colour" to the
// formats that allow it: callers that accept one test for it first.
constexpr std::optional<Rgb> to_rgb(std::span<const double> c) {
  switch (c.size()) {
    case 1:
      return Rgb{c[0], c[0], c[0]};
    case 3:
      return Rgb{c[0], c[1], c[2]};
    case 4:
      return from_cmyk(c[0], c[1], c[2], c[3]);
    default:
      return std::nullopt;
  }
}

}  // namespace quarn_model::colour
