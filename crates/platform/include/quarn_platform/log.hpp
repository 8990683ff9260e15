#pragma once
// The levelled logging facade every library writes through. Records go to
// standard error until the application shell installs its own sink (log file
// with generations); callers never know which sink is active.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace quarn_platform::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  std::string_view thread;  // full thread name, never truncated
};

using Sink = std::function<void(const Record&)>;

// Replaces the sink; an empty function restores the standard-error sink.
void set_sink(Sink sink);

// A filter in the usual directive form: "warn,quarn*=info,quarn_cos=debug".
// A bare level sets the default; "prefix*=level" matches targets by prefix,
// "name=level" matches the target or its "name::" children. The most specific
// (longest) matching directive wins. Unknown levels make the directive ignored.
void set_filter(std::string_view directives);
bool enabled(Level level, std::string_view target);

// One line as written to standard error and to log files:
// "2026-12-17T19:23:29.123Z  WARN [quarn-open] quarn_cos: message".
std::string format_line(const Record& record);

void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (!enabled(level, target)) return;
  write(level, target, fmt::format(f, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Error, target, f, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Info, target, f, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  log(Level::Debug, target, f, std::forward<Args>(args)...);
}

}  // namespace quarn_platform::log
