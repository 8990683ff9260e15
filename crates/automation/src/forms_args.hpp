// Readers and writers of the form tools' rule arguments, shared by the field
// listing, field properties and calculation order tools.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

#include "quarn_automation/error.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/author/look.hpp"

namespace quarn_automation::forms {

// The recognised calculation of one field as the tools report it:
// {op, fields}, {notation}, {script}, or nothing without a calculate script.
std::optional<nlohmann::json> calculate_json(const quarn_forms::af::Actions& actions);

// The rule arguments of a field: each reader takes the JSON value of its key
// and gives the rule, or None when the value asks to remove the rule.
std::expected<quarn_forms::af::Format, error::ToolError> format_arg(const nlohmann::json& value);
std::expected<quarn_forms::af::Validate, error::ToolError> validate_arg(const nlohmann::json& value);
std::expected<quarn_forms::af::Calculate, error::ToolError> calculate_arg(const nlohmann::json& value);
// A partial change of a field's look; a patch that sets nothing is valid
// here and left for the caller to drop.
std::expected<quarn_forms::author::look::LookPatch, error::ToolError> look_arg(const nlohmann::json& value);

}  // namespace quarn_automation::forms
