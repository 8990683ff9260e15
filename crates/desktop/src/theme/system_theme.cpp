/*
 * Finds out whether the desktop prefers a dark or a light theme and keeps the toolkit's style in
 * line with it. A probe runs gdbus and then gsettings and parses what they print. SystemThemeWatch
 * runs that probe on another thread at intervals, so the interface reads the latest answer without
 * waiting for a process. follow combines the answer with the user's preference and applies a theme
 * only when it has to change.
 */
#include "quarn_desktop/theme/system_theme.hpp"

#include <chrono>
#include <string>

namespace quarn_desktop::theme {

namespace {

constexpr std::size_t kMaxOutput = 256;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A run that could not be made, a non-zero exit status and output cut off at kMaxOutput all count
// as no answer, so the parsers see complete output only.
std::optional<std::string> run_capture(quarn_platform::process::Runner& runner, std::vector<std::string> argv) {
  quarn_platform::process::ToolRun run;
  run.argv = std::move(argv);
  run.capture = true;
  run.max_output = kMaxOutput;
  auto out = runner.run(run);
  if (!out || out->status != 0 || out->truncated) return std::nullopt;
  return std::string(out->out.begin(), out->out.end());
}

}  // namespace

// The value may arrive in one or two variant wrappers, and both forms are accepted. Any other
// number, such as 0, gives nullopt, which lets the probe go on to gsettings.
std::optional<SystemTheme> parse_portal_scheme(std::string_view output) {
  std::string_view s = trimmed(output);
  if (s == "(<<uint32 1>>,)" || s == "(<uint32 1>,)") return SystemTheme::Dark;
  if (s == "(<<uint32 2>>,)" || s == "(<uint32 2>,)") return SystemTheme::Light;
  return std::nullopt;
}

// gsettings prints the value with its quotes, so they are part of the comparison. Here 'default'
// counts as Light.
std::optional<SystemTheme> parse_gsettings_scheme(std::string_view output) {
  std::string_view s = trimmed(output);
  if (s == "'prefer-dark'") return SystemTheme::Dark;
  if (s == "'prefer-light'" || s == "'default'") return SystemTheme::Light;
  return std::nullopt;
}

SystemThemeProbe system_theme_probe(std::shared_ptr<quarn_platform::process::Runner> runner) {
  return [runner = std::move(runner)]() -> std::optional<SystemTheme> {
    if (!runner) return std::nullopt;
    if (auto out = run_capture(*runner, {"gdbus", "call", "--session", "--timeout", "2", "--dest",
                                         "org.freedesktop.portal.Desktop", "--object-path",
                                         "/org/freedesktop/portal/desktop", "--method",
                                         "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance",
                                         "color-scheme"}))
      if (auto theme = parse_portal_scheme(*out)) return theme;
    if (auto out = run_capture(*runner, {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}))
      return parse_gsettings_scheme(*out);
    return std::nullopt;
  };
}

SystemThemeWatch::SystemThemeWatch(SystemThemeProbe probe, double interval_seconds)
    : probe_(std::move(probe)), interval_(interval_seconds) {}

// Collects a finished probe, starts another when one is due, and returns the last known theme at
// once. A probe without an answer leaves latest_ as it was.
std::optional<SystemTheme> SystemThemeWatch::poll(double now, std::function<void()> wake) {
  if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    // get() also leaves pending_ invalid, which is what allows the next probe to start below.
    if (auto answer = pending_.get()) latest_ = answer;
  }
  // At most one probe is in flight, and the interval counts from the start of the previous one.
  // The first call starts a probe straight away.
  if (!pending_.valid() && probe_ && (!started_ || now - *started_ >= interval_)) {
    started_ = now;
    // The task takes copies and does not touch the watch's members, which belong to the polling
    // thread. wake runs on the task's thread, and only for an answer that differs from the one
    // known at the start.
    pending_ = std::async(std::launch::async, [probe = probe_, wake = std::move(wake), before = latest_] {
      std::optional<SystemTheme> answer = probe();
      if (answer && answer != before && wake) wake();
      return answer;
    });
  }
  return latest_;
}

std::optional<SystemTheme> reported_system_theme(tk::Context& ctx) {
  const tk::Id watch_key = tk::Id::from("quarn.theme.system-watch");
  // The watch lives in the context's memory, so successive calls share one probe and one interval.
  auto* watch = ctx.memory().get<std::shared_ptr<SystemThemeWatch>>(watch_key);
  if (!watch) {
    ctx.memory().insert(watch_key, std::make_shared<SystemThemeWatch>(
                                       system_theme_probe(quarn_platform::process::system_runner())));
    watch = ctx.memory().get<std::shared_ptr<SystemThemeWatch>>(watch_key);
  }
  // wake is called from another thread, so it holds the repaint signal and not the context.
  return (*watch)->poll(ctx.input().time, [signal = ctx.repaint_signal()] { signal->request(); });
}

prefs::ThemeContext gui_theme_context(tk::Context& ctx) {
  // The callback keeps a reference to ctx and must not be called after the context is gone.
  return {reported_system_theme(ctx), [&ctx](bool dark) { apply(ctx, dark); }};
}

bool follow(tk::Context& ctx, ThemePreference preference, std::optional<SystemTheme> system) {
  const bool dark = prefs::decide_dark(preference, system);
  const ThemeKind wanted = dark ? ThemeKind::Dark : ThemeKind::Light;
  // Tokens::get falls back to the light theme when nothing is stored, so without has_tokens a
  // first call that wants light would look up to date and leave the style unapplied.
  if (!has_tokens(ctx) || Tokens::get(ctx).kind != wanted) apply(ctx, dark);
  return dark;
}

}  // namespace quarn_desktop::theme
