#pragma once
// One change a script run made to a field, kept to be applied as an edit.

#include <optional>
#include <string>

namespace quarn_forms::scripting {

struct FieldChange {
  std::string name;
  // Absent members were not changed.
  std::optional<std::string> value;
  std::optional<bool> hidden;
  std::optional<bool> read_only;
};

}  // namespace quarn_forms::scripting
