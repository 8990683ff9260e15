#include "globals/common.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_js::globals {

JSString* new_text(JSContext* cx, std::string_view text) {
  if (quarn_platform::utf8::valid(text)) return engine::new_string(cx, text);
  return engine::new_string(cx, quarn_platform::utf8::lossy(text));
}

bool noop(JSContext*, const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}

}  // namespace quarn_js::globals
