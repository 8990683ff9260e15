/*
 * Starts a child with posix_spawn, waits for it to end, and reads back what it printed. Io adjusts
 * the child's standard streams, run wires them up, and slurp loads the temporary files into the
 * returned Run. Output goes to files and not through pipes, so a child can print a lot without
 * blocking on its parent. There is no time limit: a child that hangs blocks the caller.
 */
#pragma once
// Runs a program with arguments and collects its exit status and output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace cli_test {

struct Run {
  // Stays -1 when the program could not be started. A child killed by a signal gives 128 plus its
  // number, so signal 11 gives 139.
  int status = -1;
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Where the program's standard input comes from and where its output goes
// beyond the usual files.
struct Io {
  std::optional<std::string> stdin_path;  // otherwise inherited
  bool stdout_reader_gone = false;        // standard output is a pipe nobody reads
};

inline Run run(const std::string& program, const std::vector<std::string>& args, const Io& io = {}) {
  // The process id keeps parallel test programs apart, the counter the calls within one.
  static int counter = 0;
  auto dir = std::filesystem::temp_directory_path();
  auto tag = std::to_string(::getpid()) + "-" + std::to_string(++counter);
  auto out = dir / ("quarn-cli-test-out-" + tag);
  auto err = dir / ("quarn-cli-test-err-" + tag);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int gone[2] = {-1, -1};
  if (io.stdout_reader_gone && ::pipe(gone) == 0) {
    ::close(gone[0]);
    // The read end is already closed, so the child's writes meet a broken pipe. The out file is
    // not created in this case, and slurp gives an empty string for it.
    posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
    posix_spawn_file_actions_addclose(&actions, gone[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (io.stdin_path) posix_spawn_file_actions_addopen(&actions, 0, io.stdin_path->c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change until the child is started.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Run r;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The write end had to stay open until the spawn for the child to inherit it.
  if (gone[1] >= 0) ::close(gone[1]);
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace cli_test
