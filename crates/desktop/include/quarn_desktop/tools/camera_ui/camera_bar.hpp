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

  // Straightens the photographed sheet on the review's page (else the
  // current page) with the bar's look and level; declined when no sheet's
  // edges are found there.
  commands::Outcome enhance();
  // The bar over the current page, before its enhancement.
  void open_review();
  // The bar's look and level in place of the enhancement it made.
  void apply_look();

  // The page shown for enhancement; none while the bar is closed.
  std::optional<Review> review;

 private:
  services::Services& services_;
};

}  // namespace quarn_desktop::tools::camera_ui
