/*
 * Keeps a stop flag and a list of created files per thread, installed for the lifetime of a Scope
 * and put back when it ends.
 */
#include "quarn_automation/call_control.hpp"

#include <utility>

namespace quarn_automation::call_control {

namespace {
// Another thread does not see these; it needs a Scope of its own, given the flag from current().
thread_local Flag installed;
thread_local std::shared_ptr<Outputs> installed_outputs;
}

void Outputs::add(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(file));
}

std::vector<std::filesystem::path> Outputs::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(files_, {});
}

void created(const std::filesystem::path& file) {
  if (installed_outputs) installed_outputs->add(file);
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

Scope::Scope(Flag flag, std::shared_ptr<Outputs> outputs)
    : previous_(std::exchange(installed, std::move(flag))),
      previous_outputs_(std::exchange(installed_outputs, std::move(outputs))) {}

// Scopes on one thread must end in reverse order, or an outer value is restored too early.
Scope::~Scope() {
  installed = std::move(previous_);
  installed_outputs = std::move(previous_outputs_);
}

}  // namespace quarn_automation::call_control
