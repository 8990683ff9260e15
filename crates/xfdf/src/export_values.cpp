// Which fields leave in a data export, and the texts they leave with.

#include "fields.hpp"

#include "quarn_forms/read.hpp"

namespace quarn_xfdf {

using quarn_cos::object::Object;

namespace {

// /Opt of the field, or of the nearest ancestor that has one; the parent
// chain is cut short so that a cyclic tree cannot hold us.
std::vector<std::string> options_of(const quarn_cos::document::Document& document, const quarn_forms::Field& field) {
  // Stays empty when no dictionary up to 32 levels has /Opt; export_values then keeps the state
  // names.
  std::vector<std::string> out;
  auto node = document.get(field.object);
  for (int level = 0; level < 32 && node; ++level) {
    const auto* dict = node->dict_or_stream_dict();
    if (dict == nullptr) break;
    if (const Object* opt = dict->get("Opt")) {
      const auto resolved = document.resolve(*opt);
      if (const auto* array = resolved->as_array()) {
        for (const Object& element : *array) {
          auto item = document.resolve(element);
          // An entry may be an array of export value and shown label; the first element is the one
          // that gets exported.
          if (const auto* pair = item->as_array(); pair != nullptr && !pair->empty()) item = document.resolve((*pair)[0]);
          // An entry that is neither string nor name still adds an empty text, because
          // export_values looks up the list by widget position and a dropped entry would shift the
          // later ones.
          if (const auto* s = item->as_string()) out.push_back(s->to_text());
          else if (const auto name = item->as_name()) out.push_back(quarn_forms::name_text(*name));
          else out.emplace_back();
        }
      }
      // The nearest /Opt ends the climb even when it is not an array, so an ancestor's list does
      // not stand in for it.
      return out;
    }
    const Object* parent = dict->get("Parent");
    if (parent == nullptr || !parent->is_ref()) break;
    node = document.get(*parent->as_ref());
  }
  return out;
}

// The widget's on-state: the first appearance state that is not Off.
std::optional<std::string> on_state(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef widget) {
  const auto object = document.get(widget);
  const auto* dict = object->dict_or_stream_dict();
  if (dict == nullptr) return std::nullopt;
  const Object* ap = dict->get("AP");
  if (ap == nullptr) return std::nullopt;
  const auto ap_dict = document.resolve(*ap);
  const auto* apd = ap_dict->dict_or_stream_dict();
  if (apd == nullptr) return std::nullopt;
  // The normal appearances come before the pressed ones: /D is asked only when /N is missing, is
  // no dictionary, or names no state but Off.
  for (const char* key : {"N", "D"}) {
    const Object* states = apd->get(key);
    if (states == nullptr) continue;
    const auto resolved = document.resolve(*states);
    const auto* sd = resolved->as_dict();
    if (sd == nullptr) continue;
    for (const auto& [name, value] : *sd) {
      if (name != "Off") return quarn_forms::name_text(name);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> export_values(const quarn_cos::document::Document& document, const quarn_forms::Field& field) {
  using quarn_forms::FieldKind;
  // Only check boxes and radio buttons store the name of a state; the other kinds already hold
  // their texts.
  if (field.kind != FieldKind::CheckBox && field.kind != FieldKind::Radio) return field.values;
  if (field.values.empty()) return {};
  const auto options = options_of(document, field);
  // Runs parallel to field.widgets: a widget without an on-state keeps an empty place, so that the
  // index found here also fits the options.
  std::vector<std::optional<std::string>> states;
  states.reserve(field.widgets.size());
  for (const auto& widget : field.widgets) states.push_back(on_state(document, widget.object));
  std::vector<std::string> out;
  out.reserve(field.values.size());
  for (const std::string& value : field.values) {
    std::string exported = value;
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (states[i] && *states[i] == value) {
        // /Opt counts only with exactly one entry per widget. With on-states 0, 1, 2 and options
        // red, green, blue, the value 1 matches at i = 1 and leaves as green; with two options it
        // would leave as 1.
        if (options.size() == field.widgets.size()) exported = options[i];
        // The first widget with this state decides, also when several share it.
        break;
      }
    }
    out.push_back(std::move(exported));
  }
  return out;
}

std::expected<std::vector<quarn_forms::Field>, DataError> read_fields(const quarn_cos::document::Document& document) {
  auto listed = quarn_forms::read::enumerate(document);
  if (!listed) {
    // An error of the object layer keeps its own kind; others pass on only their message.
    if (const auto& cos = listed.error().cos_error()) return std::unexpected(DataError::cos(*cos));
    return std::unexpected(DataError::unreadable(listed.error().message()));
  }
  std::vector<quarn_forms::Field> out;
  for (auto& field : listed->fields) {
    if (field.kind == quarn_forms::FieldKind::PushButton || field.kind == quarn_forms::FieldKind::Signature) continue;
    out.push_back(std::move(field));
  }
  return out;
}

std::vector<quarn_forms::Field> data_fields(const quarn_cos::document::Document& document) {
  auto fields = read_fields(document);
  return fields ? std::move(*fields) : std::vector<quarn_forms::Field>{};
}

std::vector<ValuePair> field_pairs(const quarn_cos::document::Document& document) {
  // Reads the whole form again at each call; a caller that already holds the fields should use the
  // other overload.
  return field_pairs(document, data_fields(document));
}

std::vector<ValuePair> field_pairs(const quarn_cos::document::Document& document,
                                   const std::vector<quarn_forms::Field>& fields) {
  std::vector<ValuePair> out;
  for (const auto& field : fields) {
    const bool toggle = field.kind == quarn_forms::FieldKind::CheckBox || field.kind == quarn_forms::FieldKind::Radio;
    // export_values returns an empty list for an unset toggle, so Off has to be put in here. An
    // unset field of another kind keeps its empty list.
    if (toggle && field.values.empty()) {
      out.emplace_back(field.name, std::vector<std::string>{"Off"});
    } else {
      out.emplace_back(field.name, export_values(document, field));
    }
  }
  return out;
}

}  // namespace quarn_xfdf
