#pragma once
// OCR Verify as a screen of the window: the one review of the program, its
// page image, the runs and re-reads that fill it, and what its buttons ask
// for, carried out after drawing in a fixed order. The document changes only
// through the engine's edits (one undoable step per accept), and the
// editable copy is written beside the source, never over it.

#include <cstdint>
#include <optional>

#include "quarn_desktop/workflows/ocr_verify.hpp"
#include "quarn_desktop/workflows/ocr_verify_ui.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::workflows::ocr_ui {
class Recognition;
}

namespace quarn_desktop::workflows::ocr_verify {

class Verify {
 public:
  // The runs read with the recognition's choices and recognizer.
  Verify(services::Services& services, ocr_ui::Recognition& recognition)
      : services_(services), recognition_(recognition) {}

  // Takes an editable run's pages for review and shows the screen.
  void review_run(ocr_ui::OcrRun run, std::vector<ocr_ui::OcrPage> pages);
  // The screen for this frame, in place of the document interface.
  void draw(weft_ui::tk::Ui& ui);
  // Reads the pages of the current tab on the "quarn-ocr-verify" thread;
  // the result replaces the review.
  void start_run();
  // Takes the run's progress and a finished re-read.
  void poll();
  // Reads the page again, or only `region` of it (points of the displayed
  // page), on the "quarn-ocr-reread" thread; a region that leaves nothing
  // of the page is refused before anything starts.
  void start_reread(std::uint64_t page, std::optional<Region> region = std::nullopt);
  // What the screen asked for in one frame, carried out in a fixed order:
  // among them a start before its cancel, so both in one frame stop the
  // run they started.
  void carry_out(VerifyActions actions);

  // The review; the screen stands in for the document interface while it
  // is open.
  OcrVerify verify;
  // The page image the screen shows, once drawn.
  const std::optional<Preview>& preview() const { return preview_; }

 private:
  void start_run(OcrVerify& v);
  void start_reread(OcrVerify& v, std::uint64_t page, std::optional<Region> region = std::nullopt);
  void save_editable(EditableOutput output);

  services::Services& services_;
  ocr_ui::Recognition& recognition_;
  std::optional<Preview> preview_;
};

}  // namespace quarn_desktop::workflows::ocr_verify
