#pragma once
// A date typed in one of a date field's other edit patterns, written again
// in its primary pattern, so that the forms layer takes it.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_xfa/model.hpp"

namespace quarn_xfa::picture {

// None when `som` names no date-time field with an edit picture, when the
// text already reads in the primary pattern, or when no other pattern of the
// picture reads it.
std::optional<std::string> typed_date(const model::Template& form, std::string_view som,
                                      std::string_view text);

}  // namespace quarn_xfa::picture
