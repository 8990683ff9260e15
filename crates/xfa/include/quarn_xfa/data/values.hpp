#pragma once
// Field values between the form's widgets and its data, both ways: the
// value the data holds for each widget (text, check box state, radio
// choice), and the data value each widget's current value stands for.
// Widgets find their data through the SOM expression the layout stored in
// TQSom; check boxes and radio buttons carry their data values in TQItems
// and TQOn.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/want.hpp"
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::data::values {

struct FieldDatum {
  enum class Kind { Text, CheckBox, Radio, None };
  std::string name;  // full name
  Kind kind = Kind::None;
  bool checked = false;
  std::optional<std::string> value;
  quarn_cos::object::ObjRef widget;
};

namespace field_data {
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Checked {
  bool on = false;
  bool operator==(const Checked&) const = default;
};
struct Choice {
  std::optional<std::string> choice;
  bool operator==(const Choice&) const = default;
};
}  // namespace field_data
using FieldData = std::variant<field_data::Text, field_data::Checked, field_data::Choice>;

std::vector<std::pair<std::string, FieldData>> read_values(const quarn_cos::document::Document& document,
                                                           const std::vector<FieldDatum>& fields);
std::vector<std::pair<std::string, FieldData>> read_values_with(const quarn_cos::document::Document& document,
                                                                const model::Template* form,
                                                                const std::vector<FieldDatum>& fields);
std::vector<Want> wanted(const quarn_cos::document::Document& document, const std::vector<FieldDatum>& fields,
                         const model::Template* form);
bool is_on(std::string_view value, std::string_view on_value);
// The state that shows a radio button's choice read from the data: the
// on-state name of the first kid whose on-state name or data value (TQOn) is
// the choice; the choice itself when no kid is.
std::string radio_state(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef field,
                        std::string_view choice);
std::string som_of(const quarn_cos::document::Document& document, const FieldDatum& field);
std::optional<std::string> text_of(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict, std::string_view key);
std::pair<std::string, std::string> items_of(const quarn_cos::document::Document& document,
                                             quarn_cos::object::ObjRef widget);
std::optional<std::string> date_pattern_of(const quarn_cos::document::Document& document,
                                           quarn_cos::object::ObjRef widget);

}  // namespace quarn_xfa::data::values
