// The camera bar's enhancement of a photographed page as operations of the
// application: straightening the sheet with the bar's look and level, and
// choosing another look in place of the one made.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_desktop {

namespace {

constexpr std::string_view kCameraStep = "Enhance camera image";

}  // namespace

commands::Outcome QuarnApp::enhance_camera_page() {
  using commands::Outcome;
  namespace cam = tools::camera_ui;
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size())
    return Outcome::Declined;
  if (!commit_form_typing()) return Outcome::Failed;
  const DocId id = docs.tabs[*docs.active].doc;
  const bool review = camera_review && camera_review->doc == id;
  const std::size_t page = review ? camera_review->page : view_state.views[*docs.active].current_page;
  // Enhancing starts in colour at the bar's strength; a look chosen on the
  // bar is its own.
  std::uint8_t look = cam::kColour;
  std::uint8_t level = 0;
  if (review) {
    if (camera_review->settings.look && *camera_review->settings.look != cam::kOriginal)
      look = *camera_review->settings.look;
    level = camera_review->settings.level;
  }
  auto corners = quarn_engine::camera::detect_camera_corners(docs.session, id, page);
  if (!corners) {
    notify_tr("The document's edges could not be found on this page");
    return Outcome::Declined;
  }
  auto done = quarn_engine::camera::enhance_camera_page_at(docs.session, id, page, *corners,
                                                           static_cast<quarn_engine::camera_clean::Look>(look), level);
  if (!done) {
    notify_fmt("{label} failed: {e}", {{"label", i18n::t(kCameraStep)}, {"e", done.error().message()}});
    return Outcome::Failed;
  }
  if (const auto* doc = docs.session.get(id)) {
    for (auto& view : view_state.views)
      if (view.doc == id) canvas::cache::document_changed(view, doc->info());
    if (review) {
      camera_review->settings.look = camera_review->settings.applied_look = look;
      camera_review->settings.applied_level = level;
      camera_review->enhanced_at = doc->changes();
    }
  }
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
  return Outcome::Done;
}

void QuarnApp::open_camera_review() {
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size()) return;
  camera_review = tools::camera_ui::Review{docs.tabs[*docs.active].doc, view_state.views[*docs.active].current_page,
                                           {}, std::nullopt};
  tools.quick_tool = state::tool::EnhanceCamera{};
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
}

void QuarnApp::apply_camera_look() {
  namespace cam = tools::camera_ui;
  if (!camera_review) return;
  cam::Review& review = *camera_review;
  const DocId id = review.doc;
  const auto* doc = docs.session.get(id);
  if (!doc || !review.settings.look) return;
  // The bar's enhancement is taken back and made again with the new look,
  // so the page carries one enhancement; a change made since then is never
  // undone in its place.
  if (review.enhanced_at) {
    if (doc->changes() != *review.enhanced_at || doc->undo_label() != kCameraStep) {
      notify_tr("The page changed after it was enhanced; enhance it again to choose another look.");
      review.settings.look.reset();
      review.enhanced_at.reset();
      return;
    }
    if (auto undone = docs.session.undo(id); !undone) {
      notify(std::string(undone.error().message()));
      return;
    }
    review.enhanced_at.reset();
    if (const auto* now = docs.session.get(id))
      for (auto& view : view_state.views)
        if (view.doc == id) canvas::cache::document_changed(view, now->info());
  }
  if (*review.settings.look == cam::kOriginal) {
    // The photo as it came: nothing of the enhancement stays.
    review.settings.applied_look = cam::kOriginal;
    review.settings.applied_level = review.settings.level;
    if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
    return;
  }
  if (enhance_camera_page() != commands::Outcome::Done) {
    // What the page shows now is the photo.
    review.settings.applied_look = cam::kOriginal;
  }
}

}  // namespace quarn_desktop
