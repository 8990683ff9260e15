#pragma once
// A field to create and the properties a field editor changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_forms/author/look.hpp"

namespace quarn_forms::author {

enum class FieldKind : std::uint8_t { Text, CheckBox, RadioButton, ComboBox, ListBox, PushButton, Signature };

struct NewField {
  FieldKind kind = FieldKind::Text;
  // The choices of a combo or list box.
  std::vector<std::string> options;
  // The export value of a check box or radio button.
  std::optional<std::string> export_value;
  std::optional<std::string> tooltip;
  bool multiline = false;
  look::Look look;
};

// Absent members are left as they are.
struct FieldProps {
  std::optional<std::string> name;
  std::optional<std::string> tooltip;
  std::optional<bool> read_only;
  std::optional<bool> required;
  std::optional<bool> hidden;
  std::optional<std::vector<std::string>> options;
  std::optional<std::string> default_value;
  std::optional<look::LookPatch> look;
};

}  // namespace quarn_forms::author
