#pragma once
// The camera bar's enhancement of a photographed page: straightening the
// sheet with the bar's look and level, and choosing another look in place
// of the one made.

#include <optional>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/tools/camera_ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::camera_ui {

// The bar's operations on one view: each view holds its own corners and
// review (`DocView::camera_corners`, `DocView::camera_review`).
class CameraBar {
 public:
  explicit CameraBar(services::Services& services) : services_(services) {}

  // Straightens the sheet inside the view's marked corners in colour at
  // the middle strength and opens the view's review; the corners stay when
  // the engine refuses. Declined without corners.
  commands::Outcome enhance(canvas::DocView& view);
  // The camera tool over the front view's current page, its corners on the
  // sheet's edges where they are found, else set in from the page's.
  void mark_corners();
  // The view's review look and level in place of its edits: the review's
  // turns and enhancement are taken back, the sheet enhanced anew and
  // turned as before.
  void apply_look(canvas::DocView& view);

  // The bar's settings while corners are being marked: no look yet.
  Settings marking;

 private:
  services::Services& services_;
};

}  // namespace quarn_desktop::tools::camera_ui
