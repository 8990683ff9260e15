#pragma once
// A value to fill into a field: a text (a check box or radio button takes
// its export value, "Off" clears it) or the chosen options of a list.

#include <string>
#include <variant>
#include <vector>

namespace quarn_forms {

struct FieldValue {
  std::variant<std::string, std::vector<std::string>> value;
};

}  // namespace quarn_forms
