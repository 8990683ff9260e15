#pragma once
// Small pieces the script objects share.

#include <string_view>

#include "engine/engine.hpp"

namespace quarn_js::globals {

// A script string for a text that comes from outside the script (a field
// value, a file name, an information entry). The engine refuses ill-formed
// UTF-8 with an exception, which would turn one stray byte of a document
// into a failed run; such bytes read as U+FFFD instead. Null with an
// exception pending when the engine is out of memory.
JSString* new_text(JSContext* cx, std::string_view text);

// The native of members that do nothing in this host (timers cleared,
// panels shown, mail sent): returns undefined and reads no argument.
bool noop(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::globals
