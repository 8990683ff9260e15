#pragma once
// Helpers shared by the appearance generators and not part of their
// interface.

#include <array>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_forms::appearance {

// A widget's /Rect normalised to (smallest x, smallest y, largest x,
// largest y); all zeros unless it is four finite numbers.
std::array<double, 4> rect_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);

// The widget's own /DA when it is a string (decoded as a PDF text string),
// else `fallback`.
std::string widget_da(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget,
                      std::string_view fallback);

}  // namespace quarn_forms::appearance
