#pragma once
// One terminal field of a document's interactive form, as plain data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/object_ref.hpp"
#include "quarn_forms/af/actions.hpp"

namespace quarn_forms {

enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

// Field flag bits the form code decides on.
inline constexpr std::uint32_t kFlagReadOnly = 1;
inline constexpr std::uint32_t kFlagMultiline = 4096;
inline constexpr std::uint32_t kFlagPassword = 8192;
inline constexpr std::uint32_t kFlagRadio = 32768;
inline constexpr std::uint32_t kFlagPushButton = 65536;
inline constexpr std::uint32_t kFlagCombo = 131072;
inline constexpr std::uint32_t kFlagComb = 16777216;

// What a form uses when neither the field tree nor the form sets /DA.
inline constexpr std::string_view kDefaultDa = "/Helv 0 Tf 0 g";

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
  // /Ff, inherited from the nearest node that has it.
  std::uint32_t flags = 0;
  // /MaxLen when above 0 (inherited).
  std::optional<std::int64_t> max_len;
  // /Q (inherited, also from the form): 0 left, 1 centred, 2 right.
  std::int64_t quadding = 0;
  // /DA (inherited, also from the form), or kDefaultDa.
  std::string da = std::string(kDefaultDa);
  std::optional<std::string> tooltip;
  af::Actions actions;
};

// PDF name bytes as text in which "#" followed by two hex digits stands for
// one byte; name_bytes undoes it, so bytes survive the round trip.
std::string name_text(std::string_view bytes);
std::string name_bytes(std::string_view text);

}  // namespace quarn_forms
