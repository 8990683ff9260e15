/*
 * Reads, checks and applies the interface scale, as a chosen factor or an automatic one. A chosen
 * factor counts the native scale in, while an automatic one is applied on top of it, so
 * zoom_factor divides only the former and auto_percent multiplies to get the figure to show. sync
 * then passes the resulting zoom to the toolkit when it differs from the last one applied.
 */
#include "quarn_desktop/options/ui_scale.hpp"

#include <cmath>

#include "../prefs/text.hpp"
#include "quarn_desktop/options/number_text.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::options::ui_scale {
namespace {

bool in_range(float f) { return std::isfinite(f) && f >= kMin && f <= kMax; }

class ContextToolkit final : public Toolkit {
 public:
  explicit ContextToolkit(weft_ui::tk::Context& ctx) : ctx_(ctx) {}
  float zoom_factor() const override { return ctx_.zoom_factor(); }
  void set_zoom_factor(float zoom) override { ctx_.set_zoom_factor(zoom); }
  // The toolkit has no zoom keys of its own: nothing to switch off.
  void disable_keyboard_zoom() override {}
  void request_repaint() override { ctx_.request_repaint(); }

 private:
  weft_ui::tk::Context& ctx_;
};

}  // namespace

Parsed parse(std::string_view text) {
  const std::string_view trimmed = prefs::text::trim(text);
  if (quarn_platform::ascii::equal_fold(trimmed, "auto")) return Automatic{};
  // Percent signs are optional and may repeat; the second trim allows a space before them, so "150
  // %" gives 1.5.
  std::string_view number = trimmed;
  while (!number.empty() && number.back() == '%') number.remove_suffix(1);
  number = prefs::text::trim(number);
  const auto value = options::parse_decimal(number);
  if (!value) return "ui-scale must be auto or a percentage, not " + std::string(trimmed);
  // Compared after the narrowing, so a value that becomes 0.5 or 3.0 in
  // single precision counts.
  const float factor = static_cast<float>(*value / 100.0);
  if (in_range(factor)) return factor;
  return std::string("ui-scale must be between 50% and 300%");
}

// Range is checked after narrowing, as in parse, so both accept the same factors; NaN and infinity
// give nullopt.
std::optional<float> accept_stored(double value) {
  const float f = static_cast<float>(value);
  if (in_range(f)) return f;
  return std::nullopt;
}

float zoom_factor(std::optional<float> setting, float auto_scale, std::optional<float> native) {
  if (!setting) return in_range(auto_scale) ? auto_scale : 1.0f;
  const float ppp = native && std::isfinite(*native) && *native > 0 ? *native : 1.0f;
  // A setting of 1.5 on a native scale of 2 gives a zoom of 0.75; a missing or unusable native
  // scale counts as 1.
  return *setting / ppp;
}

int shown_percent(double factor) {
  const double percent = std::round(factor * 100.0);
  // Written as a negation so that NaN gives 0 too; converting NaN to int would be undefined.
  if (!(percent >= 0)) return 0;
  return percent > 1000 ? 1000 : static_cast<int>(percent);
}

int auto_percent(float auto_scale, std::optional<float> native) {
  const double ppp = native && std::isfinite(*native) && *native > 0 ? *native : 1.0;
  const double scale = in_range(auto_scale) ? auto_scale : 1.0;
  return shown_percent(ppp * scale);
}

void sync(Toolkit& toolkit, float zoom, std::optional<float>& applied_zoom) {
  if (applied_zoom && *applied_zoom == zoom) return;
  // An empty applied_zoom marks the first call, the only time keyboard zoom is switched off, so
  // the caller must keep the same variable between calls.
  if (!applied_zoom) toolkit.disable_keyboard_zoom();
  if (toolkit.zoom_factor() != zoom) {
    toolkit.set_zoom_factor(zoom);
    toolkit.request_repaint();
  }
  applied_zoom = zoom;
}

void sync(weft_ui::tk::Context& ctx, float zoom, std::optional<float>& applied_zoom) {
  ContextToolkit toolkit(ctx);
  sync(toolkit, zoom, applied_zoom);
}

}  // namespace quarn_desktop::options::ui_scale
