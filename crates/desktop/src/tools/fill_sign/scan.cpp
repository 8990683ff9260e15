// The signature photo scan's background runs.

#include "quarn_desktop/tools/fill_sign/scan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::tools::fill_sign::scan {

namespace ss = quarn_engine::signature_scan;

namespace {

// Owns the photo and offers it only through a const scan, because a worker thread and the draft
// can hold the same scanner at once.
class EngineScanner final : public Scanner {
 public:
  explicit EngineScanner(ss::SignaturePhoto photo) : photo_(std::move(photo)) {}
  std::expected<SignatureImage, ScanError> scan(PhotoRect frame, std::uint8_t sensitivity,
                                                std::size_t longest) const override {
    return photo_.scan(frame, sensitivity, longest);
  }

 private:
  ss::SignaturePhoto photo_;
};

bool same_frame(const PhotoRect& a, const PhotoRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Decides what a press takes hold of. Near a corner the opposite corner becomes the fixed anchor,
// inside the frame the offset from its top left is kept, and elsewhere a new frame starts at the
// press. For a frame at (10, 20) sized 100 by 50 and a reach of 5, a press at (12, 21) anchors
// (110, 70), while (60, 40) moves the frame with offset (50, 20).
FrameDrag start_frame_drag(const PhotoRect& frame, float x, float y, float reach) {
  const float left = static_cast<float>(frame.x), top = static_cast<float>(frame.y);
  const float right = left + static_cast<float>(frame.width), bottom = top + static_cast<float>(frame.height);
  // Each corner with the one across from it.
  const std::array<std::array<float, 4>, 4> corners{{
      {left, top, right, bottom},
      {right, top, left, bottom},
      {left, bottom, right, top},
      {right, bottom, left, top},
  }};
  // Corners are tried before the inside test, so a press just within a corner resizes instead of
  // moving. If a small frame has several corners in reach, the first in the table wins, not the
  // nearest.
  for (const auto& [cx, cy, ox, oy] : corners)
    if (std::hypot(x - cx, y - cy) <= reach) return {FrameDrag::Kind::Span, ox, oy};
  if (x >= left && x <= right && y >= top && y <= bottom) return {FrameDrag::Kind::Move, x - left, y - top};
  return {FrameDrag::Kind::Span, x, y};
}

PhotoRect dragged_frame(const FrameDrag& drag, const PhotoRect& frame, float x, float y, std::size_t width,
                        std::size_t height, float least) {
  const float pw = static_cast<float>(width), ph = static_cast<float>(height);
  x = std::clamp(x, 0.0f, pw);
  y = std::clamp(y, 0.0f, ph);
  float fx = 0, fy = 0, fw = 0, fh = 0;
  if (drag.kind == FrameDrag::Kind::Span) {
    fx = std::min(drag.x, x);
    fy = std::min(drag.y, y);
    fw = std::abs(x - drag.x);
    fh = std::abs(y - drag.y);
  } else {
    fw = static_cast<float>(frame.width);
    fh = static_cast<float>(frame.height);
    // The inner max keeps the upper bound from falling below zero when the frame is larger than
    // the photo; std::clamp is undefined with its bounds reversed.
    fx = std::clamp(x - drag.x, 0.0f, std::max(pw - fw, 0.0f));
    fy = std::clamp(y - drag.y, 0.0f, std::max(ph - fh, 0.0f));
  }
  least = std::isfinite(least) ? std::max(least, 1.0f) : 1.0f;
  // Turns a side into whole pixels of at least least, but the photo's own size wins: 3.4 with a
  // least of 8 gives 8, or 5 when the photo is only 5 wide. The limit is compared as a float
  // first, since converting a float too large for the integer type is undefined.
  auto side = [&](float v, std::size_t limit) {
    const float rounded = std::round(std::max(v, least));
    const std::size_t whole = rounded >= static_cast<float>(limit) ? limit : static_cast<std::size_t>(rounded);
    return std::max<std::size_t>(std::min(whole, limit), 1);
  };
  const std::size_t w = side(fw, width), h = side(fh, height);
  const std::size_t ax = static_cast<std::size_t>(std::max(std::round(fx), 0.0f));
  const std::size_t ay = static_cast<std::size_t>(std::max(std::round(fy), 0.0f));
  // The sides are settled first and the corner is then pulled back to fit them. In a photo 100
  // wide, a span from 97 to 100 with a least of 8 becomes 8 wide and starts at 92.
  const std::size_t rx = std::min(ax, width > w ? width - w : 0), ry = std::min(ay, height > h ? height - h : 0);
  return {static_cast<std::uint32_t>(rx), static_cast<std::uint32_t>(ry), static_cast<std::uint32_t>(w),
          static_cast<std::uint32_t>(h)};
}

std::shared_ptr<const Scanner> engine_scanner(ss::SignaturePhoto photo) {
  return std::make_shared<const EngineScanner>(std::move(photo));
}

// Uses nothing of the draft, so the worker can call it even after the draft is gone.
Result ScanDraft::run(const Scanner& photo, const Request& request) {
  auto image = photo.scan(request.frame, request.sensitivity, request.final ? kFinalSize : kPreviewSize);
  if (!image) return image.error();
  return std::move(*image);
}

// Returns false, with job left as it was, when no thread can be created; both callers then scan on
// their own thread instead.
bool ScanDraft::start(const Request& request, const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint) {
  auto [send, receive] = quarn_platform::channel::unbounded<Result>();
  try {
    // The thread holds the photo and the sending end; a scan replaced
    // meanwhile finishes unheard, its send failing quietly. A failure inside
    // ends the thread without sending, which the poll reports.
    std::thread worker([photo = photo, request, send = std::move(send), repaint]() mutable {
      quarn_platform::thread::set_current_name("signature-scan");
      {
        // The sender lives in this inner block so that it is gone before the repaint is asked for.
        // If the scan threw, the poll that follows finds a closed channel rather than one that
        // merely looks empty.
        auto sender = std::move(send);
        try {
          (void)sender.send(run(*photo, request));
        } catch (...) {
        }
      }
      if (repaint) repaint->request();
    });
    worker.detach();
  } catch (const std::system_error&) {
    return false;
  }
  job = Job{std::move(receive), request};
  return true;
}

// Needs photo to be set. At most one scan runs and one request waits, and a newer request replaces
// the waiting one, so dragging through ten positions during one scan leads to a single further
// scan.
void ScanDraft::rescan_in_background(std::optional<SignatureImage>& picture, bool final,
                                     const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint) {
  done = false;
  const Request request{frame, sensitivity, final};
  if (job) {
    waiting = request;
    return;
  }
  if (!start(request, repaint)) apply(picture, request, run(*photo, request));
}

void ScanDraft::poll(std::optional<SignatureImage>& picture,
                     const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint) {
  if (!job) return;
  quarn_platform::channel::RecvError why{};
  std::optional<Result> result = job->results.try_recv(why);
  // Empty means the worker is still busy. Any other reason without a result means it ended without
  // sending, which becomes an error text below.
  if (!result && why == quarn_platform::channel::RecvError::Empty) return;
  if (!result) result = Result{std::string("the scan stopped unexpectedly")};
  Request request = job->request;
  job.reset();
  if (!waiting) {
    apply(picture, request, std::move(*result));
    return;
  }
  // Newer settings wait: this result can never make the scan done.
  request.final = false;
  // An outdated result is still shown, so the preview keeps changing while the settings do.
  apply(picture, request, std::move(*result));
  const Request next = *std::exchange(waiting, std::nullopt);
  if (!start(next, repaint)) {
    // The fallback scans the settings as they are now and takes only the final flag from the
    // waiting request.
    const Request now{frame, sensitivity, next.final};
    apply(picture, now, run(*photo, now));
  }
}

void ScanDraft::apply(std::optional<SignatureImage>& picture, const Request& request, Result result) {
  // Done means that a full-size scan of the current frame and sensitivity has come back, even if
  // it came back as an error. A result for older settings leaves it false.
  done = request.final && same_frame(request.frame, frame) && request.sensitivity == sensitivity;
  if (auto* image = std::get_if<SignatureImage>(&result)) {
    picture = std::move(*image);
    error.reset();
    return;
  }
  // A failed scan also clears the earlier picture, so an error is never shown beside ink from
  // other settings.
  picture.reset();
  if (auto* e = std::get_if<ScanError>(&result)) {
    error = e->kind() == ScanError::Kind::NoSignature
                ? i18n::t("No signature was found in the frame. Move the frame over the signature or raise the ink sensitivity.")
                : e->message();
  } else {
    error = std::get<std::string>(std::move(result));
  }
}

}  // namespace quarn_desktop::tools::fill_sign::scan
