#pragma once
// The one toast and the progress notice. Every way of setting the toast
// replaces the current one: a toast that was showing is dropped whatever its
// age, and the form-script messages it stood for are counted as left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::notify {

struct HelpLink {
  std::string label;
  std::optional<std::string> target;
  std::uint8_t icon = 0;
  bool operator==(const HelpLink&) const = default;
};

// A form-script message shown in the toast: an optional title above the
// text and the kind's icon (0 error, 1 warning, 2 question, 3 status).
struct ScriptNote {
  std::optional<std::string> title;
  std::uint8_t icon = 0;
  bool operator==(const ScriptNote&) const = default;
};

struct Toast {
  std::string text;
  double shown_since = 0;  // seconds; 0 until the toast widget first draws it
  std::optional<HelpLink> help;
  std::optional<ScriptNote> script;
  bool operator==(const Toast&) const = default;
};

// A long job's notice. The job that sets it removes it when it ends; one
// that can stop reads cancel_requested, which the notice's Cancel sets.
struct Progress {
  std::string text;
  float fraction = 0;  // meant to lie in 0..1; see bar_target
  bool cancellable = false;
  bool cancel_requested = false;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Notices {
  std::optional<Toast> toast;
  std::uint64_t script_messages = 0;   // form-script messages the toast stands for
  std::uint64_t script_left_out = 0;   // replaced before they could be read; saturating
  std::optional<Progress> progress;

  void notify(std::string text);
  // A message of the form's scripts as the toast, standing for that one
  // message: replaced before it is read, it is counted as left out.
  void notify_script(std::string text, std::optional<ScriptNote> note = std::nullopt);
  // The script messages the toast stood for go back to the left-out count
  // (saturating); the toast then stands for none.
  void give_back_script_messages();
  // Adds n to the left-out count, saturating.
  void count_left_out(std::uint64_t n);
  // The error's display text; errors and other messages look the same.
  template <typename E>
    requires requires(const E& e) { e.message(); }
  void notify_error(const E& error) {
    notify(std::string(error.message()));
  }
  void notify_error(std::string text) { notify(std::move(text)); }
  // The English text in the UI language.
  void notify_tr(std::string_view english);
  // The English template in the UI language with its {name} placeholders filled.
  void notify_fmt(std::string_view english, const Pairs& pairs);
};

// ---- The progress notice's geometry and colours (drawn by the widget) ----

// The fraction the bar fills: clamped to 0..1, not-a-number as 0.
float bar_target(float fraction);

// The bar's filled part one frame later: it moves toward `target` over
// 0.3 seconds while the style animates (animation_time > 0), else at once.
float bar_step(float shown, float target, float dt_seconds, float animation_time);

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
// The notice's bottom-centre point: the content area's horizontal centre,
// 28 points above its bottom edge.
Point notice_anchor(const Rect& content);
// The toast's bottom-centre point: 28 points above the content's bottom, or,
// while a progress notice of the given card height is shown, 10 points above
// that notice's top.
Point toast_anchor(const Rect& content, std::optional<float> notice_height);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
// Both cards are inverted against the theme: dark on the light theme,
// light on the dark one.
Rgb notice_fill(bool dark);
Rgb notice_text(bool dark);

// A repaint is asked for within this many milliseconds while a notice shows.
inline constexpr int kProgressRepaintMs = 33;

}  // namespace quarn_desktop::notify
