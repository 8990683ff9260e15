/*
 * Runs gsettings to learn whether desktop animations are enabled and wraps the check in a callable
 * that reports the opposite, whether motion should be reduced. An answer that can't be read
 * becomes nullopt, so callers can tell "unknown" from "no".
 */
#include <memory>
#include <mutex>
#include <string>

#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/process.hpp"

namespace quarn_desktop::canvas {

namespace {

constexpr const char* kTarget = "quarn_desktop::canvas::motion";

// What gsettings prints: "true" or "false" and a line end.
std::optional<bool> read_enable_animations(quarn_platform::process::Runner& runner) {
  quarn_platform::process::ToolRun run;
  run.argv = {"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"};
  run.capture = true;
  // A valid answer is only a few bytes; anything cut off at this limit is rejected below, even
  // with exit status 0.
  run.max_output = 64;
  auto out = runner.run(run);
  if (!out) {
    quarn_platform::log::debug(kTarget, "system animation setting unread: {}", out.error());
    return std::nullopt;
  }
  if (out->status != 0 || out->truncated) {
    quarn_platform::log::debug(kTarget, "system animation setting unread: gsettings exited with {}", out->status);
    return std::nullopt;
  }
  std::string text(out->out.begin(), out->out.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text == "true") return true;
  if (text == "false") return false;
  quarn_platform::log::debug(kTarget, "system animation setting unread: gsettings answered \"{}\"", text);
  return std::nullopt;
}

}  // namespace

std::function<std::optional<bool>()> system_reduced_motion_probe(
    std::shared_ptr<quarn_platform::process::Runner> runner) {
  struct Reader {
    std::shared_ptr<quarn_platform::process::Runner> runner;
    std::mutex mutex;
    std::optional<bool> last;  // the last answer, for the log line on a change
  };
  // std::function needs a copyable callable and a mutex can't be copied, so copies of the probe
  // share one Reader and its last answer.
  auto reader = std::make_shared<Reader>();
  reader->runner = std::move(runner);
  return [reader]() -> std::optional<bool> {
    if (!reader->runner) return std::nullopt;
    // Runs before the lock is taken, so the mutex is not held while the process runs.
    const std::optional<bool> animations = read_enable_animations(*reader->runner);
    if (!animations) return std::nullopt;
    std::lock_guard lock(reader->mutex);
    // `last` starts empty, so the first answer is logged too; failed reads return earlier and
    // leave it unchanged.
    if (reader->last != animations)
      quarn_platform::log::info(kTarget, "system animation effects: {}", *animations ? "on" : "off");
    reader->last = animations;
    return !*animations;
  };
}

}  // namespace quarn_desktop::canvas
