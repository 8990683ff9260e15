/*
 * Supplies the shared native for script members that have no effect.
 */
#include "globals/common.hpp"

namespace quarn_js::globals {

bool noop(JSContext*, const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}

}  // namespace quarn_js::globals
