// The util object is not part of this build yet (its formatting lives in
// quarn_js::format): nothing is installed for it.
#include "engine/engine.hpp"
#include "globals/globals.hpp"

namespace quarn_js::globals {
bool install_util(JSContext*, JS::Handle<JSObject*>) { return true; }
}  // namespace quarn_js::globals
