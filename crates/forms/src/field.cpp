/*
 * Converts field names between raw bytes and printable text, words form errors, and translates a
 * field's values between widget states, exported strings and displayed strings. name_bytes undoes
 * name_text, so a name can go out as text and come back unchanged. For check boxes and radio
 * buttons, the export functions and state_for share one rule: option i speaks for widget i only
 * when both lists have the same length; otherwise the widget's own state name is used. The Field
 * methods here only read the field.
 */
#include "quarn_forms/field.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <variant>

#include "quarn_forms/error.hpp"
#include "quarn_forms/field_value.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/quote.hpp"
#include "text.hpp"

namespace quarn_forms {

namespace {

bool valid_utf8(std::string_view bytes) { return quarn_platform::utf8::valid(bytes); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Valid UTF-8 stays readable and only '#' is escaped: "a#b" becomes "a#23b". Otherwise each byte
// outside 0x21..0x7E is escaped too, so the bytes 41 FF 20 become "A#FF#20". Either way every '#'
// in the result starts an escape, which makes it reversible.
std::string name_text(std::string_view bytes) {
  std::string out;
  if (valid_utf8(bytes)) {
    for (char c : bytes) {
      if (c == '#')
        out += "#23";
      else
        out += c;
    }
    return out;
  }
  for (char c : bytes) {
    // Plain char may be signed; without the cast, byte 0xFF would be compared and formatted as -1.
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x21 && b <= 0x7E && b != '#')
      out += c;
    else
      out += fmt::format("#{:02X}", b);
  }
  return out;
}

// A '#' without two hex digits after it is kept as it stands. Decoded bytes are not scanned again,
// so "#2323" gives "#23". The result need not be valid UTF-8.
std::string name_bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string quoted(std::string_view name) {
  return quarn_platform::quote::quoted(name, quarn_platform::quote::Escape::Invisible);
}

// Kinds that break out of the switch carry their whole message in text(); for NoField and ReadOnly
// it is the field name.
std::string FormError::message() const {
  switch (kind()) {
    case Kind::NoForm:
      return "the document has no form fields";
    case Kind::NoField:
      return "there is no field named " + quoted(text());
    case Kind::ReadOnly:
      return quoted(text()) + " is read-only";
    case Kind::Cos:
      return cos_error() ? cos_error()->message() : std::string();
    case Kind::Invalid:
    case Kind::Rejected:
      break;
  }
  return text();
}

}  // namespace quarn_forms

namespace quarn_forms {

std::string_view kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "Text";
    case FieldKind::CheckBox: return "CheckBox";
    case FieldKind::Radio: return "Radio";
    case FieldKind::PushButton: return "PushButton";
    case FieldKind::Combo: return "Combo";
    case FieldKind::List: return "List";
    case FieldKind::Signature: return "Signature";
  }
  return "Text";
}

namespace {

// Push buttons are left out, so their values are never mapped through the options.
bool is_button(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }

// Options stand for widgets only when they pair up one to one.
bool options_pair(const Field& f) { return !f.options.empty() && f.options.size() == f.widgets.size(); }

}  // namespace

// For combo and list fields the first option with a matching export supplies the text; a value
// with no option is shown as it is. With options (1, One) and (2, Two), values 1 and 2 give "One,
// Two".
std::string Field::display_value() const {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const std::string* shown = &values[i];
    if (kind == FieldKind::Combo || kind == FieldKind::List) {
      for (const auto& [exported, display] : options) {
        if (exported == values[i]) {
          shown = &display;
          break;
        }
      }
    }
    out += *shown;
  }
  return out;
}

// With states "0" and "1" paired with exports "Yes" and "No", the value "1" becomes "No". A value
// that is no widget's on state passes through unchanged.
std::vector<std::string> Field::export_values() const {
  if (!is_button(kind)) return values;
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& v : values) {
    std::string mapped = v;
    if (options_pair(*this)) {
      for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i].on_state == v) {
          mapped = options[i].first;
          break;
        }
      }
    }
    out.push_back(std::move(mapped));
  }
  return out;
}

bool Field::locked() const {
  for (const auto& w : widgets) {
    if (w.locked) return true;
  }
  return false;
}

// Gives nothing for an index out of range or a widget without an on state, even if an option is
// paired with it.
std::optional<std::string> Field::export_of(std::size_t index) const {
  if (index >= widgets.size() || !widgets[index].on_state) return std::nullopt;
  if (is_button(kind) && options_pair(*this)) return options[index].first;
  return widgets[index].on_state;
}

// The view points into this field's strings or, when no widget matches, into the caller's state,
// so it must not outlive either.
std::string_view Field::export_for_state(std::string_view state) const {
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    if (!widgets[i].on_state || *widgets[i].on_state != state) continue;
    if (is_button(kind) && options_pair(*this)) return options[i].first;
    return *widgets[i].on_state;
  }
  return state;
}

// All state names are tried before any export. With states "0" and "1" exporting "1" and "0", the
// text "1" selects state "1", not the widget that exports "1".
std::optional<std::string> Field::state_for(std::string_view text) const {
  for (const auto& w : widgets) {
    if (w.on_state && *w.on_state == text) return w.on_state;
  }
  if (is_button(kind) && options_pair(*this)) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      if (widgets[i].on_state && options[i].first == text) return widgets[i].on_state;
    }
  }
  return std::nullopt;
}

std::vector<quarn_cos::object::ObjRef> Field::widget_refs() const {
  std::vector<quarn_cos::object::ObjRef> out;
  out.reserve(widgets.size());
  for (const auto& w : widgets) out.push_back(w.object);
  return out;
}

std::string FieldValue::debug() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Text>) {
          return "Text(" + quoted(v.text) + ")";
        } else if constexpr (std::is_same_v<V, Check>) {
          return v.on ? "Check(true)" : "Check(false)";
        } else if constexpr (std::is_same_v<V, Radio>) {
          return v.option ? "Radio(Some(" + quoted(*v.option) + "))" : "Radio(None)";
        } else {
          std::string out = "Choice([";
          for (std::size_t i = 0; i < v.options.size(); ++i) {
            if (i) out += ", ";
            out += quoted(v.options[i]);
          }
          return out + "])";
        }
      },
      value);
}

}  // namespace quarn_forms
