/*
 * Defines WIDTHS, 256 character widths for each of the 14 fonts.
 */
#include "quarn_fonts/std14_metrics.hpp"

namespace quarn_fonts::std14_metrics {

const std::array<std::array<std::uint16_t, 256>, 14> WIDTHS = {{
#include "std14_widths.inc"
}};

}  // namespace quarn_fonts::std14_metrics
