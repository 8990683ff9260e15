#include "quarn_platform/log.hpp"

#include <fmt/chrono.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_platform::log {
namespace {

struct Directive {
  std::string pattern;  // empty: the default level
  bool prefix = false;  // pattern ended in '*'
  Level level = Level::Warn;
  int max_level = 0;    // 0: off
};

struct Filter {
  int default_level = static_cast<int>(Level::Warn);
  std::vector<Directive> directives;
};

std::shared_mutex& filter_mutex() {
  static std::shared_mutex m;
  return m;
}

Filter& filter() {
  static Filter f = [] {
    Filter f;
    f.directives.push_back({"quarn", true, Level::Info, static_cast<int>(Level::Info)});
    return f;
  }();
  return f;
}

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& sink() {
  static Sink s;
  return s;
}

std::optional<int> parse_level(std::string_view text) {
  const std::string lower = ascii::lower(text);
  if (lower == "off") return 0;
  if (lower == "error") return 1;
  if (lower == "warn") return 2;
  if (lower == "info") return 3;
  if (lower == "debug") return 4;
  if (lower == "trace") return 5;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool matches(const Directive& d, std::string_view target) {
  if (d.prefix) return target.starts_with(d.pattern);
  if (target == d.pattern) return true;
  return target.size() > d.pattern.size() + 1 && target.starts_with(d.pattern) &&
         target.substr(d.pattern.size(), 2) == "::";
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

void set_sink(Sink s) {
  std::lock_guard lock(sink_mutex());
  sink() = std::move(s);
}

void set_filter(std::string_view text) {
  Filter parsed;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (auto lvl = parse_level(item)) {
        parsed.default_level = *lvl;
      } else {
        // A bare target name enables everything for it.
        Directive d;
        d.pattern = std::string(item);
        d.max_level = static_cast<int>(Level::Trace);
        parsed.directives.push_back(d);
      }
      continue;
    }
    auto lvl = parse_level(trim(item.substr(eq + 1)));
    if (!lvl) continue;
    Directive d;
    std::string_view pattern = trim(item.substr(0, eq));
    if (pattern.ends_with('*')) {
      d.prefix = true;
      pattern.remove_suffix(1);
    }
    d.pattern = std::string(pattern);
    d.max_level = *lvl;
    parsed.directives.push_back(d);
  }
  std::unique_lock lock(filter_mutex());
  filter() = std::move(parsed);
}

bool enabled(Level level, std::string_view target) {
  std::shared_lock lock(filter_mutex());
  const Filter& f = filter();
  const Directive* best = nullptr;
  for (const auto& d : f.directives) {
    if (matches(d, target) && (!best || d.pattern.size() > best->pattern.size())) best = &d;
  }
  int max = best ? best->max_level : f.default_level;
  return static_cast<int>(level) <= max;
}

std::string format_line(const Record& r) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z {:>5} [{}] {}: {}", utc, ms, level_name(r.level), r.thread,
                     r.target, r.message);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  std::string thread = thread::current_name();
  Record record{level, target, message, thread};
  std::lock_guard lock(sink_mutex());
  if (sink()) {
    sink()(record);
    return;
  }
  std::string line = format_line(record);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quarn_platform::log
