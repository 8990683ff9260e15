// Stand-in for the document object's do-nothing native until that object
// is built; it needs the engine's headers, hence its place here.
#include "engine/engine.hpp"
#include "needs/jsapp.hpp"

namespace quarn_js::document {
bool noop(JSContext*, const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}
}  // namespace quarn_js::document
