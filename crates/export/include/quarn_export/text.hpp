#pragma once
// Unicode white space and trimming as the analysis and the writers judge it.

#include <string>
#include <string_view>

namespace quarn_export::text {

bool starts_with_space(std::string_view s);
bool ends_with_space(std::string_view s);
// `s` without Unicode white space at either end.
std::string_view trim(std::string_view s);
// Code points in `s` (invalid bytes count one each).
std::size_t chars(std::string_view s);

}  // namespace quarn_export::text
