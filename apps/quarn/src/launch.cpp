#include "quarn_app/launch.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/instance/election.hpp"
#include "quarn_desktop/platform/portable.hpp"
#include "quarn_desktop/shell/start.hpp"
#include "quarn_engine/build_info.hpp"
#include "quarn_platform/app_log.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"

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

// The image library behind the interface's icons reads the locale
// variables through glib and ends the process on one that is not UTF-8.
// The program's own readers already count such a value as unset, so it is
// removed for everyone before any thread or library starts; the names are
// returned for the log.
std::vector<std::string> drop_unreadable_locale_variables() {
  std::vector<std::string> dropped;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, eq);
    if (name != "LANG" && name != "LANGUAGE" && !name.starts_with("LC_")) continue;
    if (!quarn_platform::utf8::valid(text.substr(eq + 1))) dropped.emplace_back(name);
  }
  for (const std::string& name : dropped) ::unsetenv(name.c_str());
  return dropped;
}

}  // namespace

std::string_view usage_text() {
  return kUsage;
}

std::string version_line() {
  return "quarn " + quarn_engine::build_info::version();
}

Launch read_arguments(const std::vector<std::string>& args) {
  auto a = quarn_desktop::entry::read_arguments(args);
  if (a.version) return Launch::Version;
  if (a.help) return Launch::Help;
  return Launch::Window;
}

int run(const std::vector<std::string>& args) {
  namespace entry = quarn_desktop::entry;
  namespace applog = quarn_platform::log::app;
  namespace instance = quarn_desktop::instance;
  namespace shell = quarn_desktop::shell;
  const std::vector<std::string> unreadable = drop_unreadable_locale_variables();
  applog::install(applog::filter_text(std::getenv(applog::kFilterVariable)));
  applog::install_panic_hook();
  for (const std::string& name : unreadable)
    quarn_platform::log::warn("quarn", "{} is not UTF-8 text; it counts as unset", name);

  entry::Arguments arguments = entry::read_arguments(args);
  if (arguments.version) return print(version_line());
  if (arguments.help) return print(usage_text());
  // A view setting the program does not know is no reason to keep the
  // files shut: like any refused pair it costs a warning in the log once
  // the application is up.

  entry::Launch& launch = arguments.launch;
  launch.files = entry::repair_split_paths(launch.files);
  if (!quarn_desktop::platform::portable::current().data_dir) entry::move_older_folders();
  launch.files = entry::make_absolute(launch.files);

  // A plain file launch goes to the instance already running; otherwise the
  // first launch becomes the listener for later ones. The server lives
  // until this function returns, so its listener thread outlives the window.
  std::optional<instance::Server> server;
  {
    instance::ElectionOptions election;
    if (auto folder = entry::local_product_dir()) election.folder = *folder;
    election.socket_name =
        instance::current_socket_name(quarn_desktop::platform::portable::current().data_dir.has_value());
    instance::Outcome outcome = instance::elect(election, launch.files, entry::plain_file_launch(arguments));
    if (std::holds_alternative<instance::HandedOver>(outcome)) return 0;
    if (auto* listening = std::get_if<instance::Listening>(&outcome)) server.emplace(std::move(listening->server));
  }
  // The log file belongs to the window's process: a launch that handed its
  // files over must not rotate the running window's log away. Lines logged
  // until now are held and written when it opens.
  applog::open_log_file(entry::settings_dir(), quarn_engine::build_info::version());

  shell::StartRequest request;
  request.inbox = server ? server->inbox() : nullptr;
  request.arguments = std::move(arguments);
  auto status = shell::open_and_run(std::move(request));
  if (!status) {
    (void)write_all(STDERR_FILENO, fmt::format("Error: {}\n", status.error()));
    return 1;
  }
  return *status;
}

}  // namespace quarn_app
