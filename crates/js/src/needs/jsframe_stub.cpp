// Stand-ins for functions of neighbouring modules not built yet.
#include "engine/engine.hpp"
#include "needs/jsframe.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::xfa::model {
std::string clip(std::string_view text) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size()) {
    // The count is tested before decoding, so a text of exactly 4096 characters comes back whole
    // and only a 4097th brings the cut, which falls on a character boundary.
    if (count == 4096) return std::string(text.substr(0, pos)) + "\u2026";
    pos += quarn_platform::utf8::decode(text, pos).len;
    ++count;
  }
  return std::string(text);
}
}  // namespace quarn_js::xfa::model

namespace quarn_js::format {
// Each thread has its own copy, starting false, so a value set on one thread has to be carried to
// another by hand.
thread_local bool PRINTD_ENGLISH = false;
}  // namespace quarn_js::format

namespace quarn_js::document {
JSObject* field_object(JSContext* cx, std::string_view name) {
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  if (!obj) return nullptr;
  // Making the string may trigger a collection, so the new object is held in a root until it is
  // returned unrooted.
  JS::RootedString str(cx, engine::new_string(cx, name));
  if (!str || !JS_DefineProperty(cx, obj, "name", str, JSPROP_ENUMERATE)) return nullptr;
  return obj;
}
}  // namespace quarn_js::document

namespace quarn_js::globals {
bool install_document(JSContext*, JS::Handle<JSObject*>) {
  return true;
}
bool install_app(JSContext*, JS::Handle<JSObject*>) {
  return true;
}
bool install_util(JSContext*, JS::Handle<JSObject*>) {
  return true;
}
bool install_console(JSContext*, JS::Handle<JSObject*>) {
  return true;
}
bool install_color(JSContext*, JS::Handle<JSObject*>) {
  return true;
}
}  // namespace quarn_js::globals
