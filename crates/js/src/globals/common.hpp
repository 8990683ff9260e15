#pragma once
// Small pieces the script objects share.

#include <string_view>

#include "engine/engine.hpp"

namespace quarn_js::globals {

// The native of members that do nothing in this host (timers cleared,
// panels shown, mail sent): returns undefined and reads no argument.
bool noop(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::globals
