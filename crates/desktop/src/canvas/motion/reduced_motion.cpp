#include <memory>
#include <string>

#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_platform/process.hpp"

namespace quarn_desktop::canvas {

namespace {

// What gsettings prints: "true" or "false" and a line end.
std::optional<bool> read_enable_animations(quarn_platform::process::Runner& runner) {
  quarn_platform::process::ToolRun run;
  run.argv = {"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"};
  run.capture = true;
  run.max_output = 64;
  auto out = runner.run(run);
  if (!out || out->status != 0 || out->truncated) return std::nullopt;
  std::string text(out->out.begin(), out->out.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

}  // namespace

std::function<std::optional<bool>()> system_reduced_motion_probe(
    std::shared_ptr<quarn_platform::process::Runner> runner) {
  struct Cache {
    std::shared_ptr<quarn_platform::process::Runner> runner;
    bool asked = false;
    std::optional<bool> reduced;
  };
  auto cache = std::make_shared<Cache>(Cache{std::move(runner), false, std::nullopt});
  return [cache]() -> std::optional<bool> {
    if (!cache->asked) {
      cache->asked = true;
      if (cache->runner)
        if (const std::optional<bool> animations = read_enable_animations(*cache->runner))
          cache->reduced = !*animations;
    }
    // No answer from the desktop: motion is not reduced.
    return cache->reduced.value_or(false);
  };
}

}  // namespace quarn_desktop::canvas
