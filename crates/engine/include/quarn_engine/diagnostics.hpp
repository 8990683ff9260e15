#pragma once
// The opt-in diagnostics channel: detailed messages about opening files, page
// hits, OCR runs and table export reach the program's log only while the user
// has diagnostics turned on. Any thread may set the switch or log.

#include <atomic>
#include <string>

namespace quarn_engine::diagnostics {

// The process-wide switch, off at start. Nothing is ordered by it, so every
// access is relaxed.
extern std::atomic<bool> ENABLED;

void set_enabled(bool on);
bool enabled();

// With the switch on, one Info record with the target "quarn_diagnostics" and
// the message unchanged, when the log filter admits it. With the switch off
// this costs one read of the switch.
void log(std::string message);

}  // namespace quarn_engine::diagnostics
