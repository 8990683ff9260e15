// The field object: a handle holding a full name, with the accessors and
// methods through which scripts read and change that field.
#include <fmt/format.h>
#include <js/Array.h>
#include <jsfriendapi.h>

#include <cmath>

#include "globals/common.hpp"
#include "globals/field_access.hpp"
#include "globals/globals.hpp"

namespace quarn_js::document::field {
namespace {

// The setters, checkThisBox and setFocus end here, so a script sees undefined as their result.
bool done(const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}

// An index in an error message, without a sign on zero.
std::string index_text(double index) {
  // Adding 0.0 turns -0.0 into 0.0, so an index given as -0 prints as 0.
  return fmt::format("{:.0f}", index + 0.0);
}

bool get_default_value(JSContext* cx, const JS::CallArgs& args) {
  // The lambda only copies the text out under shared access; the engine string is made after
  // with_field has returned and the access has ended. A field without defaults gives an empty
  // text, and defaults after the first are ignored.
  auto text = with_field(cx, args, [](const model::FieldState& f) {
    return f.defaults.empty() ? std::string() : f.defaults[0];
  });
  if (!text) return false;
  JSString* str = engine::new_string(cx, *text);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

bool get_type(JSContext* cx, const JS::CallArgs& args) {
  auto kind = with_field(cx, args, [](const model::FieldState& f) { return f.kind; });
  if (!kind) return false;
  // The kind is a bare number in the field's state, so it is checked against the table before it
  // is used as an index. The name in the message needs a conversion of its own, and if that fails,
  // its failure ends the call instead.
  if (*kind >= std::size(model::kKindNames)) {
    JS::RootedValue name(cx, name_of(args));
    Js<std::string> text = host::text(name, cx);
    if (!text) return false;
    return (host::error(cx, fmt::format("{} has an unknown field type {}", *text, *kind)), false);
  }
  JSString* str = engine::new_string(cx, model::kKindNames[*kind]);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

// The lookup serves as a check: a name without a field fails here. Otherwise the string kept in
// the reserved slot is returned as it is, without making a new one.
bool get_name(JSContext* cx, const JS::CallArgs& args) {
  if (!find(cx, args)) return false;
  args.rval().set(name_of(args));
  return true;
}

bool get_readonly(JSContext* cx, const JS::CallArgs& args) {
  auto flag = with_field(cx, args, [](const model::FieldState& f) { return f.readonly; });
  if (!flag) return false;
  args.rval().setBoolean(*flag);
  return true;
}

bool get_required(JSContext* cx, const JS::CallArgs& args) {
  auto flag = with_field(cx, args, [](const model::FieldState& f) { return f.required; });
  if (!flag) return false;
  args.rval().setBoolean(*flag);
  return true;
}

// The member pointer lets both flag setters share one body. ToBoolean runs no script code and
// cannot fail, and a missing argument reads as undefined, so it writes false. No text is stored,
// hence the charge of 0 bytes.
bool set_flag(JSContext* cx, const JS::CallArgs& args, bool model::FieldState::*member) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  const bool flag = JS::ToBoolean(args.get(0));
  if (!change(cx, *index, 0, [&](model::FieldState& f) { f.*member = flag; })) return false;
  return done(args);
}

bool set_readonly(JSContext* cx, const JS::CallArgs& args) {
  return set_flag(cx, args, &model::FieldState::readonly);
}
bool set_required(JSContext* cx, const JS::CallArgs& args) {
  return set_flag(cx, args, &model::FieldState::required);
}

bool get_display(JSContext* cx, const JS::CallArgs& args) {
  auto display = with_field(cx, args, [](const model::FieldState& f) { return f.display; });
  if (!display) return false;
  args.rval().setNumber(*display);
  return true;
}

bool set_display(JSContext* cx, const JS::CallArgs& args) {
  // The lookup comes before the conversion, so an unknown field is reported before the argument's
  // valueOf gets to run.
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  // NaN is replaced first because clamp would let it through, and casting it to an integer is
  // undefined. So 2.9 becomes 2, -5 becomes 0, and both 7 and Infinity become 3.
  number = std::isnan(number) ? 0 : std::clamp(std::trunc(number), 0.0, 3.0);
  const auto display = static_cast<std::uint32_t>(number);
  if (!change(cx, *index, 0, [&](model::FieldState& f) { f.display = display; })) return false;
  return done(args);
}

bool get_hidden(JSContext* cx, const JS::CallArgs& args) {
  auto display = with_field(cx, args, [](const model::FieldState& f) { return f.display; });
  if (!display) return false;
  // There is no separate hidden flag: the property is a view of display, and a field at 2 or 3
  // reads as not hidden.
  args.rval().setBoolean(*display == 1);
  return true;
}

bool set_hidden(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  // The old display is replaced either way: writing false to a field at 3 leaves it at 0.
  const std::uint32_t display = JS::ToBoolean(args.get(0)) ? 1 : 0;
  if (!change(cx, *index, 0, [&](model::FieldState& f) { f.display = display; })) return false;
  return done(args);
}

bool get_num_items(JSContext* cx, const JS::CallArgs& args) {
  auto count = with_field(cx, args, [](const model::FieldState& f) { return f.items.size(); });
  if (!count) return false;
  args.rval().setNumber(static_cast<double>(*count));
  return true;
}

bool get_char_limit(JSContext* cx, const JS::CallArgs& args) {
  // A field without a limit reads as 0, the same as one whose stored limit is 0.
  auto limit = with_field(cx, args, [](const model::FieldState& f) { return f.char_limit.value_or(0); });
  if (!limit) return false;
  args.rval().setNumber(static_cast<double>(*limit));
  return true;
}

bool get_export_values(JSContext* cx, const JS::CallArgs& args) {
  // Copies the first half of each item pair while the state is held, so that the engine strings
  // can be made afterwards from the copy.
  auto values = with_field(cx, args, [](const model::FieldState& f) {
    std::vector<std::string> out;
    out.reserve(f.items.size());
    for (const auto& item : f.items) out.push_back(item.first);
    return out;
  });
  if (!values) return false;
  // The vector roots what it holds, so strings already appended survive a collection started by
  // making the next one.
  JS::RootedValueVector items(cx);
  for (const std::string& value : *values) {
    JSString* str = engine::new_string(cx, value);
    if (str == nullptr || !items.append(JS::StringValue(str))) return false;
  }
  JSObject* array = JS::NewArrayObject(cx, items);
  if (array == nullptr) return false;
  args.rval().setObject(*array);
  return true;
}

// A negative index picks the last item, NaN the first, and a fraction is cut: with three items, -1
// gives index 2 and 1.7 gives index 1. The second argument chooses the half of the pair: the first
// when it is absent or truthy, else the second.
bool get_item_at(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  const bool export_value = args.length() < 2 || JS::ToBoolean(args[1]);
  // The index is settled against the item count inside the lambda, under the same access as the
  // read, because ToNumber may have run script code since the lookup above.
  auto item = with_field(cx, args, [&](const model::FieldState& f) -> std::optional<std::string> {
    double at = 0;
    if (number < 0) {
      at = f.items.empty() ? 0 : static_cast<double>(f.items.size() - 1);
    } else if (!std::isnan(number)) {
      at = std::trunc(number);
    }
    // The settled index is written back for the error message: -1 on an empty list is reported as
    // item 0.
    number = at;
    // Compared as doubles before the cast, since Infinity or a huge number has no size_t value.
    if (at >= static_cast<double>(f.items.size())) return std::nullopt;
    const auto& pair = f.items[static_cast<std::size_t>(at)];
    return export_value ? pair.first : pair.second;
  });
  if (!item) return false;
  // The outer result was empty if the lookup failed, and that error is already raised. An empty
  // inner one means the index is past the end, which is raised here.
  if (!*item) {
    JS::RootedValue name(cx, name_of(args));
    Js<std::string> text = host::text(name, cx);
    if (!text) return false;
    return (host::error(cx, fmt::format("{} has no item {}", *text, index_text(number))), false);
  }
  JSString* str = engine::new_string(cx, **item);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

bool is_box_checked(JSContext* cx, const JS::CallArgs& args) {
  // Called for its error alone, so an unknown field fails before the argument is converted.
  if (!find(cx, args)) return false;
  Js<double> at = widget_index(cx, args);
  if (!at) return false;
  auto checked = with_field(cx, args, [&](const model::FieldState& f) {
    // An index past the last item gives false here, while check_this_box raises an error for it.
    // The test compares texts, so two widgets with the same export value are checked together.
    return *at < static_cast<double>(f.items.size()) && !f.values.empty() &&
           f.values[0] == f.items[static_cast<std::size_t>(*at)].first;
  });
  if (!checked) return false;
  args.rval().setBoolean(*checked);
  return true;
}

// Checking replaces the whole value list with this widget's export value, which unchecks widgets
// with another one. Unchecking clears the list only if this widget's value is the current one:
// with "A" stored, unchecking the "B" widget leaves "A" in place.
bool check_this_box(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  Js<double> at = widget_index(cx, args);
  if (!at) return false;
  const bool check = args.length() < 2 || JS::ToBoolean(args[1]);
  // The export value is copied out in a read of its own, because both the error below and change()
  // have to run after the shared access has ended.
  auto export_value = with_field(cx, args, [&](const model::FieldState& f) -> std::optional<std::string> {
    if (*at >= static_cast<double>(f.items.size())) return std::nullopt;
    return f.items[static_cast<std::size_t>(*at)].first;
  });
  if (!export_value) return false;
  if (!*export_value) {
    JS::RootedValue name(cx, name_of(args));
    Js<std::string> text = host::text(name, cx);
    if (!text) return false;
    return (host::error(cx, fmt::format("{} has no widget {}", *text, index_text(*at))), false);
  }
  auto edit = [&](model::FieldState& f) {
    if (check) {
      f.values = {**export_value};
    } else if (!f.values.empty() && f.values[0] == **export_value) {
      f.values.clear();
    }
  };
  if (!change(cx, *index, 0, edit)) return false;
  return done(args);
}

bool set_focus(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = find(cx, args);
  if (!index) return false;
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  {
    // The name is read and the request filed under one exclusive access, which the inner block
    // ends before the result is set. The name is a copy, so moving it into the request leaves the
    // list intact.
    host::HostCell::Write state = (*cell)->write();
    std::string name = (*state->fields)[*index].name;
    state->request(model::request::FocusField{std::move(name)});
  }
  return done(args);
}

// A function that carries the field's name in its reserved slot.
JSObject* named_function(JSContext* cx, JSNative native, unsigned nargs, const char* name,
                         JS::HandleValue full_name) {
  // The variant with reserved slots is needed: a function from the plain JS_NewFunction has none
  // for the name to go into. Slot 0 is the one name_of reads.
  JSFunction* fun = js::NewFunctionWithReserved(cx, native, nargs, 0, name);
  if (fun == nullptr) return nullptr;
  JSObject* obj = JS_GetFunctionObject(fun);
  js::SetFunctionNativeReserved(obj, 0, full_name);
  return obj;
}

// One row per property: field_object makes a getter from each row, and a setter when `set` is not
// null.
struct Accessor {
  const char* name;
  JSNative get;
  JSNative set;  // null: assignments are ignored (TypeError in strict code)
};

// The rows are defined in this order, which is also the order in which a script enumerates them.
const Accessor kAccessors[] = {
    {"value", engine::native<get_value>, engine::native<set_value>},
    {"valueAsString", engine::native<get_value_as_string>, nullptr},
    {"defaultValue", engine::native<get_default_value>, nullptr},
    {"type", engine::native<get_type>, nullptr},
    {"name", engine::native<get_name>, nullptr},
    {"readonly", engine::native<get_readonly>, engine::native<set_readonly>},
    {"required", engine::native<get_required>, engine::native<set_required>},
    {"display", engine::native<get_display>, engine::native<set_display>},
    {"hidden", engine::native<get_hidden>, engine::native<set_hidden>},
    {"numItems", engine::native<get_num_items>, nullptr},
    {"charLimit", engine::native<get_char_limit>, nullptr},
    {"exportValues", engine::native<get_export_values>, nullptr},
    {"currentValueIndices", engine::native<get_current_value_indices>, nullptr},
    {"textColor", engine::native<get_text_color>, engine::native<set_text_color>},
    {"fillColor", engine::native<get_fill_color>, engine::native<set_fill_color>},
};

// `nargs` only becomes the function's length property; a call with fewer arguments still reaches
// the native, which supplies its own defaults.
struct Method {
  const char* name;
  JSNative call;
  unsigned nargs;
};

const Method kMethods[] = {
    {"getItemAt", engine::native<get_item_at>, 2},
    {"isBoxChecked", engine::native<is_box_checked>, 1},
    {"checkThisBox", engine::native<check_this_box>, 2},
    {"setFocus", engine::native<set_focus>, 0},
};

}  // namespace
}  // namespace quarn_js::document::field

namespace quarn_js::document {

// Each call makes a new set of functions that share one name string. The properties are not
// permanent, so a script may redefine or delete them on its object.
JSObject* field_object(JSContext* cx, std::string_view name) {
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  if (!obj) return nullptr;
  JSString* str = engine::new_string(cx, name);
  if (str == nullptr) return nullptr;
  // Rooted before the loops, because each function made there can start a collection while the
  // name is still needed.
  JS::RootedValue full_name(cx, JS::StringValue(str));
  JS::RootedObject getter(cx);
  JS::RootedObject setter(cx);
  for (const field::Accessor& accessor : field::kAccessors) {
    getter = field::named_function(cx, accessor.get, 0, accessor.name, full_name);
    if (!getter) return nullptr;
    // Cleared on each turn; otherwise valueAsString, which follows value and has no setter, would
    // be defined with value's setter.
    setter = nullptr;
    if (accessor.set != nullptr) {
      setter = field::named_function(cx, accessor.set, 1, accessor.name, full_name);
      if (!setter) return nullptr;
    }
    if (!JS_DefineProperty(cx, obj, accessor.name, getter, setter, JSPROP_ENUMERATE)) return nullptr;
  }
  JS::RootedObject method(cx);
  for (const field::Method& m : field::kMethods) {
    method = field::named_function(cx, m.call, m.nargs, m.name, full_name);
    if (!method || !JS_DefineProperty(cx, obj, m.name, method, JSPROP_ENUMERATE)) return nullptr;
  }
  return obj;
}

}  // namespace quarn_js::document
