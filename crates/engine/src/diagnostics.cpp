/*
 * Holds one process-wide switch, off at start, and passes messages to the platform log only while
 * it is set.
 */
#include "quarn_engine/diagnostics.hpp"

#include "quarn_platform/log.hpp"

namespace quarn_engine::diagnostics {

std::atomic<bool> ENABLED{false};

void set_enabled(bool on) {
  // Relaxed order suffices, as the flag publishes no other data.
  ENABLED.store(on, std::memory_order_relaxed);
}

bool enabled() {
  return ENABLED.load(std::memory_order_relaxed);
}

void log(std::string message) {
  if (!enabled()) return;
  // write() applies the level filter itself.
  quarn_platform::log::write(quarn_platform::log::Level::Info, "quarn_diagnostics", message);
}

}  // namespace quarn_engine::diagnostics
