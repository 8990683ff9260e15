// quarn: the desktop PDF workbench. The window arrives with the toolkit and
// application-shell work; this entry point reads the command line, sets up
// logging and the settings folder, and answers --version and --help.

#include <csignal>
#include <string>
#include <vector>

#include "quarn_app/launch.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_render/content_reader.hpp"

int main(int argc, char** argv) {
  // A closed output pipe is reported through the failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Interrupted or told to end, the program removes the half-written
  // staging files of its saves before it goes.
  quarn_platform::files::install_staging_cleanup();
  quarn_render::install_content_reader();
  std::vector<std::string> args(argv + 1, argv + argc);
  return quarn_app::run(args);
}
