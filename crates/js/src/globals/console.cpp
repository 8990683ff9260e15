// The "console" object: lines for the application's console, under the
// run's line cap and text budget.
#include "globals/app.hpp"
#include "globals/globals.hpp"
#include "globals/common.hpp"

namespace quarn_js::globals {

bool println(JSContext* cx, const JS::CallArgs& args) {
  host::Js<std::string> line = host::text_line(args.get(0), cx);
  if (!line) return false;
  host::Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  (*cell)->write()->console_line(std::move(*line));
  args.rval().setUndefined();
  return true;
}

bool console_clear(JSContext* cx, const JS::CallArgs& args) {
  host::Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  // The cleared lines' bytes stay spent: clearing must not let a script
  // push more than the run's budget through the console.
  (*cell)->write()->console.clear();
  args.rval().setUndefined();
  return true;
}

bool install_console(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject console(cx, JS_NewPlainObject(cx));
  if (!console) return false;
  if (!JS_DefineFunction(cx, console, "println", engine::native<println>, 1, 0) ||
      !JS_DefineFunction(cx, console, "show", engine::native<globals::noop>, 0, 0) ||
      !JS_DefineFunction(cx, console, "hide", engine::native<globals::noop>, 0, 0) ||
      !JS_DefineFunction(cx, console, "clear", engine::native<console_clear>, 0, 0)) {
    return false;
  }
  return JS_DefineProperty(cx, global, "console", console, JSPROP_READONLY);
}

}  // namespace quarn_js::globals
