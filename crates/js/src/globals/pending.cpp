// The application, console, colour, util and document objects are not part
// of this build yet: the run frame installs nothing for them, so a script
// that reaches for them fails with the engine's own ReferenceError, and a
// field object carries only its name.
#include "engine/engine.hpp"
#include "globals/globals.hpp"

namespace quarn_js::document {
JSObject* field_object(JSContext* cx, std::string_view name) {
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  if (!obj) return nullptr;
  JS::RootedString str(cx, engine::new_string(cx, name));
  if (!str || !JS_DefineProperty(cx, obj, "name", str, JSPROP_ENUMERATE)) return nullptr;
  return obj;
}
}  // namespace quarn_js::document

namespace quarn_js::globals {
bool install_document(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_app(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_util(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_console(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_color(JSContext*, JS::Handle<JSObject*>) { return true; }
}  // namespace quarn_js::globals
