#pragma once
// The application as the control channel sees it: the host's operations
// over the application object, for the frame's calls into the channel.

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

}  // namespace quarn_desktop::control
