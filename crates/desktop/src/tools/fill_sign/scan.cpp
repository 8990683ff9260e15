// The signature photo scan's background runs.

#include "quarn_desktop/tools/fill_sign/scan.hpp"

#include <thread>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::tools::fill_sign::scan {

namespace ss = quarn_engine::signature_scan;

namespace {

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

std::shared_ptr<const Scanner> engine_scanner(ss::SignaturePhoto photo) {
  return std::make_shared<const EngineScanner>(std::move(photo));
}

Result ScanDraft::run(const Scanner& photo, const Request& request) {
  auto image = photo.scan(request.frame, request.sensitivity, request.final ? kFinalSize : kPreviewSize);
  if (!image) return image.error();
  return std::move(*image);
}

bool ScanDraft::start(const Request& request, const std::shared_ptr<weft_ui::tk::RepaintSignal>& repaint) {
  auto [send, receive] = quarn_platform::channel::unbounded<Result>();
  try {
    // The thread holds the photo and the sending end; a scan replaced
    // meanwhile finishes unheard, its send failing quietly. A failure inside
    // ends the thread without sending, which the poll reports.
    std::thread worker([photo = photo, request, send = std::move(send), repaint]() mutable {
      quarn_platform::thread::set_current_name("signature-scan");
      {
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
  apply(picture, request, std::move(*result));
  const Request next = *std::exchange(waiting, std::nullopt);
  if (!start(next, repaint)) {
    const Request now{frame, sensitivity, next.final};
    apply(picture, now, run(*photo, now));
  }
}

void ScanDraft::apply(std::optional<SignatureImage>& picture, const Request& request, Result result) {
  done = request.final && same_frame(request.frame, frame) && request.sensitivity == sensitivity;
  if (auto* image = std::get_if<SignatureImage>(&result)) {
    picture = std::move(*image);
    error.reset();
    return;
  }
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
