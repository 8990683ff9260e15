#pragma once
// Numbers as the drawings of added content and page marks write them.

#include <string>

namespace quarn_edit::marks {

// At most three decimals, trailing zeros and point removed; magnitudes below
// 0.0005, negative zero and values that are not finite are written "0".
std::string n(double value);
// As the object layer writes a real number object (shortest round trip).
std::string matrix_number(double value);

}  // namespace quarn_edit::marks
