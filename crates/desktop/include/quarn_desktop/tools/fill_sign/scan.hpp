#pragma once
// The photo scan behind the signature pad's Scan tab: one background run at
// a time on a "signature-scan" thread, requests made meanwhile collapsing
// into one waiting request, results taken once a frame without waiting.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quarn_engine/signature_image.hpp"
#include "quarn_engine/signature_scan.hpp"
#include "quarn_platform/channel.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::fill_sign::scan {

using quarn_engine::signature_image::SignatureImage;
using quarn_engine::signature_scan::PhotoRect;
using quarn_engine::signature_scan::ScanError;

// Working sizes: previews run while the user drags, final scans when the
// drag ends; only a final result of the current settings can be applied.
inline constexpr std::size_t kPreviewSize = 900;
inline constexpr std::size_t kFinalSize = 2400;

// What a scan needs of the scans engine: the ink inside a frame at a
// sensitivity, the framed part scaled to at most `longest` pixels.
class Scanner {
 public:
  virtual ~Scanner() = default;
  virtual std::expected<SignatureImage, ScanError> scan(PhotoRect frame, std::uint8_t sensitivity,
                                                        std::size_t longest) const = 0;
};

// The engine's photo behind that interface.
std::shared_ptr<const Scanner> engine_scanner(quarn_engine::signature_scan::SignaturePhoto photo);

struct Request {
  PhotoRect frame;
  std::uint8_t sensitivity = 50;
  bool final = false;
};

using Result = std::variant<SignatureImage, ScanError, std::string>;

struct Job {
  quarn_platform::channel::Receiver<Result> results;
  Request request;
};

// A drag over the photo that edits the frame, in photo pixels: moving the
// frame (with the pointer's offset from its top-left corner) or spanning it
// from a fixed corner.
struct FrameDrag {
  enum class Kind : std::uint8_t { Move, Span };
  Kind kind = Kind::Span;
  float x = 0, y = 0;
};

// The drag a press at (x, y) starts: a corner within `reach` (the corners
// tried top-left, top-right, bottom-left, bottom-right) spans from the
// opposite one, a press inside the frame moves it, any other press spans a
// new frame from the pointer.
FrameDrag start_frame_drag(const PhotoRect& frame, float x, float y, float reach);
// The frame with the pointer at (x, y) (clamped to the photo), rounded to
// whole pixels, at least `least` pixels a side, and kept inside the photo.
PhotoRect dragged_frame(const FrameDrag& drag, const PhotoRect& frame, float x, float y, std::size_t width,
                        std::size_t height, float least);

struct ScanDraft {
  std::shared_ptr<const Scanner> photo;
  PhotoRect frame;
  std::uint8_t sensitivity = 50;
  std::optional<Job> job;
  std::optional<Request> waiting;  // the newest request made while a job runs
  std::optional<std::string> error;
  bool done = false;  // the picture is a final scan of exactly the current settings
  std::optional<FrameDrag> drag;

  // A scan of the current frame and sensitivity: started now, or waiting
  // for the running one (replacing any request waiting before it).
  void rescan_in_background(std::optional<SignatureImage>& picture, bool final,
                            const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint);
  // Starts the thread for the request; false when no thread could start.
  bool start(const Request& request, const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint);
  static Result run(const Scanner& photo, const Request& request);
  // Takes a finished result, if any, and starts what waits.
  void poll(std::optional<SignatureImage>& picture, const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint);
  void apply(std::optional<SignatureImage>& picture, const Request& request, Result result);
  bool idle() const { return !job && !waiting; }
};

}  // namespace quarn_desktop::tools::fill_sign::scan
