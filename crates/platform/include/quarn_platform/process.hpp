#pragma once
// Starting other programs without a shell. The arguments reach the program
// exactly as given, one element each, so text that came from a document or
// a user (an address, a file name) can never be read as shell syntax.

#include <expected>
#include <string>
#include <vector>

namespace quarn_platform::process {

struct SpawnOptions {
  // Standard input, output and error go to /dev/null; otherwise they are
  // shared with this process.
  bool quiet = true;
};

// A started child. Exactly one of wait() or detach() must be called;
// dropping a Child that did neither detaches it, so no zombie is left.
class Child {
 public:
  explicit Child(int pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }
  // Waits for the child and answers its exit status, or 128 plus the
  // signal that ended it.
  std::expected<int, std::string> wait();
  // Lets the child run on; a background thread collects its exit status.
  void detach();

 private:
  int pid_ = 0;
};

// Starts argv[0] (looked up on PATH when it holds no "/") with argv as its
// argument list and this process's environment. Fails with
// "couldn't start {program}: {reason}" when it cannot be started, including
// when the program is not found.
std::expected<Child, std::string> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// spawn() and detach(): for programs that outlive the request, such as the
// system's opener of web addresses.
std::expected<void, std::string> start_detached(const std::vector<std::string>& argv,
                                                const SpawnOptions& options = {});

}  // namespace quarn_platform::process
