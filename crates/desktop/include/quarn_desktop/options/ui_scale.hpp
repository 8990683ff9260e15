#pragma once
// The size of the whole interface: automatic (following the display's
// scaling) or a fixed percentage, and handing the toolkit its zoom factor.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::options::ui_scale {

inline constexpr float kMin = 0.5f;
inline constexpr float kMax = 3.0f;

struct Automatic {
  bool operator==(const Automatic&) const = default;
};
// Automatic, a factor within kMin … kMax, or the refusal text.
using Parsed = std::variant<Automatic, float, std::string>;

// "auto" in any ASCII case, or a percentage from 50 to 300 with any number
// of trailing "%"; white space around either is ignored.
Parsed parse(std::string_view text);

// The stored factor kept only when finite and within range.
std::optional<float> accept_stored(double value);

// The toolkit zoom for the frame. Automatic: the automatic factor when in
// range, else 1. Fixed: the factor divided by the display's pixels per
// point (1 when it reports none usable), so the interface gets exactly the
// chosen share of physical pixels.
float zoom_factor(std::optional<float> setting, float auto_scale, std::optional<float> native_pixels_per_point);

// The percentage the preferences window shows for the automatic choice.
int auto_percent(float auto_scale, std::optional<float> native_pixels_per_point);

// A stored factor as the preferences window shows it: × 100, rounded,
// within 0 … 1000 (0 for a factor that is not a number).
int shown_percent(double factor);

// What sync needs of the toolkit.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual float zoom_factor() const = 0;
  virtual void set_zoom_factor(float zoom) = 0;  // from the next frame on
  virtual void disable_keyboard_zoom() = 0;
  virtual void request_repaint() = 0;  // every viewport, at once
};

// Hands the zoom to the toolkit when it differs from the one last applied;
// the first hand-over of a run also switches the toolkit's own zoom keys
// off, since the setting is ours.
void sync(Toolkit& toolkit, float zoom, std::optional<float>& applied_zoom);
// The same on the GUI toolkit's context.
void sync(weft_ui::tk::Context& ctx, float zoom, std::optional<float>& applied_zoom);

}  // namespace quarn_desktop::options::ui_scale
