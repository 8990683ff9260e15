/*
 * Hands one screenshot from a completion callback to the slot that asked for it, after checking
 * its dimensions and size. The two sides share a mutex-guarded state that leaves Pending once, for
 * Ready or Closed; a Ready result can be taken a single time. The callback holds the state weakly,
 * so a pending request does not keep a dropped slot's state alive.
 */
#include "weft_ui/capture.hpp"

namespace weft_ui::capture {

// count_ is in pixels for a mismatch but in bytes for the limit.
std::string CaptureError::message() const {
  switch (kind_) {
    case Kind::DimensionsOverflow:
      return fmt::format("screenshot dimensions {}\u00d7{} overflow the checked pixel or byte count", width_, height_);
    case Kind::PixelCountMismatch:
      return fmt::format("screenshot has {} pixels for its {}\u00d7{} dimensions", count_, width_, height_);
    case Kind::OverLimit:
      return fmt::format("screenshot uses {} bytes, over the {}-byte per-image limit", count_, limit_);
  }
  return {};
}

Outcome check(Image image, std::uint64_t byte_limit) {
  const std::uint64_t w = image ? image->width : 0, h = image ? image->height : 0;
  const std::uint64_t n = image ? image->pixels.size() : 0;
  // A null image counts as 0×0 with no pixels and is reported here as a mismatch.
  if (w == 0 || h == 0) return std::unexpected(CaptureError::pixel_count_mismatch(w, h, n));
  std::uint64_t count = 0;
  // The byte count is four times the pixel count, so the pixel count must
  // stay below 2^62 for it to fit.
  if (__builtin_mul_overflow(w, h, &count) || count >= (std::uint64_t{1} << 62))
    return std::unexpected(CaptureError::dimensions_overflow(w, h));
  if (n != count) return std::unexpected(CaptureError::pixel_count_mismatch(w, h, n));
  // Four bytes per pixel: 1920×1080 is 2,073,600 pixels and 8,294,400 bytes.
  const std::uint64_t bytes = count * 4;
  if (bytes > byte_limit) return std::unexpected(CaptureError::over_limit(bytes, byte_limit));
  return image;
}

void close(Shared& shared) {
  std::variant<Shared::Pending, Shared::Ready, Shared::Taken, Shared::Closed> old;
  {
    std::lock_guard lock(shared.mutex);
    old = std::exchange(shared.state, Shared::Closed{});
  }
  // `old` (and any image it holds) is released here, outside the lock.
}

std::pair<CaptureSlot, tk::ScreenshotCallback> CaptureSlot::create(tk::Context& ctx, tk::Id viewport,
                                                                    std::uint64_t byte_limit) {
  auto shared = std::make_shared<Shared>();
  shared->context = ctx.repaint_signal();
  shared->viewport = viewport;
  shared->state = Shared::Pending{};
  shared->byte_limit = byte_limit;
  std::weak_ptr<Shared> weak = shared;
  auto callback = std::make_shared<tk::ScreenshotCompletion>([weak](Image image) {
    std::shared_ptr<Shared> s = weak.lock();
    if (!s) return;  // the slot is gone; the image is released with the argument
    // Checked before locking, so the mutex is held only for the state change.
    Outcome outcome = check(std::move(image), s->byte_limit);
    bool stored = false;
    {
      std::lock_guard lock(s->mutex);
      // After a cancel, or once a result has been stored, the state is no longer Pending and this
      // outcome is dropped.
      if (std::holds_alternative<Shared::Pending>(s->state)) {
        s->state = Shared::Ready{std::move(outcome)};
        stored = true;
      }
    }
    if (stored && s->context) s->context->request();
  });
  return {CaptureSlot(std::move(shared)), std::move(callback)};
}

std::optional<Outcome> CaptureSlot::take() {
  std::lock_guard lock(shared_->mutex);
  if (auto* ready = std::get_if<Shared::Ready>(&shared_->state)) {
    Outcome out = std::move(ready->outcome);
    // Marks the result as consumed, so later calls return nothing, just as they do while it is
    // pending.
    shared_->state = Shared::Taken{};
    return out;
  }
  return std::nullopt;
}

void CaptureSlot::cancel() { close(*shared_); }

}  // namespace weft_ui::capture
