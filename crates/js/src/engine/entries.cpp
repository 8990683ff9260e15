// The engine library's one exported way in: the loader in quarn_js looks it
// up by name when the first script runs.
#include "load/engine_library.hpp"

extern "C" __attribute__((visibility("default"))) const quarn_js::engine_library::Entries* quarn_js_engine_entries() {
  static const quarn_js::engine_library::Entries entries{
      .run_here = &quarn_js::run::run_here,
      .xfa_worker_loop = &quarn_js::xfa_session::native::worker_loop,
      .xfa_abandon = &quarn_js::xfa_session::native::abandon,
  };
  return &entries;
}
