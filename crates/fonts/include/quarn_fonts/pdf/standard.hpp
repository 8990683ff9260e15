#pragma once
// The font dictionary of one of the standard Type 1 fonts as the program
// writes it for text it places: no embedded program, WinAnsi encoding.

#include <string_view>

#include "quarn_cos/object.hpp"

namespace quarn_fonts::pdf {

quarn_cos::object::Dict standard_font_dict(std::string_view base_font);

}  // namespace quarn_fonts::pdf
