#pragma once
// The stop flag of the tool call running on this thread. The MCP server sets
// it when the client cancels the call or the call runs past its time limit;
// the long walks of a tool (page after page, the page interpreter itself)
// read it and give up early. A thread with no call installed has no flag and
// is never stopped.
#include <atomic>
#include <memory>

namespace quarn_automation::call_control {

using Flag = std::shared_ptr<std::atomic<bool>>;

// The flag of the call on this thread, or null outside a stoppable call.
// Threads a tool starts for its own work take it along explicitly.
Flag current();

// Whether the call on this thread was told to stop.
bool stopped();
bool stopped(const Flag& flag);

// Installs a flag for the calling thread while it lives; the flag in place
// before comes back afterwards.
class Scope {
 public:
  explicit Scope(Flag flag);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Flag previous_;
};

}  // namespace quarn_automation::call_control
