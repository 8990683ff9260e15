/*
 * Keeps the toast slot and its count of script messages, and computes the positions, bar steps and
 * colours that the drawing code uses. A new toast first hands the messages of the one it replaces
 * to the left-out count, so they reach a later summary.
 */
#include "quarn_desktop/notify/notify.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::notify {

// Stops at the largest value instead of wrapping round to a small count.
void Notices::count_left_out(std::uint64_t n) {
  script_left_out += std::min(n, std::numeric_limits<std::uint64_t>::max() - script_left_out);
}

void Notices::give_back_script_messages() {
  count_left_out(std::exchange(script_messages, 0));
}

void Notices::notify(std::string text) {
  give_back_script_messages();
  toast = Toast{std::move(text), 0, std::nullopt, std::nullopt};
}

void Notices::notify_script(std::string text, std::optional<ScriptNote> note) {
  notify(std::move(text));
  toast->script = std::move(note);
  // Set after notify(), which clears this count on its way.
  script_messages = 1;
}

void Notices::notify_tr(std::string_view english) { notify(i18n::t(english)); }

void Notices::notify_fmt(std::string_view english, const Pairs& pairs) {
  notify(i18n::fmt(i18n::t(english), pairs));
}

float bar_target(float fraction) {
  // clamp() would let NaN through to the percentage; infinity also gives 0 here, not a full bar.
  if (!std::isfinite(fraction)) return 0.0f;
  return std::clamp(fraction, 0.0f, 1.0f);
}

float bar_step(float shown, float target, float dt_seconds, float animation_time) {
  // Written as a negation so that a NaN animation time jumps to the target too.
  if (!(animation_time > 0) || std::isnan(shown)) return target;
  constexpr float kDuration = 0.3f;
  // A full-width move takes kDuration; a shorter one takes proportionally less.
  float step = std::max(dt_seconds, 0.0f) / kDuration;
  // A frame of 0.03 s moves the bar by 0.1, so 0.2 becomes 0.3 on the way to 0.5; the last step
  // lands on the target without passing it.
  if (std::abs(target - shown) <= step) return target;
  return shown < target ? shown + step : shown - step;
}

Point notice_anchor(const Rect& content) {
  return Point{(content.left + content.right) / 2, content.bottom - 28};
}

Point toast_anchor(const Rect& content, std::optional<float> notice_height) {
  Point at = notice_anchor(content);
  // The result is the toast's bottom edge: for a content bottom of 900 it is 872, and 784 above a
  // card 78 high.
  if (notice_height) at.y -= *notice_height + 10;
  return at;
}

// Light on a dark theme and dark on a light one, so the card stands out; notice_text() has to be
// given the same flag.
Rgb notice_fill(bool dark) { return dark ? Rgb{236, 236, 239} : Rgb{42, 42, 47}; }
Rgb notice_text(bool dark) { return dark ? Rgb{34, 34, 38} : Rgb{255, 255, 255}; }

}  // namespace quarn_desktop::notify
