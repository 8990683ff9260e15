#pragma once
// The records every part of the system sees an interactive form through:
// one Field per terminal field with its widgets, values, options and
// recognised actions. They are a snapshot of the document, never written
// back; the only links into it are object references.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/object_ref.hpp"
#include "quarn_forms/af/actions.hpp"

namespace quarn_forms {

enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };
std::string_view kind_name(FieldKind kind);

// Field flag bits the form code decides on.
inline constexpr std::uint32_t kFlagReadOnly = 1;
inline constexpr std::uint32_t kFlagRequired = 2;
inline constexpr std::uint32_t kFlagMultiline = 4096;
inline constexpr std::uint32_t kFlagPassword = 8192;
inline constexpr std::uint32_t kFlagRadio = 32768;
inline constexpr std::uint32_t kFlagPushButton = 65536;
inline constexpr std::uint32_t kFlagCombo = 131072;
inline constexpr std::uint32_t kFlagComb = 16777216;

// What a form uses when neither the field tree nor the form sets /DA.
inline constexpr std::string_view kDefaultDa = "/Helv 0 Tf 0 g";

// The tab position of a widget that lies on no page.
inline constexpr std::uint64_t kNoTabIndex = std::numeric_limits<std::uint64_t>::max();

namespace appearance {

// The row layout of a list box.
struct ListRows {
  // The option shown in the first row (/TI).
  std::size_t top = 0;
  // From the widget's edge to the rows: border width + 2.
  double pad = 2;
  // 1.15 × size.
  double row_height = 13.8;
  // The /DA size, or 12 when that is not above 0.
  double size = 12;
  bool operator==(const ListRows&) const = default;
};

}  // namespace appearance

struct Widget {
  // Equal to the field's object when field and widget share a dictionary.
  quarn_cos::object::ObjRef object;
  // The first page (0-based, page-tree order) whose /Annots lists it.
  std::optional<std::size_t> page;
  // /Rect normalised to (x0, y0, x1, y1); all 0 when /Rect is unusable.
  std::array<double, 4> rect{};
  // Check boxes and radio buttons: the first /AP /N key other than Off.
  std::optional<std::string> on_state;
  // /AS when stored directly as a name.
  std::optional<std::string> state;
  // Push buttons: /MK /CA.
  std::optional<std::string> caption;
  // List boxes only.
  std::optional<appearance::ListRows> list_rows;
  // /MK /R as 0, 90, 180 or 270.
  std::int64_t rotation = 0;
  std::uint64_t tab_index = kNoTabIndex;
  bool locked = false;
  bool hidden = false;
  bool read_only = false;
  bool circular = false;
  bool operator==(const Widget&) const = default;
};

struct Field {
  // The terminal field dictionary.
  quarn_cos::object::ObjRef object;
  // The partial names from the top of the tree down, joined by ".".
  std::string name;
  FieldKind kind = FieldKind::Text;
  // /Ff, inherited from the nearest node that has it.
  std::uint32_t flags = 0;
  std::vector<std::string> values;
  std::vector<std::string> defaults;
  // /Opt as (export value, display text).
  std::vector<std::pair<std::string, std::string>> options;
  // /MaxLen when above 0 (inherited).
  std::optional<std::int64_t> max_len;
  // /Q (inherited, also from the form): 0 left, 1 centred, 2 right.
  std::int64_t quadding = 0;
  // /DA (inherited, also from the form), or kDefaultDa.
  std::string da = std::string(kDefaultDa);
  std::optional<std::string> tooltip;
  std::vector<Widget> widgets;
  af::Actions actions;
  // Push buttons: what pressing one does, when recognised.
  std::optional<af::ButtonAction> button_action;
  // Pressing a push button set up by an XFA form runs a script.
  bool xfa_script_button = false;

  bool password() const { return kind == FieldKind::Text && (flags & kFlagPassword) != 0; }
  bool multiline() const { return kind == FieldKind::Text && (flags & kFlagMultiline) != 0; }
  bool read_only() const { return (flags & kFlagReadOnly) != 0; }
  bool required() const { return (flags & kFlagRequired) != 0; }

  // The text a user reads as the value: list and combo values shown by
  // their options' display texts, joined by ", ".
  std::string display_value() const;
  // The values as exported to form data and compared by scripts: a button's
  // state name mapped through /Opt when options and widgets pair up.
  std::vector<std::string> export_values() const;
  // True when any widget is locked.
  bool locked() const;
  // The export value that turning widget `index` on gives the field.
  std::optional<std::string> export_of(std::size_t index) const;
  // The export value that the appearance state `state` stands for: that of
  // the first widget whose on-state it is, or `state` itself when no widget
  // has it. Borrows from the field or from `state`.
  std::string_view export_for_state(std::string_view state) const;
  // The on-state name of the widget that `text` (an export value or a state
  // name) turns on.
  std::optional<std::string> state_for(std::string_view text) const;
  // The widget references, in order.
  std::vector<quarn_cos::object::ObjRef> widget_refs() const;

  bool operator==(const Field&) const = default;
};

// PDF name bytes as text in which "#" followed by two hex digits stands for
// one byte; name_bytes undoes it, so bytes survive the round trip.
std::string name_text(std::string_view bytes);
std::string name_bytes(std::string_view text);

}  // namespace quarn_forms
