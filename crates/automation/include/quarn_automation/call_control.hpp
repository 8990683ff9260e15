#pragma once
// The stop flag of the tool call running on this thread. The MCP server sets
// it when the client cancels the call or the call runs past its time limit;
// the long walks of a tool (page after page, the page interpreter itself)
// read it and give up early. A thread with no call installed has no flag and
// is never stopped.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace quarn_automation::call_control {

using Flag = std::shared_ptr<std::atomic<bool>>;

// The files a call created, in the order it made them: a call stopped
// before it answered takes them back, so that its error leaves nothing
// half made behind.
class Outputs {
 public:
  void add(std::filesystem::path file);
  std::vector<std::filesystem::path> take();

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
};

// Notes a file the call on this thread has just created; outside a call
// with an Outputs record nothing is noted.
void created(const std::filesystem::path& file);

// The flag of the call on this thread, or null outside a stoppable call.
// Threads a tool starts for its own work take it along explicitly.
Flag current();

// Whether the call on this thread was told to stop.
bool stopped();
bool stopped(const Flag& flag);

// Installs a flag (and the record of the files the call creates) for the
// calling thread while it lives; those in place before come back afterwards.
class Scope {
 public:
  explicit Scope(Flag flag, std::shared_ptr<Outputs> outputs = nullptr);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Flag previous_;
  std::shared_ptr<Outputs> previous_outputs_;
};

}  // namespace quarn_automation::call_control
