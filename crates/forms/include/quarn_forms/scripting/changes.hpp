#pragma once
// A field's own keystroke and validate scripts on a new value, and the field
// changes that script runs return, written into the document.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/scripting/field_change.hpp"
#include "quarn_forms/scripting/scripts.hpp"

namespace quarn_forms::scripting {

// Writes the changes in order. Value changes aimed at `source` (the full name
// of the field whose event produced them) are not written: that value comes
// back through the script's result instead. An empty source excludes nothing.
// Values are written without scripts or standard rules.
std::expected<void, FormError> apply_changes(quarn_cos::document::Document& document,
                                             const std::vector<FieldChange>& changes, std::string_view source);

// The field's keystroke, then validate script on `value`; the value as they
// leave it, or the refusal.
std::expected<std::string, FormError> accept(quarn_cos::document::Document& document, const Field& field,
                                             std::string value, const Scripts& scripts);

// The changes of a script run made outside the forms library, then one
// recalculation with `scripts`; the number of calculated values written.
std::expected<std::size_t, FormError> apply_script_changes(quarn_cos::document::Document& document,
                                                           const std::vector<FieldChange>& changes,
                                                           const Scripts& scripts);

}  // namespace quarn_forms::scripting
