// The XFA object model as this build installs it: the current node's object
// and the console. The form objects behind `xfa`, `app`, `util` and `event`
// arrive with the XFA forms model; until then a script sees only these.
#include "globals/xfa_globals.hpp"

#include <stdexcept>

#include "engine/engine.hpp"

namespace quarn_js::xfa::host {

XHostCell::Access::Access(XHostCell& cell) : cell_(&cell) {
  if (cell_->held_) throw std::logic_error("the XFA script host is in use");
  cell_->held_ = true;
}

XHostCell::Access::~Access() {
  if (cell_ != nullptr) cell_->held_ = false;
}

quarn_js::host::Js<XHostCell::Access> host(JSContext* cx) {
  if (XHostCell* cell = engine::attached<XHostCell>(cx)) return cell->access();
  return std::unexpected(quarn_js::host::error(cx, "the XFA script host is not set up"));
}

}  // namespace quarn_js::xfa::host

namespace quarn_js::xfa::globals {

bool console_println(JSContext* cx, const JS::CallArgs& args) {
  // Converted before the host is taken: a toString of the script's own may
  // run script code, which must not find the host held.
  auto line = quarn_js::host::text_line(args.get(0), cx);
  if (!line) return false;
  auto held = host::host(cx);
  if (!held) return false;
  (*held)->print_line(*line);
  args.rval().setUndefined();
  return true;
}

bool install(JSContext* cx, const model::XfaEvent&, const model::HostInfo&, std::size_t) {
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  if (!global) return false;
  JS::RootedObject self(cx, JS_NewPlainObject(cx));
  if (!self) return false;
  if (!JS_DefineProperty(cx, global, "__xfa_this", self, JSPROP_READONLY | JSPROP_PERMANENT)) return false;
  JS::RootedObject console(cx, JS_NewPlainObject(cx));
  if (!console) return false;
  if (!JS_DefineFunction(cx, console, "println", engine::native<console_println>, 1, JSPROP_ENUMERATE))
    return false;
  return JS_DefineProperty(cx, global, "console", console, JSPROP_ENUMERATE);
}

}  // namespace quarn_js::xfa::globals
