// Readers and writers of the form tools' rule arguments, shared by the field
// listing, field properties and calculation order tools.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include "quarn_forms/af/actions.hpp"

namespace quarn_automation::forms {

// The recognised calculation of one field as the tools report it:
// {op, fields}, {notation}, {script}, or nothing without a calculate script.
std::optional<nlohmann::json> calculate_json(const quarn_forms::af::Actions& actions);

}  // namespace quarn_automation::forms
