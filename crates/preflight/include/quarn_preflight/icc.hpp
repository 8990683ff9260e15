#pragma once
// The sRGB display profile PDF/A conversion embeds in its output intent,
// built byte by byte (ICC version 2.1): the same 2520 bytes every time.

#include <cstdint>
#include <vector>

namespace quarn_preflight::icc {

using Bytes = std::vector<std::uint8_t>;

Bytes srgb();

// The tag blocks the profile is made of.
Bytes desc();
Bytes text();
Bytes xyz(double x, double y, double z);
Bytes curve();

}  // namespace quarn_preflight::icc
