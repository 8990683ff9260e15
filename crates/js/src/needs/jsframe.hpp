#pragma once
// Functions of neighbouring modules that this frame calls before they are
// built; the stand-ins in jsframe_stub.cpp go when the real ones arrive.

#include <string>
#include <string_view>

struct JSContext;
class JSObject;
namespace JS {
template <typename T>
class Handle;
}

namespace quarn_js::xfa::model {
// At most 4096 characters; a longer text becomes its first 4096 and "…".
std::string clip(std::string_view text);
}  // namespace quarn_js::xfa::model

namespace quarn_js::format {
// The calling thread's English-date-names flag.
extern thread_local bool PRINTD_ENGLISH;
}  // namespace quarn_js::format

namespace quarn_js::document {
// The field object for a full name (made on demand, never checked here).
JSObject* field_object(JSContext* cx, std::string_view name);
}  // namespace quarn_js::document

namespace quarn_js::globals {
// The object model's pieces, installed by the run frame in this order.
bool install_document(JSContext* cx, JS::Handle<JSObject*> global);
bool install_app(JSContext* cx, JS::Handle<JSObject*> global);
bool install_util(JSContext* cx, JS::Handle<JSObject*> global);
bool install_console(JSContext* cx, JS::Handle<JSObject*> global);
bool install_color(JSContext* cx, JS::Handle<JSObject*> global);
}  // namespace quarn_js::globals
