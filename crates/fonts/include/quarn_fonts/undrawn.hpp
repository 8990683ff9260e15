#pragma once
// The private marker that records the first character the standard fonts
// cannot draw in whatever a dictionary describes.

#include <optional>

#include "quarn_cos/object.hpp"

namespace quarn_fonts {

std::optional<char32_t> undrawn_mark(const quarn_cos::object::Dict& dict);
void set_undrawn_mark(quarn_cos::object::Dict& dict, std::optional<char32_t> ch);

}  // namespace quarn_fonts
