#pragma once
// Starting other programs without a shell. The arguments reach the program
// exactly as given, one element each, so text that came from a document or
// a user (an address, a file name) can never be read as shell syntax.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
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

// ---- Running a program to its end, with pipes ----

struct ToolRun {
  std::vector<std::string> argv;
  // Written to the tool's standard input, which is then closed; without it
  // the tool reads /dev/null.
  std::optional<std::vector<std::uint8_t>> input;
  // Collect standard output (at most `max_output` bytes). Not for a
  // program that leaves a child behind holding the pipe open (a clipboard
  // tool serving its copy): the read would wait for that child.
  bool capture = false;
  std::size_t max_output = 0;
  // Ended (SIGTERM) when this program exits while it still runs: a file
  // dialog left on screen would answer nobody.
  bool end_with_program = false;
};

struct ToolOutput {
  int status = 0;  // exit status, or 128 plus the signal that ended it
  std::vector<std::uint8_t> out;
  bool truncated = false;  // more than max_output bytes were written
};

// Runs one program to its end. The error is the sentence of a program that
// could not be started (a missing one included) or not talked to.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual std::expected<ToolOutput, std::string> run(const ToolRun& run) = 0;
};

// Starts the real programs without a shell: input is written in full
// before output is read (no caller here needs both at once).
std::shared_ptr<Runner> system_runner();

}  // namespace quarn_platform::process
