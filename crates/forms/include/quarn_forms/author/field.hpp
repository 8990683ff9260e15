#pragma once
// A field to create, and a request to change the properties of a field.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_forms/actions.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::author {

// The settings of each kind of new field. They live outside NewField so
// that their member defaults are known where the variant needs them.
namespace new_field {

struct Text {
  bool multiline = false;
  bool operator==(const Text&) const = default;
};
struct Date {
  bool operator==(const Date&) const = default;
};
struct CheckBox {
  bool operator==(const CheckBox&) const = default;
};
struct Radio {
  // The on-state name of the new button.
  std::string export_value = "Choice1";
  // The full name of the group to join, or to create.
  std::optional<std::string> group;
  // Whether white space around "Off" still means Off. The desktop keeps
  // " Off" as a state of its own; an agent's value is taken as typed.
  bool off_with_spaces = false;
  bool operator==(const Radio&) const = default;
};
struct Combo {
  std::vector<std::string> options;
  bool editable = false;
  bool operator==(const Combo&) const = default;
};
struct List {
  std::vector<std::string> options;
  bool multi_select = false;
  bool operator==(const List&) const = default;
};
struct Button {
  std::string caption;
  bool operator==(const Button&) const = default;
};
struct Image {
  bool operator==(const Image&) const = default;
};
struct Signature {
  bool operator==(const Signature&) const = default;
};

}  // namespace new_field

// The kind of a new field with the settings it needs. The order of the
// variants indexes the base names of generated field names.
struct NewField {
  using Text = new_field::Text;
  using Date = new_field::Date;
  using CheckBox = new_field::CheckBox;
  using Radio = new_field::Radio;
  using Combo = new_field::Combo;
  using List = new_field::List;
  using Button = new_field::Button;
  using Image = new_field::Image;
  using Signature = new_field::Signature;
  std::variant<Text, Date, CheckBox, Radio, Combo, List, Button, Image, Signature> kind;
  bool operator==(const NewField&) const = default;
};

// "Text", "Date", "Check Box", "Group", "Dropdown", "List Box", "Button",
// "Image" or "Signature".
std::string_view base_name(const NewField& field);

// A text for one widget of a field, by 0-based widget index.
struct WidgetText {
  std::size_t widget = 0;
  std::string text;
  bool operator==(const WidgetText&) const = default;
};

// Two opposite corners x1, y1, x2, y2 of one widget in the page's default
// user space.
struct WidgetRect {
  std::size_t widget = 0;
  std::array<double, 4> corners{};
  bool operator==(const WidgetRect&) const = default;
};

struct WidgetRotation {
  std::size_t widget = 0;
  std::uint32_t degrees = 0;
  bool operator==(const WidgetRotation&) const = default;
};

// Leave a value, remove (clear) it, or set it.
template <typename T>
using Change = std::variant<look::Leave, look::Remove, T>;

// Changes to one field's properties; absent members change nothing.
struct FieldProps {
  std::optional<std::string> name;
  // An empty text removes the tooltip.
  std::optional<std::string> tooltip;
  // A push-button caption.
  std::optional<WidgetText> caption;
  std::optional<bool> read_only;
  std::optional<bool> required;
  // Text fields only.
  std::optional<bool> multiline;
  Change<std::uint32_t> max_length;
  // New choices, each both export value and display text.
  std::optional<std::vector<std::string>> options;
  // The export value of one check box or radio button widget.
  std::optional<WidgetText> export_value;
  // 0 means automatic size.
  std::optional<double> font_size;
  std::optional<WidgetRect> rect;
  std::optional<look::Look> look;
  std::optional<look::LookPatch> look_patch;
  // Each rule's None removes it; text fields and drop-down lists only.
  std::optional<af::Format> format;
  std::optional<af::Validate> validate;
  std::optional<af::Calculate> calculate;
  // Further flag changes, in order: (mask, on).
  std::vector<std::pair<std::uint32_t, bool>> flags;
  // 0 left, 1 centre, 2 right.
  std::optional<std::uint32_t> alignment;
  Change<std::string> default_value;
  std::optional<bool> lock;
  std::optional<look::CheckStyle> check_style;
  std::optional<WidgetRotation> rotation;
  // The whole list of mouse and focus actions of every widget: a trigger
  // left out loses its action.
  std::optional<std::vector<actions::TriggerAction>> actions;
  bool operator==(const FieldProps&) const = default;
};

// FormError::Invalid carrying the message.
FormError invalid(std::string message);

// An array of three reals.
quarn_cos::object::Object rgb(double r, double g, double b);

}  // namespace quarn_forms::author
