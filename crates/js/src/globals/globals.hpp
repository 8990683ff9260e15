#pragma once
// The pieces of the script object model the run frame installs on a fresh
// global, in this order, and the field objects the event hands out.

#include <string_view>

struct JSContext;
class JSObject;
namespace JS {
template <typename T>
class Handle;
}

namespace quarn_js::document {
// The field object for a full name (made on demand, never checked here).
JSObject* field_object(JSContext* cx, std::string_view name);
}  // namespace quarn_js::document

namespace quarn_js::globals {
bool install_document(JSContext* cx, JS::Handle<JSObject*> global);
bool install_app(JSContext* cx, JS::Handle<JSObject*> global);
bool install_util(JSContext* cx, JS::Handle<JSObject*> global);
bool install_console(JSContext* cx, JS::Handle<JSObject*> global);
bool install_color(JSContext* cx, JS::Handle<JSObject*> global);
}  // namespace quarn_js::globals
