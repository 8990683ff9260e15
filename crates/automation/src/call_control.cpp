#include "quarn_automation/call_control.hpp"

#include <utility>

namespace quarn_automation::call_control {

namespace {
thread_local Flag installed;
}

Flag current() {
  return installed;
}

bool stopped(const Flag& flag) {
  return flag && flag->load(std::memory_order_relaxed);
}

bool stopped() {
  return stopped(installed);
}

Scope::Scope(Flag flag) : previous_(std::exchange(installed, std::move(flag))) {}

Scope::~Scope() {
  installed = std::move(previous_);
}

}  // namespace quarn_automation::call_control
