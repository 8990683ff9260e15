// The application, console and colour objects are not part of this build
// yet: nothing is installed for them, so a script that reaches for them fails
// with the engine's own ReferenceError.
#include "engine/engine.hpp"
#include "globals/globals.hpp"

namespace quarn_js::globals {
bool install_app(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_console(JSContext*, JS::Handle<JSObject*>) { return true; }
bool install_color(JSContext*, JS::Handle<JSObject*>) { return true; }
}  // namespace quarn_js::globals
