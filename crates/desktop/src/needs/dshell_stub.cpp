// A stand-in application object: one label, the files it was given logged,
// so the loop, the hand-over and the window can run before the real one.

#include "dshell.hpp"

#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace {
constexpr const char* kTarget = "quarn::app";
}

std::unique_ptr<QuarlApp> QuarlApp::create() { return std::make_unique<QuarlApp>(); }

void QuarlApp::frame(weft_ui::tk::Ui& ui, app::WindowRequests& out) {
  if (inbox) {
    std::vector<std::string> batch = inbox->take();
    for (const auto& path : batch) quarn_platform::log::info(kTarget, "received {}", path);
    if (!batch.empty() && window_requests) window_requests->restore_and_focus();
  }
  for (const auto& path : weft_ui::shell::frame_input(ui.ctx()).dropped_files)
    quarn_platform::log::info(kTarget, "dropped {}", path);
  if (!titled) out.title = "QUARN";
  titled = true;
  ui.label("QUARN");
}

void QuarlApp::save() {}
bool QuarlApp::close_requested() { return true; }
bool QuarlApp::wants_frames() const { return false; }
void QuarlApp::shutdown() {}

namespace app {

std::unique_ptr<QuarlApp> start(StartOptions options) {
  auto app = QuarlApp::create();
  app->inbox = options.inbox;
  app->window_requests = options.window_requests;
  for (const auto& path : options.arguments.launch.files) quarn_platform::log::info(kTarget, "opening {}", path);
  return app;
}

weft_ui::shell::WindowOptions window_options(const QuarlApp&) {
  weft_ui::shell::WindowOptions options;
  options.title = "QUARN";
  options.width = 1440;
  options.height = 920;
  options.min_size = std::array<int, 2>{820, 520};
  return options;
}

}  // namespace app
}  // namespace quarn_desktop
