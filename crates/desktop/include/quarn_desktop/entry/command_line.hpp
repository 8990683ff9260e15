#pragma once
// The desktop program's command line: what it asks to open and how.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::entry {

// The parsed command line the start-up sequence receives.
struct Launch {
  // Paths to open in command-line order. File names are bytes on Linux, so
  // a name that is not UTF-8 is kept as given rather than mangled into one
  // that names no file.
  std::vector<std::string> files;
  // View-setting pairs in command-line order: name without its dashes, value.
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<std::string> control_file;
  // Set by the start-up sequence when it begins; read by the entry point
  // after the window shell fails.
  std::shared_ptr<std::atomic<bool>> app_created = std::make_shared<std::atomic<bool>>(false);
  bool two_paged = false;
  bool create_images = false;
};

// The command line read by its grammar: the launch, and the flags that only
// steer the entry point itself.
struct Arguments {
  Launch launch;
  bool help = false;
  bool version = false;
  bool new_window = false;
};

// Reads every argument left to right. "--two-paged=…" is ignored with a
// warning under "quarn::startup"; any other "--name" takes the next argument
// as its value whatever it looks like; "file://" arguments are converted.
Arguments read_arguments(const std::vector<std::string>& args);

// A "file://" argument as a path: "localhost" dropped, a drive letter's
// leading "/" dropped, percent escapes decoded. The argument stays as given
// when it names a host, has no path, or decodes to bytes that are not UTF-8
// or contain NUL (no file name can hold one).
std::string file_url_to_path(const std::string& arg);

// Joins runs of entries that a shell split at spaces, when the joined text
// (up to 32 entries, the longest first) names an existing regular file and
// the first entry alone does not.
std::vector<std::string> repair_split_paths(const std::vector<std::string>& files);

// Each entry made absolute against the current folder, without resolving
// links; the empty entry stays as written.
std::vector<std::string> make_absolute(const std::vector<std::string>& files);

// Files were named and nothing else was asked: only such a launch is offered
// to a running instance.
bool plain_file_launch(const Arguments& arguments);

// The view-setting names the application accepts.
bool known_option(std::string_view name);

}  // namespace quarn_desktop::entry
