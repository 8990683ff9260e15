#pragma once
// Functions of the datasets and redraw side that the runner calls and that
// are not in xfa_form.hpp yet.

#include <string>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_engine::xfa_form {

// One warning per field character the field's font cannot draw.
std::vector<std::string> undrawn_field_warnings(const quarn_cos::document::Document& document);

}  // namespace quarn_engine::xfa_form
