#pragma once
// Reading the catalog's interactive form.

#include <optional>
#include <string_view>

#include "quarn_cos/document.hpp"

namespace quarn_forms::detail {

// A copy of /Root /AcroForm when it is a dictionary.
std::optional<quarn_cos::object::Dict> acro_form(const quarn_cos::document::Document& document);
// A copy of one entry of /Root /AcroForm, for readers called once per
// widget: the whole dictionary's /Fields can hold many thousands of
// references.
std::optional<quarn_cos::object::Object> acro_form_entry(const quarn_cos::document::Document& document,
                                                         std::string_view key);

}  // namespace quarn_forms::detail
