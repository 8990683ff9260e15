// The camera bar's enhancement of a photographed page: straightening the
// sheet inside the corners marked on it, and choosing another look in place
// of the one made.

#include "tools/camera_ui/camera_bar.hpp"

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/camera_ui/corners.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_desktop::tools::camera_ui {

namespace {

// The engine's undo labels of the review's steps, compared as stored.
constexpr std::string_view kCameraStep = "Enhance camera image";
constexpr std::string_view kRotateStep = "Rotate page";
constexpr std::uint8_t kStartLevel = 50;

}  // namespace

commands::Outcome CameraBar::enhance(canvas::DocView& view) {
  using commands::Outcome;
  open::AppState& docs = services_.documents();
  if (!view.camera_corners) return Outcome::Declined;
  const quarn_engine::doc_state::DocId id = view.doc;
  const auto* doc = docs.session.get(id);
  const std::size_t page = view.camera_corners->page;
  if (doc == nullptr || page >= doc->info().pages.size()) return Outcome::Declined;
  // What is being typed goes in first, so the enhancement keeps it. When
  // it can't go in, the page stays as it is and the user hears why: the
  // commit says so itself when it can, else it is said here.
  const std::string shown_before = services_.toast_text();
  if (!services_.commit_form_typing()) {
    if (services_.toast_text() == shown_before)
      services_.notify_fmt("{label} failed: {e}", {{"label", i18n::action_label(kCameraStep)},
                                                   {"e", i18n::t("the text being typed could not be put into the document")}});
    return Outcome::Failed;
  }
  doc = docs.session.get(id);
  if (doc == nullptr || page >= doc->info().pages.size() || !view.camera_corners) return Outcome::Declined;
  const quarn_geom::perspective::Quad corners = to_user(*view.camera_corners, doc->info().pages[page]);
  auto done = quarn_engine::camera::enhance_camera_page_at(docs.session, id, page, corners,
                                                           quarn_engine::camera_clean::Look::Colour, kStartLevel);
  if (!done) {
    services_.notify_fmt("{label} failed: {e}",
                         {{"label", i18n::action_label(kCameraStep)}, {"e", done.error().message()}});
    return Outcome::Failed;
  }
  services_.document_changed(id);
  view.camera_corners.reset();
  view.camera_review = Review{page, Settings{kColour, kStartLevel, kColour, kStartLevel}, corners, 0, 1};
  services_.request_repaint();
  return Outcome::Done;
}

void CameraBar::mark_corners() {
  open::AppState& docs = services_.documents();
  canvas::DocView* front = services_.front_view();
  if (front == nullptr) return;
  const auto* doc = docs.session.get(front->doc);
  const std::size_t page = front->current_page;
  if (doc == nullptr || page >= doc->info().pages.size()) return;
  // This view's review ends: its edits stay as ordinary steps.
  front->camera_review.reset();
  const auto& info = doc->info().pages[page];
  if (auto found = quarn_engine::camera::detect_camera_corners(docs.session, front->doc, page))
    front->camera_corners = from_user(page, info, *found);
  else
    front->camera_corners = inset_corners(page, info);
  marking = Settings{};
  services_.tool_state().quick_tool = state::tool::EnhanceCamera{};
  services_.request_repaint();
}

void CameraBar::apply_look(canvas::DocView& view) {
  if (!view.camera_review) return;
  Review& r = *view.camera_review;
  const quarn_engine::doc_state::DocId id = view.doc;
  open::AppState& docs = services_.documents();
  if (docs.session.get(id) == nullptr || !r.settings.look) return;
  // Take back the review's edits, newest first, while they are the ones it
  // made: turns, then the enhancement. A step of anyone else's stops it.
  std::size_t taken = 0;
  while (taken < r.edits) {
    const auto* doc = docs.session.get(id);
    if (doc == nullptr) break;
    const auto label = doc->undo_label();
    if (!label || *label != (taken + 1 == r.edits ? kCameraStep : kRotateStep)) break;
    if (!docs.session.undo(id)) break;
    ++taken;
  }
  if (taken == 0) {
    r.settings.look = r.settings.applied_look;
    r.settings.level = r.settings.applied_level;
    return;
  }
  const std::uint8_t look = *r.settings.look;
  const std::uint8_t level = r.settings.level;
  auto done = quarn_engine::camera::enhance_camera_page_at(
      docs.session, id, r.page, r.corners, static_cast<quarn_engine::camera_clean::Look>(look), level);
  std::optional<std::string> failure;
  std::size_t edits = 1;
  if (!done) {
    failure = done.error().message();
  } else {
    const int turn = ((r.rotation % 360) + 360) % 360;
    if (turn != 0) {
      auto turned = docs.session.apply(id, quarn_engine::edit::Edit(quarn_engine::edit::RotatePages{{r.page}, turn}));
      if (turned)
        edits = 2;
      else
        failure = turned.error().message();
    }
  }
  if (docs.session.get(id)) services_.document_changed(id);
  if (view.camera_review) {
    if (done) {
      // The new look is on the page even when turning it failed.
      r.settings.applied_look = look;
      r.settings.applied_level = level;
      r.edits = edits;
    } else {
      r.settings.look = r.settings.applied_look;
      r.settings.level = r.settings.applied_level;
    }
  }
  if (failure)
    services_.notify_fmt("{label} failed: {e}", {{"label", i18n::action_label(kCameraStep)}, {"e", *failure}});
  services_.request_repaint();
}

}  // namespace quarn_desktop::tools::camera_ui
