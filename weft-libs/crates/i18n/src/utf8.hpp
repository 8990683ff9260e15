#pragma once
// The row checks read UTF-8 with the shared codec's strict reader: invalid
// sequences are reported rather than replaced, because a catalog with broken
// bytes must not pass.

#include "quarn_platform/utf8.hpp"

namespace weft_i18n {
namespace utf8 = quarn_platform::utf8;
}  // namespace weft_i18n
