#pragma once
// The do-nothing native the document object provides; the application and
// console objects reuse it for their members that schedule or show nothing.

struct JSContext;
namespace JS {
class CallArgs;
}

namespace quarn_js::document {
// Returns undefined and reads no argument.
bool noop(JSContext* cx, const JS::CallArgs& args);
}  // namespace quarn_js::document
