#pragma once
// The camera bar's enhancement of a photographed page: the page under
// review, straightening the sheet with the bar's look and level, and
// choosing another look in place of the one made.

#include <optional>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/tools/camera_ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::camera_ui {

class CameraBar {
 public:
  explicit CameraBar(services::Services& services) : services_(services) {}

  // Straightens the sheet inside the front view's marked corners in colour
  // at the middle strength and opens its review; the corners stay when the
  // engine refuses. Declined without corners.
  commands::Outcome enhance();
  // The camera tool over the front view's current page, its corners on the
  // sheet's edges where they are found, else set in from the page's.
  void mark_corners();
  // The review's look and level in place of its edits: the review's turns
  // and enhancement are taken back, the sheet enhanced anew and turned as
  // before.
  void apply_look();
  // One quarter turn of the review's page applied: counted for the next
  // change of look.
  void turned(int degrees);

  // The page shown for enhancement; none while the bar is closed.
  std::optional<Review> review;
  // The bar's settings while corners are being marked: no look yet.
  Settings marking;

 private:
  services::Services& services_;
};

}  // namespace quarn_desktop::tools::camera_ui
