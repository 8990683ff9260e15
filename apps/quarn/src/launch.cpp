#include "quarn_app/launch.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn_app {
namespace {

constexpr std::string_view kUsage =
    "Usage: quarn [options] [files\u2026]\n"
    "\n"
    "Opens the files in the QUARN desktop app.\n"
    "\n"
    "Options:\n"
    "  --two-paged                 open command-line PDFs in noncontinuous two-page view\n"
    "  --new-window                open a window of its own instead of passing the files to a running QUARN\n"
    "  --create-images [images\u2026]   put the images in one PDF and ask for the page DPI\n"
    "  --control <file>            enable the UI control channel (quarn-cli ui --control <file> \u2026)\n"
    "  --page N, --zoom 150, --layout continuous, --theme dark, \u2026\n"
    "                              view settings applied once the files are open\n"
    "  -h, --help                  print this and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "To inspect, convert or edit PDFs from a script, use quarn-cli (quarn-cli --help).";

// 0, or the errno of the failed write.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Prints a line on standard output; a failed write is reported, not
// passed off as success.
int print(std::string_view text) {
  if (int err = write_all(STDOUT_FILENO, std::string(text) + "\n")) {
    (void)write_all(STDERR_FILENO, fmt::format("quarn: stdout: {} (os error {})\n", std::strerror(err), err));
    return 1;
  }
  return 0;
}

}  // namespace

std::string_view usage_text() {
  return kUsage;
}

std::string version_line() {
  return "quarn " QUARN_VERSION;
}

Launch read_arguments(const std::vector<std::string>& args) {
  bool help = false, version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--two-paged" || arg == "--new-window" || arg == "--create-images" ||
               arg.starts_with("--two-paged=")) {
      // Flags of the window, and a flag given a value it ignores.
    } else if (arg.starts_with("--")) {
      // --control and the view settings take the next argument, whatever
      // it looks like.
      ++i;
    }
  }
  if (version) return Launch::Version;
  if (help) return Launch::Help;
  return Launch::Window;
}

int run(const std::vector<std::string>& args) {
  switch (read_arguments(args)) {
    case Launch::Version:
      return print(version_line());
    case Launch::Help:
      return print(usage_text());
    case Launch::Window:
      break;
  }
  (void)write_all(STDERR_FILENO, "quarn: the desktop window is not available in this build\n");
  return 1;
}

}  // namespace quarn_app
