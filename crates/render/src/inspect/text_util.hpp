#pragma once
// Small text helpers of the inspector: lossy UTF-8, trimming of U+0000 and
// Unicode white space.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn_render::inspect::detail {

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Strips from both ends every character that is U+0000 or has the
// White_Space property.
std::string trim_nul_and_space(std::string_view text);
// Strips U+0000 from both ends only.
std::string trim_nul(std::string_view text);
// Strips Unicode white space from both ends only.
std::string trim_space(std::string_view text);

// True when the text holds only white space (or nothing).
bool all_space(std::string_view text);

}  // namespace quarn_render::inspect::detail
