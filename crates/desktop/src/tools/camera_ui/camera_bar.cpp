// The camera bar's enhancement of a photographed page: straightening the
// sheet with the bar's look and level, and choosing another look in place
// of the one made.

#include "quarn_desktop/tools/camera_ui/camera_bar.hpp"

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_desktop::tools::camera_ui {

namespace {

constexpr std::string_view kCameraStep = "Enhance camera image";

}  // namespace

commands::Outcome CameraBar::enhance() {
  using commands::Outcome;
  open::AppState& docs = services_.documents();
  const canvas::DocView* front = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return Outcome::Declined;
  if (!services_.commit_form_typing()) return Outcome::Failed;
  const quarn_engine::doc_state::DocId id = docs.tabs[*docs.active].doc;
  const bool reviewing = review && review->doc == id;
  const std::size_t page = reviewing ? review->page : front->current_page;
  // Enhancing starts in colour at the bar's strength; a look chosen on the
  // bar is its own.
  std::uint8_t look = kColour;
  std::uint8_t level = Settings{}.level;  // the bar's own starting strength
  if (reviewing) {
    if (review->settings.look && *review->settings.look != kOriginal) look = *review->settings.look;
    level = review->settings.level;
  }
  auto corners = quarn_engine::camera::detect_camera_corners(docs.session, id, page);
  if (!corners) {
    services_.notify_tr("The document's edges could not be found on this page");
    return Outcome::Declined;
  }
  auto done = quarn_engine::camera::enhance_camera_page_at(
      docs.session, id, page, *corners, static_cast<quarn_engine::camera_clean::Look>(look), level);
  if (!done) {
    services_.notify_fmt("{label} failed: {e}",
                         {{"label", i18n::t(kCameraStep)}, {"e", done.error().message()}});
    return Outcome::Failed;
  }
  if (const auto* doc = docs.session.get(id)) {
    services_.document_changed(id);
    if (reviewing) {
      review->settings.look = review->settings.applied_look = look;
      review->settings.applied_level = level;
      review->enhanced_at = doc->changes();
    }
  }
  services_.request_repaint();
  return Outcome::Done;
}

void CameraBar::open_review() {
  const open::AppState& docs = services_.documents();
  const canvas::DocView* front = services_.front_view();
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return;
  review = Review{docs.tabs[*docs.active].doc, front->current_page, {}, std::nullopt};
  services_.tool_state().quick_tool = state::tool::EnhanceCamera{};
  services_.request_repaint();
}

void CameraBar::apply_look() {
  if (!review) return;
  Review& r = *review;
  const quarn_engine::doc_state::DocId id = r.doc;
  open::AppState& docs = services_.documents();
  const auto* doc = docs.session.get(id);
  if (!doc || !r.settings.look) return;
  // The bar's enhancement is taken back and made again with the new look,
  // so the page carries one enhancement; a change made since then is never
  // undone in its place.
  if (r.enhanced_at) {
    if (doc->changes() != *r.enhanced_at || doc->undo_label() != kCameraStep) {
      services_.notify_tr("The page changed after it was enhanced; enhance it again to choose another look.");
      r.settings.look.reset();
      r.enhanced_at.reset();
      return;
    }
    if (auto undone = docs.session.undo(id); !undone) {
      services_.notify(std::string(undone.error().message()));
      return;
    }
    r.enhanced_at.reset();
    services_.document_changed(id);
  }
  if (*r.settings.look == kOriginal) {
    // The photo as it came: nothing of the enhancement stays.
    r.settings.applied_look = kOriginal;
    r.settings.applied_level = r.settings.level;
    services_.request_repaint();
    return;
  }
  if (enhance() != commands::Outcome::Done) {
    // What the page shows now is the photo.
    r.settings.applied_look = kOriginal;
  }
}

}  // namespace quarn_desktop::tools::camera_ui
