/*
 * Turns log records into lines and sends them to standard error and, once it is open, to a
 * size-capped log file. A filter text is parsed into directives, and the logger that install
 * builds once checks records against them, formats those that pass and hands them to a sink
 * guarded by the logger's mutex. The sink holds a bounded number of lines until open_log_file has
 * rotated the old files and attached a descriptor, so install comes first and early records still
 * reach the file. The terminate handler reports through the same logger before aborting.
 */
#include "quarn_platform/app_log.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <system_error>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_platform::log::app {
namespace {

// Levels are plain integers where a larger one lets more through, and 0 lies below them all, which
// is how "off" works. Case is ignored; an unknown word gives none, which Filter::parse uses to
// tell a level from a target pattern.
std::optional<LevelFilter> parse_level(std::string_view text) {
  const std::string lower = ascii::lower(text);
  if (lower == "off") return 0;
  if (lower == "error") return static_cast<int>(Level::Error);
  if (lower == "warn") return static_cast<int>(Level::Warn);
  if (lower == "info") return static_cast<int>(Level::Info);
  if (lower == "debug") return static_cast<int>(Level::Debug);
  if (lower == "trace") return static_cast<int>(Level::Trace);
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// "quarn" matches "quarn" and "quarn::ui" but not "quarnx", because a plain pattern must end at a
// "::" boundary. A trailing star makes it a bare prefix test, so "*" alone matches every target.
bool matches(std::string_view pattern, std::string_view target) {
  if (pattern.ends_with('*')) return target.starts_with(pattern.substr(0, pattern.size() - 1));
  if (target == pattern) return true;
  return target.size() > pattern.size() + 1 && target.starts_with(pattern) &&
         target.substr(pattern.size(), 2) == "::";
}

// Writes all of `text`, retrying interrupted and short writes.
bool write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Compares before adding, since the unsigned sum would wrap to a small number and slip under the
// cap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// The process logger lives until the process ends: records may arrive from
// any thread up to exit, and from the terminate handler.
AppLogger*& process_logger() {
  static AppLogger* logger = nullptr;
  return logger;
}

// A function-local static is built on first use, so install does not depend on the order in which
// static objects are initialised.
std::once_flag& install_once() {
  static std::once_flag once;
  return once;
}

// A rename that treats a missing source as nothing to do. The caller names
// the logs folder, so the error is the system's text alone.
std::optional<std::string> rotate(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return staging::system_text(errno);
}

}  // namespace

// Reads a comma-separated list. "info,quarn::ui=debug" sets the default to info and adds one
// directive for quarn::ui. Empty pieces are skipped, and of several bare levels the last one
// counts.
Filter Filter::parse(std::string_view text) {
  Filter f;
  bool default_set = false;
  while (true) {
    auto comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      auto eq = piece.find('=');
      if (eq != std::string_view::npos) {
        std::string_view pattern = trim(piece.substr(0, eq));
        auto level = parse_level(trim(piece.substr(eq + 1)));
        // A pair with an empty pattern or an unknown level, such as "quarn=loud", is dropped and
        // the rest of the text still applies.
        if (!pattern.empty() && level) f.directives_.push_back({std::string(pattern), *level});
      } else if (auto level = parse_level(piece)) {
        f.default_level_ = *level;
        default_set = true;
      } else {
        // A bare word that is not a level names a target and lets everything from it through.
        f.directives_.push_back({std::string(piece), static_cast<int>(Level::Trace)});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // With directives alone, as in "quarn=debug", all other targets are held to errors.
  if (!default_set) f.default_level_ = static_cast<int>(Level::Error);
  return f;
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // ">=": of equally long patterns the later one wins.
    if (matches(d.pattern, target) && (!best || d.pattern.size() >= best->pattern.size())) best = &d;
  }
  // The longest matching directive replaces the default even when it is stricter:
  // "debug,quarn=off" silences quarn.
  LevelFilter max = best ? best->level : default_level_;
  return static_cast<int>(level) <= max;
}

// An upper bound over all targets: no record above this level can pass, whatever its target.
LevelFilter Filter::max_level() const {
  LevelFilter max = default_level_;
  for (const auto& d : directives_) max = std::max(max, d.level);
  return max;
}

// Null, ill-formed UTF-8 and blank text all fall back to the default filter. Text such as "," is
// not blank, so it is kept and parses to errors only.
std::string filter_text(const char* value) {
  if (value && utf8::valid(value) && !trim(value).empty()) return value;
  return std::string(kDefaultFilter);
}

std::string format_line(const Record& r, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 would give a negative remainder in the milliseconds field, so such
  // times read as the epoch.
  if (since < 0) since = 0;
  std::time_t secs = static_cast<std::time_t>(since / 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  std::string_view message = r.message;
  // The format adds its own line end; one newline already on the message would leave a blank line.
  if (message.ends_with('\n')) message.remove_suffix(1);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {:<5} [{}] {}: {}\n", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, since % 1000,
                     level_name(r.level), r.thread, r.target, message);
}

Sink::~Sink() {
  if (fd_ >= 0) ::close(fd_);
}

void Sink::take(std::string line) {
  if (fd_ >= 0) {
    append(line);
    return;
  }
  // Before the file opens, and after it failed, memory stays bounded; lines
  // held after a failure are never written.
  if (early_.size() < kEarlyLimit) {
    early_.push_back(std::move(line));
  } else {
    dropped_ = saturating_add(dropped_, 1);
  }
}

// Callers reach this through AppLogger, which holds its mutex around the sink's state.
void Sink::append(std::string_view line) {
  if (full_ || fd_ < 0) return;
  bool ok;
  if (saturating_add(written_, line.size()) > cap_) {
    // The line that would cross the cap is replaced by one notice, itself not counted. From then
    // on nothing is written, not even a shorter line that would still fit.
    full_ = true;
    ok = write_fd(fd_,
                  fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_));
  } else {
    written_ += line.size();
    ok = write_fd(fd_, line);
  }
  if (!ok) {
    ::close(fd_);
    // Forgetting the descriptor keeps the destructor from closing it a second time.
    fd_ = -1;
    full_ = true;
  }
}

void Sink::attach(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  // Held lines go through append, so they count towards the cap and come before any newer record.
  for (const auto& line : early_) append(line);
  early_.clear();
  early_.shrink_to_fit();
  if (dropped_ != 0) {
    append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
    dropped_ = 0;
  }
}

void AppLogger::log(const Record& record) {
  if (!enabled(record.level, record.target)) return;
  std::string line = format_line(record, std::chrono::system_clock::now());
  // Echoed outside the lock, so lines from different threads may appear here in another order than
  // in the file.
  if (echo_) (void)write_fd(STDERR_FILENO, line);
  std::lock_guard lock(mutex_);
  sink_.take(std::move(line));
}

std::expected<std::filesystem::path, std::string> AppLogger::open_file(
    const std::filesystem::path& settings_dir) {
  const auto logs = settings_dir / "logs";
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  if (ec) return std::unexpected(staging::system_text(ec.value()));
  const auto current = logs / "quarn.log";
  // The older file moves first; the other way round, the current log would overwrite quarn.1.log
  // before it had become quarn.2.log.
  if (auto e = rotate(logs / "quarn.1.log", logs / "quarn.2.log")) return std::unexpected(*e);
  if (auto e = rotate(current, logs / "quarn.1.log")) return std::unexpected(*e);
  int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(staging::system_text(errno));
  // Only the hand-over needs the lock; records arriving during the rotation are held by the sink.
  std::lock_guard lock(mutex_);
  sink_.attach(fd);
  return current;
}

std::size_t AppLogger::held() const {
  std::lock_guard lock(mutex_);
  return sink_.held();
}

std::uint64_t AppLogger::dropped() const {
  std::lock_guard lock(mutex_);
  return sink_.dropped();
}

// True only for the call that installed the logger; later calls change nothing and their text is
// ignored.
bool install(std::string_view text) {
  bool made = false;
  std::call_once(install_once(), [&] {
    auto* logger = new AppLogger(Filter::parse(text));
    process_logger() = logger;
    LevelFilter max = logger->filter().max_level();
    // The shared filter gets the most permissive level, so "warn,quarn=debug" passes "debug" here;
    // the logger's own filter then decides per target.
    set_filter(max == 0 ? std::string_view("off") : level_name(static_cast<Level>(max)));
    set_sink([logger](const Record& r) { logger->log(r); });
    made = true;
  });
  return made;
}

AppLogger* installed() {
  return process_logger();
}

void open_log_file(const std::optional<std::filesystem::path>& settings_dir, std::string_view version) {
  AppLogger* logger = installed();
  if (!logger || !settings_dir) return;
  auto opened = logger->open_file(*settings_dir);
  if (opened) {
    // Logged after the file is attached, so the line lands in the new file.
    info("quarn", "QUARN {}, log file {}", version, opened->string());
  } else {
    warn("quarn", "no log file: {}: {}", (*settings_dir / "logs").string(), opened.error());
  }
}

std::string panic_message(std::string_view what, std::string_view trace) {
  std::string message = fmt::format("internal error: {}", what);
  if (!trace.empty()) {
    message += '\n';
    message += trace;
  }
  return message;
}

namespace {

std::string capture_trace() {
  const char* setting = std::getenv("QUARN_BACKTRACE");
  if (!setting || (std::string_view(setting) != "1" && std::string_view(setting) != "full")) return {};
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  if (!names) return {};
  std::string trace;
  for (int i = 0; i < n; ++i) {
    if (i) trace += '\n';
    trace += fmt::format("{:>4}: {}", i, names[i]);
  }
  // backtrace_symbols returns one allocated block holding the strings too, so a single free
  // releases it all.
  std::free(names);
  return trace;
}

[[noreturn]] void on_terminate() {
  auto error = std::current_exception();
  std::string what = error ? exception_text(error) : "terminate called without an active exception";
  std::string message = panic_message(what, capture_trace());
  AppLogger* logger = installed();
  // Asks the filter first, so that a fatal error the filter would discard still reaches standard
  // error directly.
  bool logged = logger ? logger->enabled(Level::Error, "quarn") : enabled(Level::Error, "quarn");
  if (logged) {
    write(Level::Error, "quarn", message);
  } else {
    (void)write_fd(STDERR_FILENO, fmt::format("quarn: {}\n", message));
  }
  // A terminate handler must not return.
  std::abort();
}

}  // namespace

void install_panic_hook() {
  std::set_terminate(on_terminate);
}

}  // namespace quarn_platform::log::app
