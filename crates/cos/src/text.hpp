#pragma once
#include <string>
#include <string_view>

namespace quarn_cos {
void append_utf8(std::string& out, char32_t c);
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);
}  // namespace quarn_cos
