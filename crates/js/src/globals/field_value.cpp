// A field's value as scripts read and write it, its selected items and its
// colours.
#include <js/Array.h>

#include <optional>

#include "globals/common.hpp"
#include "globals/field_access.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::document::field {
namespace {

bool is_box(std::uint8_t kind) {
  return kind == kCheckbox || kind == kRadio;
}

// Unicode's White_Space property.
bool is_white(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Trims whole code points from both ends. A malformed byte sequence stops the trimming on its
// side, and the second loop stops at `begin`, so a text of nothing but white space comes out
// empty.
std::string_view trim_white(std::string_view text) {
  using quarn_platform::utf8::decode;
  using quarn_platform::utf8::decode_before;
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const auto step = decode(text, begin);
    if (!step.valid || !is_white(step.cp)) break;
    begin += step.len;
  }
  while (end > begin) {
    const auto step = decode_before(text, end);
    if (!step.valid || !is_white(step.cp)) break;
    end -= step.len;
  }
  return text.substr(begin, end - begin);
}

// A value that reads as a number: a plain decimal after trimming, no plus
// sign, no leading zero except "0" itself and "0.", finite. Texts such as
// zip codes (007) and amounts with separators stay texts.
std::optional<double> as_number(std::string_view text) {
  // Trimming serves the number test alone: a text that fails it is returned by get_value with its
  // white space in place.
  const std::string_view t = trim_white(text);
  if (t.empty() || t[0] == '+') return std::nullopt;
  // "0" and "0.50" pass this test, while "007" and "00" stay texts.
  if (t[0] == '0' && t != "0" && !t.starts_with("0.")) return std::nullopt;
  return quarn_platform::numbers::parse_double(t);
}

bool set_string(JSContext* cx, std::string_view text, JS::MutableHandleValue out) {
  JSString* str = engine::new_string(cx, text);
  if (str == nullptr) return false;
  out.setString(str);
  return true;
}

bool set_string_array(JSContext* cx, const std::vector<std::string>& texts, JS::MutableHandleValue out) {
  // Making a string can start a collection, so the earlier ones are kept in a rooted vector until
  // the array takes them over.
  JS::RootedValueVector items(cx);
  for (const std::string& text : texts) {
    JSString* str = engine::new_string(cx, text);
    if (str == nullptr || !items.append(JS::StringValue(str))) return false;
  }
  JSObject* array = JS::NewArrayObject(cx, items);
  if (array == nullptr) return false;
  out.setObject(*array);
  return true;
}

// Kind and values are copied in one read, so they belong together, and get_value can then call the
// engine with no access held.
struct ValueView {
  std::uint8_t kind;
  std::vector<std::string> values;
};

// The argument is converted before change() takes exclusive access, because reading array elements
// can run script code. Null or undefined gives no texts and so empties the stored colour.
bool set_colour(JSContext* cx, const JS::CallArgs& args, bool text) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  std::uint64_t bytes = 0;
  Js<std::vector<std::string>> colour = written_texts(cx, args.get(0), bytes);
  if (!colour) return false;
  if (!change(cx, *index, bytes,
              [&](model::FieldState& f) { (text ? f.text_color : f.fill_color) = std::move(*colour); })) {
    return false;
  }
  args.rval().setUndefined();
  return true;
}

bool get_colour(JSContext* cx, const JS::CallArgs& args, bool text) {
  // The lambda returns a copy of the list, so host::colour works on it after the shared access has
  // ended.
  auto stored =
      with_field(cx, args, [&](const model::FieldState& f) { return text ? f.text_color : f.fill_color; });
  if (!stored) return false;
  return host::colour(*stored, cx, args.rval()).has_value();
}

}  // namespace

bool get_value(JSContext* cx, const JS::CallArgs& args) {
  auto view = with_field(cx, args, [](const model::FieldState& f) { return ValueView{f.kind, f.values}; });
  if (!view) return false;
  // Box values skip the number test: a checkbox holding "1" reads as the text "1", and one with no
  // value reads as "Off".
  if (is_box(view->kind)) return set_string(cx, view->values.empty() ? "Off" : view->values[0], args.rval());
  // A list box gives an array from two selected values on; with one or none it is read like a text
  // field, as a number or a text.
  if (view->kind == kListbox && view->values.size() >= 2)
    return set_string_array(cx, view->values, args.rval());
  const std::string first = view->values.empty() ? std::string() : view->values[0];
  if (std::optional<double> number = as_number(first)) {
    args.rval().setDouble(*number);
    return true;
  }
  return set_string(cx, first, args.rval());
}

// The bytes of all converted texts are charged, including those the edit drops: writing ["a", "b"]
// to a text field charges 2 bytes and keeps "a".
bool set_value(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  std::uint64_t bytes = 0;
  Js<std::vector<std::string>> texts = written_texts(cx, args.get(0), bytes);
  if (!texts) return false;
  // The kind is read inside the edit, from the state as it is after the conversion. The texts are
  // moved out, so the edit can run only once.
  auto edit = [&](model::FieldState& f) {
    if (f.kind == kListbox) {
      f.values = std::move(*texts);
      return;
    }
    f.values.clear();
    if (is_box(f.kind)) {
      // A box takes the first text other than "Off": ["Off", "Yes", "No"] stores "Yes", and "Off"
      // alone leaves the list empty, which get_value reads back as "Off".
      for (std::string& text : *texts) {
        if (text != "Off") {
          f.values.push_back(std::move(text));
          break;
        }
      }
    } else if (!texts->empty()) {
      f.values.push_back(std::move(texts->front()));
    }
  };
  if (!change(cx, *index, bytes, edit)) return false;
  args.rval().setUndefined();
  return true;
}

// Unlike get_value, this does no number conversion, so a stored "0.50" stays "0.50" where
// get_value gives 0.5. Several selected values are joined with commas and no space, as in "a,b".
bool get_value_as_string(JSContext* cx, const JS::CallArgs& args) {
  auto text = with_field(cx, args, [](const model::FieldState& f) {
    if (is_box(f.kind)) return f.values.empty() ? std::string("Off") : f.values[0];
    std::string joined;
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      if (i > 0) joined += ',';
      joined += f.values[i];
    }
    return joined;
  });
  if (!text) return false;
  return set_string(cx, *text, args.rval());
}

// The result follows the order of the items, not of the values: items a, b, c with values c, a
// give [0, 2]. Items that share an export value are all listed when it is selected.
bool get_current_value_indices(JSContext* cx, const JS::CallArgs& args) {
  auto indices = with_field(cx, args, [](const model::FieldState& f) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < f.items.size(); ++i) {
      for (const std::string& value : f.values) {
        if (f.items[i].first == value) {
          out.push_back(i);
          // Stops at the first match, so a value stored twice does not list its item twice.
          break;
        }
      }
    }
    return out;
  });
  if (!indices) return false;
  // A single match is returned as a bare number. No match gives an empty array, so a script has to
  // expect both forms.
  if (indices->size() == 1) {
    args.rval().setNumber(static_cast<double>(indices->front()));
    return true;
  }
  JS::RootedValueVector items(cx);
  for (std::size_t i : *indices) {
    if (!items.append(JS::NumberValue(static_cast<double>(i)))) return false;
  }
  JSObject* array = JS::NewArrayObject(cx, items);
  if (array == nullptr) return false;
  args.rval().setObject(*array);
  return true;
}

bool get_text_color(JSContext* cx, const JS::CallArgs& args) {
  return get_colour(cx, args, true);
}
bool set_text_color(JSContext* cx, const JS::CallArgs& args) {
  return set_colour(cx, args, true);
}
bool get_fill_color(JSContext* cx, const JS::CallArgs& args) {
  return get_colour(cx, args, false);
}
// The final flag picks the member in set_colour; the text budget is charged as it is for the text
// colour.
bool set_fill_color(JSContext* cx, const JS::CallArgs& args) {
  return set_colour(cx, args, false);
}

}  // namespace quarn_js::document::field
