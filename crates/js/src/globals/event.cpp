// The event object and the display constants, made once per run.
#include "globals/common.hpp"
#include "globals/globals.hpp"
#include "run/frame.hpp"

namespace quarn_js::globals {
namespace {

constexpr unsigned kData = JSPROP_ENUMERATE;  // writable, enumerable, configurable

// The string is rooted because defining a property can allocate and so start a collection. If the
// string could not be made, the definition is skipped and the result is false.
bool define_text(JSContext* cx, JS::HandleObject obj, const char* name, std::string_view text) {
  JS::RootedString str(cx, engine::new_string(cx, text));
  return str && JS_DefineProperty(cx, obj, name, str, kData);
}

bool define_value(JSContext* cx, JS::HandleObject obj, const char* name, JS::HandleValue value) {
  return JS_DefineProperty(cx, obj, name, value, kData);
}

}  // namespace

// One rooted value is refilled between the definitions. A step that fails returns null at once, so
// the caller does not receive a half-filled object.
JSObject* event_object(JSContext* cx, const model::Event& event) {
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  if (!obj) return nullptr;
  JS::RootedValue v(cx);
  if (!define_text(cx, obj, "name", event.name) || !define_text(cx, obj, "type", event.type) ||
      !define_text(cx, obj, "value", event.value) || !define_text(cx, obj, "change", event.change) ||
      !define_text(cx, obj, "changeEx", event.change)) {
    return nullptr;
  }
  v.setBoolean(event.will_commit);
  if (!define_value(cx, obj, "willCommit", v)) return nullptr;
  v.setBoolean(true);
  if (!define_value(cx, obj, "rc", v)) return nullptr;
  if (event.target) {
    // The raw pointer goes into the rooted value before anything else allocates; kept across the
    // next definition, it could go stale in a collection.
    JSObject* target = document::field_object(cx, *event.target);
    if (target == nullptr) return nullptr;
    v.setObject(*target);
  } else {
    v.setNull();
  }
  if (!define_value(cx, obj, "target", v)) return nullptr;
  // An event without a target gets a null target and an empty targetName, so both properties exist
  // either way.
  if (!define_text(cx, obj, "targetName", event.target.value_or(std::string()))) return nullptr;
  v.setInt32(0);
  if (!define_value(cx, obj, "selStart", v) || !define_value(cx, obj, "selEnd", v) ||
      !define_value(cx, obj, "commitKey", v)) {
    return nullptr;
  }
  v.setBoolean(false);
  if (!define_value(cx, obj, "modifier", v) || !define_value(cx, obj, "shift", v)) return nullptr;
  return obj;
}

bool install_display(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject display(cx, JS_NewPlainObject(cx));
  if (!display) return false;
  // A name's position is its number: visible 0, hidden 1, noPrint 2, noView 3. get_hidden tests
  // for 1 and set_display clamps to 3, so a new order or a fifth name affects them too.
  static constexpr const char* kNames[] = {"visible", "hidden", "noPrint", "noView"};
  for (int i = 0; i < 4; ++i) {
    if (!JS_DefineProperty(cx, display, kNames[i], i, JSPROP_READONLY | JSPROP_PERMANENT)) return false;
  }
  // Read-only and hidden from enumeration, but a script may delete it.
  return JS_DefineProperty(cx, global, "display", display, JSPROP_READONLY);
}

}  // namespace quarn_js::globals
