#pragma once
// One terminal field of a document's interactive form, as plain data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/object_ref.hpp"

namespace quarn_forms {

enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

struct Field {
  std::string full_name;
  FieldKind kind = FieldKind::Text;
  std::vector<std::string> values;
  // The object that carries the field's own entries (/T, /V).
  quarn_cos::object::ObjRef object;
  std::optional<quarn_cos::object::ObjRef> first_widget;
  std::size_t widget_count = 0;
  std::vector<quarn_cos::object::ObjRef> widgets;
  bool password = false;
  bool multiline = false;
  bool xfa_script_button = false;
};

}  // namespace quarn_forms
