#pragma once
// Full Unicode case mappings of UTF-8 text (a character may map to several).

#include <string>
#include <string_view>

namespace quarn_desktop::i18n {

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

}  // namespace quarn_desktop::i18n
