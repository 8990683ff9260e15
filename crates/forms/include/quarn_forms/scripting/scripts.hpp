#pragma once
// The boundary to script execution: the forms library hands a field event
// script, its field and the current value to a Scripts implementation and
// gets back what the script left. It never runs JavaScript itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_forms/field.hpp"
#include "quarn_forms/scripting/field_change.hpp"

namespace quarn_forms::scripting {

enum class FieldEvent : std::uint8_t { Keystroke = 0, Validate = 1, Calculate = 2, Format = 3 };

// The event name a script sees: "Keystroke", "Validate", "Calculate", "Format".
std::string_view event_name(FieldEvent event);

struct ScriptResult {
  // The value after the script: possibly changed (keystroke, validate),
  // computed (calculate) or the display text (format).
  std::string value;
  // What the script changed in fields, possibly its own.
  std::vector<FieldChange> changes;
  // Shown when the script refuses the value; absent means the caller's
  // default message.
  std::optional<std::string> message;
  bool accepted = true;

  bool operator==(const ScriptResult&) const = default;
};

// Implementations are called on the caller's thread and return before it
// goes on. `run` never fails: a host that cannot or may not run the script
// answers the value unchanged, accepted, with no changes.
class Scripts {
 public:
  virtual ~Scripts() = default;

  // `fields` is the field list as read just before the call.
  virtual ScriptResult run(FieldEvent event, std::string_view script, const Field& field, std::string_view value,
                           const std::vector<Field>& fields) const = 0;

  // The same event again with English month and day names in the host's
  // date formatting; asked for when a format script's text has characters
  // the field's font cannot draw. Hosts without date formatting answer none.
  virtual std::optional<ScriptResult> rerun_with_english_dates(FieldEvent event, std::string_view script,
                                                               const Field& field, std::string_view value,
                                                               const std::vector<Field>& fields) const;
};

// Runs nothing: every value comes back unchanged and accepted.
class NoScripts final : public Scripts {
 public:
  ScriptResult run(FieldEvent event, std::string_view script, const Field& field, std::string_view value,
                   const std::vector<Field>& fields) const override;
};

}  // namespace quarn_forms::scripting
