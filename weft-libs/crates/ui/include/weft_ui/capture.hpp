#pragma once
// A one-shot slot for a screenshot of the window. The toolkit delivers the
// picture asynchronously through a completion callback; the callback checks
// the image against a byte limit and parks the outcome here, and the UI
// thread takes it out on a later frame. A slot abandoned first makes any late
// delivery harmless.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::capture {

class CaptureError {
 public:
  enum class Kind : std::uint8_t { DimensionsOverflow, PixelCountMismatch, OverLimit };

  static CaptureError dimensions_overflow(std::uint64_t w, std::uint64_t h) { return {Kind::DimensionsOverflow, w, h, 0, 0}; }
  static CaptureError pixel_count_mismatch(std::uint64_t w, std::uint64_t h, std::uint64_t n) {
    return {Kind::PixelCountMismatch, w, h, n, 0};
  }
  static CaptureError over_limit(std::uint64_t bytes, std::uint64_t limit) { return {Kind::OverLimit, 0, 0, bytes, limit}; }

  Kind kind() const { return kind_; }
  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  std::uint64_t pixels() const { return count_; }      // pixel count mismatch
  std::uint64_t bytes() const { return count_; }       // over the limit
  std::uint64_t limit() const { return limit_; }
  std::string message() const;

 private:
  CaptureError(Kind k, std::uint64_t w, std::uint64_t h, std::uint64_t count, std::uint64_t limit)
      : kind_(k), width_(w), height_(h), count_(count), limit_(limit) {}
  Kind kind_;
  std::uint64_t width_, height_, count_, limit_;
};

using Image = std::shared_ptr<const tk::ColorImage>;
using Outcome = std::expected<Image, CaptureError>;

struct Shared {
  struct Pending {};
  struct Ready {
    Outcome outcome;
  };
  struct Taken {};
  struct Closed {};

  std::shared_ptr<tk::RepaintSignal> context;
  tk::Id viewport;
  std::mutex mutex;
  std::variant<Pending, Ready, Taken, Closed> state;
  std::uint64_t byte_limit = 0;
};

// Closes the slot: later deliveries are discarded and an image that was
// ready and not taken is released.
void close(Shared& shared);

// Checks a delivered image against the limit (the callback's first step).
Outcome check(Image image, std::uint64_t byte_limit);

class CaptureSlot {
 public:
  // The slot and the completion to attach to a screenshot request.
  static std::pair<CaptureSlot, tk::ScreenshotCallback> create(tk::Context& ctx, tk::Id viewport,
                                                               std::uint64_t byte_limit);

  // The outcome once, when ready; nothing while pending, after taking, or
  // after closing.
  std::optional<Outcome> take();
  void cancel();
  const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  explicit CaptureSlot(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
  std::shared_ptr<Shared> shared_;
};

// The per-image limit the control channel uses: 128 MiB.
inline constexpr std::uint64_t control_channel_limit = 134217728;

}  // namespace weft_ui::capture

template <>
struct fmt::formatter<weft_ui::capture::CaptureError> : fmt::formatter<std::string> {
  auto format(const weft_ui::capture::CaptureError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
