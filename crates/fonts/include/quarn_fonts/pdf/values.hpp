#pragma once
// Small readers of object-layer values used by the font code.

#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_fonts::pdf {

// The numbers of an array (each element resolved; non-numbers read as 0);
// anything else gives an empty list.
std::vector<double> nums(const quarn_cos::document::Document& doc, const quarn_cos::object::Object* object);
// A copy of the dictionary (or stream dictionary) the object resolves to.
std::optional<quarn_cos::object::Dict> dict(const quarn_cos::document::Document& doc,
                                            const quarn_cos::object::Object* object);

}  // namespace quarn_fonts::pdf
