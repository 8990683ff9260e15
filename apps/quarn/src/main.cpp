// quarn: the desktop PDF workbench. The window arrives with the toolkit and
// application-shell work; this entry point reads the command line, sets up
// logging and the settings folder, and answers --version and --help.

#include <csignal>
#include <string>
#include <vector>

#include "quarn_app/launch.hpp"

int main(int argc, char** argv) {
  // A closed output pipe is reported through the failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return quarn_app::run(args);
}
