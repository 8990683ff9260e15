/*
 * Installs a toolkit plugin that passes each frame's raw input through the program's own input
 * hook before the toolkit uses it. Hook converts the events to the program's form, runs
 * input::raw_input_hook on them and converts them back. Host, made anew for each call, answers the
 * hook's questions about the window, the toolkit and the control channel. The plugin reaches the
 * application through a weak pointer, so input arriving without an application passes through
 * unchanged.
 */
#include "quarn_desktop/app/raw_input.hpp"

#include <memory>
#include <string_view>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/input/raw.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/plugin.hpp"

namespace quarn_desktop::app {

namespace {

namespace tk = weft_ui::tk;

constexpr std::string_view kName = "quarn-raw-input";

// What the hook asks of the window, the toolkit and the control channel.
class Host final : public input::HookHost {
 public:
  Host(QuarnApp& app, tk::Context& ctx) : app_(app), ctx_(ctx) {}

  // The window service works on toolkit events, so they are converted, handed over and converted
  // back. The events are moved out on the way, and raw.events is valid again only after the last
  // line.
  void release_after_desktop_grab(input::RawInput& raw) override {
    tk::RawInput toolkit;
    toolkit.events = input::to_toolkit_events(std::move(raw.events));
    platform::window_controls::release_after_desktop_grab(ctx_, toolkit);
    raw.events = input::from_toolkit_events(std::move(toolkit.events));
  }
  std::optional<tk::Vec2> pointer_in_window() override {
    const weft_ui::shell::FrameInput& frame = weft_ui::shell::frame_input(ctx_);
    if (!frame.cursor) return std::nullopt;
    const std::optional<tk::Vec2> cursor = frame.cursor();
    if (!cursor) return std::nullopt;
    // The window system counts in screen units from the inner area; the
    // pointer service takes physical pixels and the inner area in points.
    const float native = frame.native_pixels_per_point;
    const float ppp = frame.pixels_per_point;
    // Written as negations so that NaN is refused along with zero and negative scales; ppp is a
    // divisor below.
    if (!(native > 0) || !(ppp > 0)) return std::nullopt;
    const tk::Vec2 origin{static_cast<float>(frame.position[0]), static_cast<float>(frame.position[1])};
    // With the inner area at (100, 50), the cursor at (10, 20), native 2 and ppp 2.5, the pointer
    // is at pixel (220, 140) and the inner area starts at point (80, 40). Multiplying that by ppp
    // gives pixel (200, 100), so both describe the same screen.
    const tk::Vec2 pixels{(origin.x + cursor->x) * native, (origin.y + cursor->y) * native};
    const tk::Rect inner = tk::Rect::from_min_size(
        {origin.x * native / ppp, origin.y * native / ppp},
        {static_cast<float>(frame.inner_size[0]) * native / ppp, static_cast<float>(frame.inner_size[1]) * native / ppp});
    return platform::drag_pointer::in_window(pixels, inner, ppp);
  }
  bool toolkit_has_pointer() const override { return ctx_.input().pointer_pos.has_value(); }
  void request_repaint() override { ctx_.request_repaint(); }
  bool has_control_channel() const override { return app_.control_channel.has_value(); }
  std::uint64_t input_epoch() const override { return control::AppHost(app_, &ctx_, nullptr).input_epoch(); }
  void set_control_epoch(std::uint64_t epoch) override {
    if (app_.control_channel) app_.control_channel->set_epoch(epoch);
  }
  void set_line_speed(float points) override {
    if (ctx_.input().line_scroll != points) ctx_.input().line_scroll = points;
  }

 private:
  QuarnApp& app_;
  tk::Context& ctx_;
};

class Hook final : public tk::Plugin {
 public:
  explicit Hook(std::weak_ptr<QuarnApp*> app) : app_(std::move(app)) {}
  std::string_view name() const override { return kName; }
  void on_input(tk::Context& ctx, tk::RawInput& raw) override {
    const std::shared_ptr<QuarnApp*> app = app_.lock();
    // Two checks: the shared holder may be gone, or it may still exist and point to no
    // application.
    if (!app || !*app) return;
    input::RawInput ours;
    ours.events = input::from_toolkit_events(std::move(raw.events));
    // The window system reports no files while they are only dragged over
    // the window; the dropped ones are this frame's.
    ours.dropped_files = weft_ui::shell::frame_input(ctx).dropped_files;
    ours.inner_rect = raw.screen_rect;
    Host host(**app, ctx);
    input::raw_input_hook(ours, host, (*app)->prefs.scroll_speed);
    raw.events = input::to_toolkit_events(std::move(ours.events));
  }

 private:
  std::weak_ptr<QuarnApp*> app_;
};

}  // namespace

void install_raw_input_hook(QuarnApp& app, tk::Context& ctx) {
  // The name is the key, so calling this again for the same context adds no second hook, which
  // would run the input through twice.
  if (ctx.has_plugin(kName)) return;
  ctx.add_plugin(std::make_shared<Hook>(app.hosts().steps.hook_target));
}

}  // namespace quarn_desktop::app
