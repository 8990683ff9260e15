// The document object is not part of this build yet: nothing is installed
// for it, and a field object carries only its name.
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
}  // namespace quarn_js::globals
