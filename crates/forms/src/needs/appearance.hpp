#pragma once
// Field formats the appearance generator shows values through; built
// elsewhere in the forms library.

#include <string>
#include <string_view>

#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/format.hpp"

namespace quarn_forms::af::format {

// The built-in English month and day names.
const DateNameList& english_date_names();
// The value as the field shows it through `format`.
std::string format_value_in(const Format& format, std::string_view value, const DateNameList& names);

}  // namespace quarn_forms::af::format
