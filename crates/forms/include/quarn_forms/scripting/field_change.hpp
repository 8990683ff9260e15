#pragma once
// One change a script run made to a field, written into the document by
// apply_changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn_forms::scripting {

// How a script wants all widgets of a field shown. Each state stands for the
// annotation flags (Hidden 2, Print 4, NoView 32) it leaves set.
enum class FieldDisplay : std::uint8_t { Visible = 0, Hidden = 1, NoPrint = 2, NoView = 3 };

// The /F bits among Hidden, Print and NoView that `display` sets.
std::int64_t display_flags(FieldDisplay display);

struct FieldChange {
  // The full name of the target field.
  std::string name;
  // Absent members were not changed.
  std::optional<std::vector<std::string>> value;
  std::optional<FieldDisplay> display;
  std::optional<bool> read_only;
  std::optional<bool> required;

  bool operator==(const FieldChange&) const = default;
};

}  // namespace quarn_forms::scripting
