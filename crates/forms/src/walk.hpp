#pragma once
// Reading the catalog's interactive form.

#include <optional>

#include "quarn_cos/document.hpp"

namespace quarn_forms::detail {

// A copy of /Root /AcroForm when it is a dictionary.
std::optional<quarn_cos::object::Dict> acro_form(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::detail
