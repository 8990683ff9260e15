#pragma once
// The desktop program's process logger behind the logging facade: a target
// filter read from the environment, every accepted record as one line on
// standard error and in a log file of the settings folder, the lines of the
// first moments held in memory until that file exists, a size cap on the
// file, two older generations, and a hook that routes an uncaught exception
// into the same log.
//
// Installing it hands the facade a coarse filter (the highest level any
// directive allows), so records that no directive can pass are refused
// before their message is formatted; the logger applies the exact filter.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/log.hpp"

namespace quarn_platform::log::app {

// The variable that holds the filter, and the filter used when it is unset,
// blank or not UTF-8.
inline constexpr const char* kFilterVariable = "QUARN_LOG";
inline constexpr std::string_view kDefaultFilter = "warn,quarn*=info";

// A level filter: 0 is off, otherwise the least severe level that passes.
using LevelFilter = int;

struct Directive {
  std::string pattern;  // may end in '*'
  LevelFilter level;
};

class Filter {
 public:
  // Pieces separated by ','; "pattern=level" appends a directive (ignored
  // when the pattern is empty or the level unknown), a bare level sets the
  // default (last wins), any other piece enables its target at trace. The
  // default is error when no piece sets it.
  static Filter parse(std::string_view text);

  // The longest matching pattern (counted with its '*') decides, the later
  // of equally long ones; "name" matches the target and its "name::"
  // children, "prefix*" every target that begins with the prefix.
  bool enabled(Level level, std::string_view target) const;
  LevelFilter default_level() const { return default_level_; }
  const std::vector<Directive>& directives() const { return directives_; }
  // The highest of the default and every directive level.
  LevelFilter max_level() const;

 private:
  LevelFilter default_level_ = static_cast<int>(Level::Error);
  std::vector<Directive> directives_;
};

// The filter text for the variable's value (null when unset).
std::string filter_text(const char* value);

// "{time} {LEVEL} [{thread}] {target}: {message}\n" with UTC time to the
// millisecond (truncated), the level padded to five, and one trailing line
// feed of the message removed. A clock before 1970 shows the epoch.
std::string format_line(const Record& record, std::chrono::system_clock::time_point now);

// The file side of the logger. Not thread-safe: the logger locks it.
class Sink {
 public:
  static constexpr std::uint64_t kCap = 16 * 1024 * 1024;
  static constexpr std::size_t kEarlyLimit = 512;

  explicit Sink(std::uint64_t cap = kCap) : cap_(cap) {}
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // A line of a record: to the file when one is open, else held (the first
  // 512) or counted.
  void take(std::string line);
  // Writes one line to the file under the cap; nothing once full or
  // without a file. A failed write ends file logging for the run.
  void append(std::string_view line);
  // Puts the opened file (a descriptor this sink then owns) in place and
  // writes the held lines to it, followed by a note of any dropped ones.
  void attach(int fd);

  bool has_file() const { return fd_ >= 0; }
  bool full() const { return full_; }
  std::size_t held() const { return early_.size(); }
  std::uint64_t dropped() const { return dropped_; }

 private:
  int fd_ = -1;
  std::vector<std::string> early_;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cap_;
  bool full_ = false;
};

class AppLogger {
 public:
  struct Options {
    bool echo_stderr = true;
    std::uint64_t cap = Sink::kCap;
  };

  explicit AppLogger(Filter filter) : AppLogger(std::move(filter), Options{}) {}
  AppLogger(Filter filter, Options options)
      : filter_(std::move(filter)), echo_(options.echo_stderr), sink_(options.cap) {}

  const Filter& filter() const { return filter_; }
  bool enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }
  // Writes the record when enabled: standard error first (errors ignored),
  // then the file or the held lines.
  void log(const Record& record);
  void flush() {}

  // Makes "logs" in the settings folder, rotates quarn.1.log to quarn.2.log
  // and quarn.log to quarn.1.log, creates an empty quarn.log and attaches
  // it. Gives the file's path, or the error text of the step that failed.
  std::expected<std::filesystem::path, std::string> open_file(const std::filesystem::path& settings_dir);

  // For tests: what the sink holds.
  std::size_t held() const;
  std::uint64_t dropped() const;

 private:
  Filter filter_;
  bool echo_;
  mutable std::mutex mutex_;
  Sink sink_;
};

// Builds the logger from the filter text and makes it the process logger.
// True when it did; false when the process already had one (the new one is
// dropped, and open_log_file then does nothing).
bool install(std::string_view filter_text);
// The process logger, when install made one.
AppLogger* installed();

// Opens the log file of the installed logger in `settings_dir` and logs
// "QUARN {version}, log file {path}" (info, target "quarn"), or "no log
// file: {folder}: {error}" (warn) when it could not. Does nothing without
// an installed logger or settings folder.
void open_log_file(const std::optional<std::filesystem::path>& settings_dir, std::string_view version);

// "internal error: {what}", followed by a line feed and the stack trace when
// one was captured.
std::string panic_message(std::string_view what, std::string_view trace);
// Routes an uncaught exception (std::terminate) into the log at error level
// under "quarn", or onto standard error as "quarn: {message}" when that
// record would not pass, then aborts. A stack trace is captured when
// QUARN_BACKTRACE is "1" or "full".
void install_panic_hook();

}  // namespace quarn_platform::log::app
