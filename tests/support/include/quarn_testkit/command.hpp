#pragma once
// What a shell command prints, for checking a written file with a public
// reader (qpdf, pdftotext, mutool).

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace quarn_testkit {

struct CommandRun {
  std::string out;  // standard output
  int status = -1;  // the exit code; -1 when the command could not start or was killed
};

inline CommandRun command_run(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// Standard output only; empty when the command could not start.
inline std::string command_output(const std::string& command) { return command_run(command).out; }

}  // namespace quarn_testkit
