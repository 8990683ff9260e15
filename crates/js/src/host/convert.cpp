// The conversions of script values that every native function uses, and the
// access to the run's host state.
#include <js/Array.h>

#include "engine/engine.hpp"
#include "quarn_js/clip.hpp"
#include "quarn_js/host.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_js::host {
namespace {

// The {0} is filled with the one argument that error() passes, and scripts see the result as a
// TypeError.
const JSErrorFormatString kTypeError{"QuarnTypeError", "{0}", 1, JSEXN_TYPEERR};

// Answers the same format whatever number is asked for, which is why error() can pass 0.
const JSErrorFormatString* type_error_format(void*, const unsigned) {
  return &kTypeError;
}

// Enough UTF-16 code units for any text that the 4096-character clip keeps
// (and for the ellipsis test past it).
constexpr std::size_t kLineUnits = 8194;

// Null and undefined give empty text here, not the words "null" and "undefined" that JavaScript
// would produce. For other values the conversion may run script code and may throw.
Js<std::string> to_text(JS::HandleValue value, JSContext* cx, std::size_t max_units) {
  if (value.isNullOrUndefined()) return std::string();
  JS::RootedString str(cx, JS::ToString(cx, value));
  if (!str) return std::unexpected(Thrown{});
  std::optional<std::u16string> units = engine::units(cx, str, max_units);
  if (!units) return std::unexpected(Thrown{});
  return engine::utf8(*units, true);
}

}  // namespace

// The pointer is borrowed from the context; callers must not delete it. Without an attached cell a
// TypeError is left pending.
Js<HostCell*> host(JSContext* cx) {
  if (HostCell* cell = engine::attached<HostCell>(cx)) return cell;
  return std::unexpected(error(cx, "the script host is not set up"));
}

Thrown error(JSContext* cx, std::string_view message) {
  const std::string text(message);
  // The message is copied to a string first because the engine wants a terminated one. After this
  // call the exception is pending, and the native must return failure.
  JS_ReportErrorNumberUTF8(cx, type_error_format, nullptr, 0, text.c_str());
  return Thrown{};
}

// Names must match exactly, and the first match wins among duplicates. The name is converted
// before the cell is read, since the conversion can run script code that uses the host itself.
Js<std::size_t> field_index(JSContext* cx, JS::HandleValue name) {
  Js<std::string> wanted = text(name, cx);
  if (!wanted) return std::unexpected(wanted.error());
  Js<HostCell*> cell = host(cx);
  if (!cell) return std::unexpected(cell.error());
  {
    HostCell::Read state = (*cell)->read();
    const model::Fields& fields = *state->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == *wanted) return i;
    }
  }
  return std::unexpected(error(cx, "no field named " + *wanted));
}

Js<model::FieldState> read(JSContext* cx, JS::HandleValue name) {
  Js<std::size_t> index = field_index(cx, name);
  if (!index) return std::unexpected(index.error());
  // field_index has just succeeded, so the cell is there and needs no second test, and no script
  // runs in between that could make the index stale.
  HostCell::Read state = (*host(cx))->read();
  return (*state->fields)[*index];
}

Js<std::string> text(JS::HandleValue value, JSContext* cx) {
  return to_text(value, cx, SIZE_MAX);
}

Js<std::string> text_line(JS::HandleValue value, JSContext* cx) {
  // The cap is 2 * 4096 + 2 units: a character may take two UTF-16 units, so 8192 cover the
  // longest kept text. It keeps a huge string from being converted whole.
  Js<std::string> full = to_text(value, cx, kLineUnits);
  if (!full) return full;
  return xfa::model::clip(*full);
}

// Null gives an empty list, a single value such as "a" a list of one, and an array one text per
// element.
Js<std::vector<std::string>> strings(JS::HandleValue value, JSContext* cx) {
  std::vector<std::string> out;
  if (value.isNullOrUndefined()) return out;
  bool is_array = false;
  if (!JS::IsArrayObject(cx, value, &is_array)) return std::unexpected(Thrown{});
  if (!is_array) {
    Js<std::string> one = text(value, cx);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
    return out;
  }
  JS::RootedObject array(cx, &value.toObject());
  uint32_t length = 0;
  if (!JS::GetArrayLength(cx, array, &length)) return std::unexpected(Thrown{});
  // Checked before the reserve, because a script can give an array a huge length without filling
  // it.
  if (length > kMaxArrayLength) return std::unexpected(error(cx, "array length exceeds 1048576"));
  out.reserve(length);
  JS::RootedValue element(cx);
  for (uint32_t i = 0; i < length; ++i) {
    // Reading or converting an element can run script code that shortens the array. The length was
    // fixed beforehand, so elements gone by then normally read as undefined and become empty
    // texts.
    if (!JS_GetElement(cx, array, i, &element)) return std::unexpected(Thrown{});
    Js<std::string> item = text(element, cx);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

// No stored colour gives ["T"]. Otherwise the first entry stays text and the rest become numbers:
// "RGB", "1", "0.5" gives ["RGB", 1, 0.5]. An entry that does not parse counts as 0.
Js<void> colour(const std::optional<std::vector<std::string>>& stored, JSContext* cx,
                JS::MutableHandleValue out) {
  JS::RootedValueVector items(cx);
  if (!stored) {
    JS::RootedString t(cx, engine::new_string(cx, "T"));
    if (!t || !items.append(JS::StringValue(t))) return std::unexpected(Thrown{});
  } else {
    for (std::size_t i = 0; i < stored->size(); ++i) {
      if (i == 0) {
        JS::RootedString space(cx, engine::new_string(cx, (*stored)[0]));
        if (!space || !items.append(JS::StringValue(space))) return std::unexpected(Thrown{});
      } else {
        const double number = quarn_platform::numbers::parse_double((*stored)[i]).value_or(0.0);
        if (!items.append(JS::NumberValue(number))) return std::unexpected(Thrown{});
      }
    }
  }
  JSObject* array = JS::NewArrayObject(cx, items);
  if (array == nullptr) return std::unexpected(Thrown{});
  out.setObject(*array);
  return {};
}

}  // namespace quarn_js::host
