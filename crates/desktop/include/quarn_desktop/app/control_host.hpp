#pragma once
// The application as the control channel sees it, and the frame of the
// desktop with the channel served: the host's operations over the
// application object, and the calls the shell makes around each frame.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/control/control.hpp"

namespace quarn_desktop::control {

class AppHost final : public Host {
 public:
  AppHost(QuarnApp& app, tk::Context* ctx, app::WindowRequests* out) : app_(app), ctx_(ctx), out_(out) {}
  std::uint64_t input_epoch() override;
  std::uint64_t capture_epoch() override;
  Answer set(const std::string& key, const std::string& value) override;
  Answer open(const std::string& path) override;
  bool quit(tk::Context& ctx) override;
  nlohmann::json state() override;
  Answer command(const std::string& id) override;
  nlohmann::json commands() override;
  Answer side_panel(bool reset, const nlohmann::json& params) override;
  bool started() override { return app_.ready; }
  void cancel_gestures() override;
  void resize(float width, float height) override;

 private:
  QuarnApp& app_;
  tk::Context* ctx_;
  app::WindowRequests* out_;
};

// One frame of the application with the control channel: its requests are
// routed before the application's own logic, its captures issued after the
// drawing, and the input epoch noted for the next frame's input.
void frame(Control& control, QuarnApp& app, tk::Ui& ui, app::WindowRequests& out);

}  // namespace quarn_desktop::control
