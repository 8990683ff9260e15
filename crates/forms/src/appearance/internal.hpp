#pragma once
// Helpers shared by the appearance generators and not part of their
// interface.

#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_forms::appearance {

// The widget's own /DA when it is a string (decoded as a PDF text string),
// else `fallback`.
std::string widget_da(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget,
                      std::string_view fallback);

}  // namespace quarn_forms::appearance
