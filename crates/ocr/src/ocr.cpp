/*
 * Turns recognition failures into user-facing text and builds pictures whose sides and buffer size
 * have been checked. Both factories put their buffer through the same refusal test before
 * constructing, so later pixel indexing can rely on four bytes for each pixel. A picture holds
 * either RGBA pixels or one grey byte a pixel; compact and colour convert between the two forms,
 * and gray reads either. Word confidences are percentages, with no value when the score is not a
 * number.
 */
#include "quarn_ocr/ocr.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quarn_ocr {

// Which fields are read depends on the kind: Load uses what and detail, Recognition only detail,
// BufferSize the four numbers. The return after the switch answers for a kind outside the listed
// ones.
std::string OcrError::message() const {
  switch (kind) {
    case Kind::ModelsMissing:
      return "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder "
             "that holds them)";
    case Kind::Load:
      return fmt::format("loading {}: {}", what, detail);
    case Kind::Recognition:
      return fmt::format("text recognition failed: {}", detail);
    case Kind::EmptyImage:
      return "the image is empty";
    case Kind::ImageTooLarge:
      return "the image is larger than the 10000-pixel side or 64000000-pixel limit";
    case Kind::BufferSize:
      return fmt::format("the image buffer holds {} bytes, expected {} for {}x{} RGBA", found, expected, width, height);
  }
  return "text recognition failed";
}

namespace {

// Why a picture of these sides held in `bytes` bytes is refused, if it is.
std::optional<OcrError> refusal(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  if (width == 0 || height == 0) return OcrError{OcrError::Kind::EmptyImage};
  // Sides are tested before the product. By the limits quoted in the message, 8000x8000 just
  // passes, while 10000x6401 fails on its pixel count although each side is allowed.
  if (width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels)
    return OcrError{OcrError::Kind::ImageTooLarge};
  const std::size_t expected = std::size_t{width} * height * 4;
  if (bytes != expected) {
    OcrError e{OcrError::Kind::BufferSize};
    e.found = bytes;
    e.expected = expected;
    e.width = width;
    e.height = height;
    return e;
  }
  return std::nullopt;
}

}  // namespace

std::expected<OcrImage, OcrError> OcrImage::make(std::uint32_t width, std::uint32_t height,
                                                 std::vector<std::uint8_t> rgba) {
  auto bytes = std::move(rgba);
  if (auto refused = refusal(width, height, bytes.size())) return std::unexpected(std::move(*refused));
  return OcrImage(width, height, std::move(bytes), {});
}

std::expected<OcrImage, OcrError> OcrImage::from_words(std::uint32_t width, std::uint32_t height,
                                                       std::vector<std::uint32_t> words) {
  auto pixels = std::move(words);
  // One word is one pixel, so the count times four goes through the same byte check as an RGBA
  // buffer.
  if (auto refused = refusal(width, height, pixels.size() * 4)) return std::unexpected(std::move(*refused));
  return OcrImage(width, height, {}, std::move(pixels));
}

// Consumes the picture. It comes back unchanged unless every pixel has equal colour channels and
// full alpha, because the grey form stores neither colour nor transparency.
OcrImage OcrImage::compact() && {
  const auto px = rgba();
  if (is_grey() || px.empty()) return std::move(*this);
  const std::size_t n = std::size_t{width_} * height_;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = px.data() + i * 4;
    if (p[0] != p[1] || p[0] != p[2] || p[3] != 255) return std::move(*this);
  }
  std::vector<std::uint8_t> grey(n);
  for (std::size_t i = 0; i < n; ++i) grey[i] = px[i * 4];
  OcrImage out(width_, height_, {}, {});
  out.grey_ = std::move(grey);
  return out;
}

OcrImage OcrImage::colour() const {
  if (!is_grey()) return *this;
  std::vector<std::uint8_t> rgba(grey_.size() * 4);
  for (std::size_t i = 0; i < grey_.size(); ++i) {
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey_[i];
    rgba[i * 4 + 3] = 255;
  }
  return OcrImage(width_, height_, std::move(rgba), {});
}

// Coordinates outside the picture read the nearest edge pixel, so x = -3 gives column 0.
std::optional<std::uint8_t> OcrImage::gray(std::int64_t x, std::int64_t y) const {
  const std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::int64_t{width_} - 1);
  const std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::int64_t{height_} - 1);
  if (is_grey()) {
    const std::size_t at = static_cast<std::size_t>(cy) * width_ + static_cast<std::size_t>(cx);
    if (at >= grey_.size()) return std::nullopt;
    return grey_[at];
  }
  const std::size_t at = (static_cast<std::size_t>(cy) * width_ + static_cast<std::size_t>(cx)) * 4;
  const auto px = rgba();
  if (at + 2 >= px.size()) return std::nullopt;
  // The weights add up to 1000, so white stays 255; pure red gives 76245 / 1000 = 76.
  return static_cast<std::uint8_t>((299u * px[at] + 587u * px[at + 1] + 114u * px[at + 2]) / 1000u);
}

Word Word::with_confidence(Word word, float value) {
  // NaN has to be caught first, since clamp would let it through.
  if (std::isnan(value)) word.confidence.reset();
  else word.confidence = std::clamp(value, 0.0f, 100.0f);
  return word;
}

namespace confidence {
// A negative confidence is never low, and one equal to the threshold is.
bool low_confidence(float confidence, float threshold) { return confidence >= 0 && confidence <= threshold; }
}  // namespace confidence

}  // namespace quarn_ocr
