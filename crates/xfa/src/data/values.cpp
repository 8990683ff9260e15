/*
 * Translates between form fields and the text stored for them in the XFA datasets, in both
 * directions. A field is tied to its data node by a SOM expression, which is turned into a data
 * path through the template when there is one and directly otherwise. Reading gives checked
 * states, radio choices and text; writing gives a list of wants that the caller merges into the
 * datasets. Check boxes, radio buttons and dates need extra entries from the widget dictionary,
 * because the stored text can differ from what the widget shows or uses as its state.
 */
#include "quarn_xfa/data/values.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_platform/ascii.hpp"

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/dates.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/xfa.hpp"
#include "text.hpp"

namespace quarn_xfa::data::values {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Returns a copy of the dictionary, so the result stays usable after the resolved handle is gone.
// A stream counts through its own dictionary; other objects give nullopt.
std::optional<Dict> dict_at(const Document& document, const Object& object) {
  auto held = document.resolve(object);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<Dict> widget_dict(const Document& document, ObjRef widget) {
  return dict_at(document, Object(widget));
}

DataPath path_of(const model::Template* form, std::string_view som) {
  return form ? path::data_path(*form, som) : path::som_to_path(som);
}

// The first key of the normal appearance dictionary that is not Off.
std::optional<std::string> on_state(const Document& document, const Dict& widget) {
  const Object* ap = widget.get("AP");
  if (!ap) return std::nullopt;
  auto ap_dict = dict_at(document, *ap);
  if (!ap_dict) return std::nullopt;
  const Object* n = ap_dict->get("N");
  if (!n) return std::nullopt;
  auto n_dict = dict_at(document, *n);
  if (!n_dict) return std::nullopt;
  for (const auto& [key, value] : *n_dict) {
    // The other state in /N is the name the widget uses when switched on; which key comes first
    // follows the dictionary's iteration order.
    if (key != "Off") return key;
  }
  return std::nullopt;
}

// A radio button's kids, each with its data value (TQOn) and its on-state
// name; a widget without /Kids stands for itself.
struct RadioKid {
  std::optional<std::string> on;
  std::optional<std::string> state;
};

std::vector<RadioKid> radio_kids(const Document& document, ObjRef field) {
  std::vector<RadioKid> out;
  auto widget = widget_dict(document, field);
  if (!widget) return out;
  std::vector<Dict> kids;
  bool has_kids = false;
  if (const Object* k = widget->get("Kids")) {
    auto held = document.resolve(*k);
    if (const auto* array = held->as_array()) {
      has_kids = true;
      for (const Object& kid : *array) {
        if (auto d = dict_at(document, kid)) kids.push_back(std::move(*d));
      }
    }
  }
  // The test is on the array, not on its contents: an empty /Kids gives no entries at all, while a
  // missing or non-array one makes the widget its own single kid.
  if (!has_kids) kids.push_back(*widget);
  for (const Dict& kid : kids)
    out.push_back({text_of(document, kid, quarn_cos::private_keys::kXfaOn), on_state(document, kid)});
  return out;
}

// The first kid whose on-state name or data value is `value`.
std::optional<RadioKid> kid_for(const Document& document, ObjRef field, std::string_view value) {
  for (RadioKid& kid : radio_kids(document, field)) {
    // Both spellings are accepted because callers come from either side, with a data value or with
    // a state name. The first kid matching in either way wins, so if kid 1 has data value "2" and
    // kid 2 has state "2", a lookup of "2" gives kid 1.
    if ((kid.state && *kid.state == value) || (kid.on && *kid.on == value)) return std::move(kid);
  }
  return std::nullopt;
}

// Converts a form value to the stored one. With a kid of state "1" and data value "M", both "1"
// and "M" give "M"; Off, empty or unset gives an empty string, and an unmatched value passes
// unchanged.
std::string radio_value(const Document& document, const FieldDatum& field) {
  if (!field.value || field.value->empty() || *field.value == "Off") return {};
  const std::string& value = *field.value;
  auto kid = kid_for(document, field.widget, value);
  return kid && kid->on ? *kid->on : value;
}

}  // namespace

// The opposite of radio_value: for the same kid, "M" gives "1". A choice without a matching kid,
// or whose kid has no on-state, is returned as it came.
std::string radio_state(const Document& document, ObjRef field, std::string_view choice) {
  auto kid = kid_for(document, field, choice);
  return kid && kid->state ? *kid->state : std::string(choice);
}

// A missing key and a value that is not a string, such as a name, both give nullopt; callers that
// need the difference must look at the dictionary themselves.
std::optional<std::string> text_of(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  if (const auto* s = held->as_string()) return s->to_text();
  return std::nullopt;
}

// TQSom is preferred; the field's own name serves as the SOM expression when the widget has none.
std::string som_of(const Document& document, const FieldDatum& field) {
  if (auto widget = widget_dict(document, field.widget)) {
    if (auto som = text_of(document, *widget, "TQSom")) return *som;
  }
  return field.name;
}

// Gives the stored texts for checked and unchecked, in that order. No usable strings means "1" and
// "", and a single string leaves the unchecked text empty.
std::pair<std::string, std::string> items_of(const Document& document, ObjRef widget) {
  std::vector<std::string> texts;
  if (auto dict = widget_dict(document, widget)) {
    if (const Object* items = dict->get(quarn_cos::private_keys::kXfaItems)) {
      auto held = document.resolve(*items);
      if (const auto* array = held->as_array()) {
        for (const Object& item : *array) {
          auto element = document.resolve(item);
          // Elements that are not strings are skipped without holding their place, so a string
          // after one moves up a position.
          if (const auto* s = element->as_string()) texts.push_back(s->to_text());
        }
      }
    }
  }
  if (texts.empty()) return {"1", ""};
  return {texts[0], texts.size() >= 2 ? texts[1] : std::string()};
}

// Follows the widget's format action, /AA then /F then /JS, and takes the first double-quoted text
// after the call: AFDate_FormatEx("dd.mm.yyyy") gives dd.mm.yyyy. A break anywhere in that chain,
// including a script held in a stream, means the field is not treated as a date.
std::optional<std::string> date_pattern_of(const Document& document, ObjRef widget) {
  auto dict = widget_dict(document, widget);
  if (!dict) return std::nullopt;
  const Object* aa = dict->get("AA");
  if (!aa) return std::nullopt;
  auto actions = dict_at(document, *aa);
  if (!actions) return std::nullopt;
  const Object* f = actions->get("F");
  if (!f) return std::nullopt;
  auto format = dict_at(document, *f);
  if (!format) return std::nullopt;
  const Object* js = format->get("JS");
  if (!js) return std::nullopt;
  auto held = document.resolve(*js);
  const auto* s = held->as_string();
  if (!s) return std::nullopt;
  const std::string script = s->to_text();
  const std::size_t call = script.find("AFDate_FormatEx(");
  if (call == std::string::npos) return std::nullopt;
  const std::size_t open = script.find('"', call);
  if (open == std::string::npos) return std::nullopt;
  const std::size_t close = script.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return script.substr(open + 1, close - open - 1);
}

// Equality comes first, so an on value of "no" still matches "no" before the list of negative
// words is tried. Other text counts as on only when the on value is blank: with "1" as on value
// "2" is off, with a blank one "x" is on and "No" is off.
bool is_on(std::string_view value, std::string_view on_value) {
  const std::string_view trimmed = text::trim(value);
  if (trimmed == on_value) return true;
  if (trimmed.empty()) return false;
  const std::string lower = quarn_platform::ascii::lower(trimmed);
  if (lower == "0" || lower == "no" || lower == "off" || lower == "false") return false;
  return text::trim(on_value).empty();
}

std::vector<std::pair<std::string, FieldData>> read_values(const Document& document,
                                                           const std::vector<FieldDatum>& fields) {
  return read_values_with(document, nullptr, fields);
}

// Fields without a data node are left out of the result, which lets a caller tell "not stored"
// from "stored empty". Unreadable packets or datasets give an empty list, not an error.
std::vector<std::pair<std::string, FieldData>> read_values_with(const Document& document,
                                                                const model::Template* form,
                                                                const std::vector<FieldDatum>& fields) {
  std::vector<std::pair<std::string, FieldData>> out;
  auto packets = packets::read_packets(document);
  if (!packets || !*packets) return out;
  auto tree = path::parse_datasets((*packets)->text);
  if (!tree) return out;
  std::shared_ptr<const model::Template> read;
  if (!form) {
    if (auto t = script::template_of(document)) {
      // `read` owns the loaded template for the rest of the function; `form` only points into it.
      read = *t;
      form = read.get();
    }
  }
  for (const FieldDatum& field : fields) {
    if (field.kind == FieldDatum::Kind::None) continue;
    const std::string som = som_of(document, field);
    auto value = tree->value_at(path_of(form, som));
    if (!value) continue;
    switch (field.kind) {
      case FieldDatum::Kind::CheckBox:
        out.emplace_back(field.name,
                         field_data::Checked{is_on(*value, items_of(document, field.widget).first)});
        break;
      case FieldDatum::Kind::Radio: {
        const std::string_view choice = text::trim(*value);
        // The stored data value is returned as it is, not the widget's state name; radio_state
        // does that conversion. Blank text means no choice.
        out.emplace_back(field.name, field_data::Choice{choice.empty() ? std::nullopt
                                                                       : std::optional<std::string>(choice)});
        break;
      }
      default: {
        auto display = date_pattern_of(document, field.widget);
        if (!display) {
          out.emplace_back(field.name, field_data::Text{*value});
          break;
        }
        std::string source = *value;
        if (form) {
          if (const model::Field* f = path::template_field(*form, som)) {
            if (auto letters = dates::data_date_letters(*f)) {
              // Data may be stored in the field's own date pattern, so it is brought to ISO form
              // before the display pattern is applied. If it does not parse, the raw text goes on
              // to iso_to_pattern.
              if (auto iso = dates::pattern_to_iso(*value, *letters)) source = *iso;
            }
          }
        }
        out.emplace_back(field.name, field_data::Text{dates::iso_to_pattern(source, *display)});
        break;
      }
    }
  }
  return out;
}

// Builds the wants for a write, skipping fields without a data path or kind. A null `form` is
// accepted and not loaded here: paths then come straight from the SOM expression and dates stay in
// ISO form.
std::vector<Want> wanted(const Document& document, const std::vector<FieldDatum>& fields,
                         const model::Template* form) {
  std::vector<Want> out;
  for (const FieldDatum& field : fields) {
    const std::string som = som_of(document, field);
    DataPath path = path_of(form, som);
    if (path.empty() || field.kind == FieldDatum::Kind::None) continue;
    std::string value;
    switch (field.kind) {
      case FieldDatum::Kind::CheckBox: {
        auto [on, off] = items_of(document, field.widget);
        value = field.checked ? on : off;
        break;
      }
      case FieldDatum::Kind::Radio:
        value = radio_value(document, field);
        break;
      default: {
        value = field.value.value_or("");
        auto display = date_pattern_of(document, field.widget);
        // Each break in this case leaves the best value reached so far: the text as entered, then
        // the ISO date, then the date in the data's own pattern.
        if (!display) break;
        auto iso = dates::pattern_to_iso(value, *display);
        if (!iso) break;
        value = *iso;
        if (!form) break;
        const model::Field* f = path::template_field(*form, som);
        if (!f) break;
        auto letters = dates::data_date_letters(*f);
        if (!letters) break;
        std::string formatted = dates::iso_to_pattern(*iso, *letters);
        // The data pattern is used only if it reads back to the same date. One that drops the day,
        // for example, would lose information, so the ISO form is kept instead.
        if (dates::pattern_to_iso(formatted, *letters) == iso) value = std::move(formatted);
        break;
      }
    }
    out.push_back(Want{som, std::move(path), std::move(value), false});
  }
  return out;
}

}  // namespace quarn_xfa::data::values
