#pragma once
// The script engine is a library of its own (libquarn_js_engine.so, with
// SpiderMonkey behind it), loaded when the first script runs: mapping and
// binding SpiderMonkey costs every process several milliseconds at start,
// and most commands never run a script. These are the engine library's
// entry points; the callers' side of a run stays in this library.

#include <expected>
#include <string>

#include "quarn_js/model.hpp"
#include "run/frame.hpp"
#include "run/xfa_session_worker.hpp"

namespace quarn_js::engine_library {

struct Entries {
  model::Outcome (*run_here)(const run::Inputs& inputs, const run::Installer& extra);
  void (*xfa_worker_loop)(xfa_session::native::WorkerEnds ends);
  void (*xfa_abandon)(xfa_session::native::Control& control);
};

// The name of the function the engine library answers its entries with.
inline constexpr const char* kEntriesSymbol = "quarn_js_engine_entries";

// Loads the engine library once per process (safe from any thread) and
// answers its entries; the loader's reason when it could not be loaded,
// which every later call answers too.
std::expected<const Entries*, std::string> entries();

}  // namespace quarn_js::engine_library
