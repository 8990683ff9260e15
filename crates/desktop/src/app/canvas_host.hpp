#pragma once
// What the canvas's requests, notice bars and page menu ask of the
// application, answered by the application object.

#include "quarn_desktop/canvas/requests.hpp"

namespace quarn_desktop {

class QuarlApp;

class CanvasHost final : public canvas::RequestHost {
 public:
  explicit CanvasHost(QuarlApp& app) : app_(app) {}

  canvas::DocView* view(std::size_t tab) override;
  const quarn_engine::document::Document* document(DocId doc) const override;
  void notify(std::string text) override;
  void notify_error(std::string text) override;
  bool command_enabled(std::string_view id) const override;
  void execute(std::string_view id) override;
  bool has_selected_text(std::size_t tab) const override;
  bool go_to_dest(std::size_t tab, const quarn_render::inspect::model::Destination& dest) override;

 private:
  QuarlApp& app_;
};

}  // namespace quarn_desktop
