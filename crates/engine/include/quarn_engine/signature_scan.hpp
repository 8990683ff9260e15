#pragma once
// Handwriting lifted off paper: how much each pixel of a grey picture is
// ink, as an opacity, with the box of the clearly inked pixels; and the
// small image kernels it is built from. Rows follow each other directly;
// grey images are one byte per pixel, float images one float per pixel.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "quarn_engine/signature_image.hpp"

namespace quarn_engine::signature_scan {

struct InkOptions {
  // The stroke width in pixels; derived from the image size when absent.
  std::optional<std::size_t> stroke;
  // An ink component must hold a number of strongly dark pixels that grows
  // with the image.
  bool strict = false;
  // How faint ink may be, 0 to 100 (above acts as 100).
  std::uint8_t sensitivity = 50;
};

struct InkResult {
  bool found = false;
  // The box of the pixels of opacity 128 or more (meaningful when found).
  std::size_t x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> alpha;
};

// Never fails: an empty image, or one whose length is not width × height,
// gives nothing found and an all-zero opacity of the input's length.
InkResult extract_ink(std::span<const std::uint8_t> grey, std::size_t width, std::size_t height,
                      const InkOptions& options);

// The stroke width the image is taken to have without a given one.
std::size_t stroke_size(std::size_t width, std::size_t height, std::optional<std::size_t> stroke);
// The high and low darkness thresholds of a sensitivity.
std::pair<float, float> thresholds(std::uint8_t sensitivity);

enum class Extremum : std::uint8_t { Max, Min };

// Grey of an RGB image, 0.114 B + (0.587 G + 0.299 R) rounded.
std::vector<std::uint8_t> luminance(std::span<const std::uint8_t> rgb);
// Mean over a (2r + 1) window along rows, then columns; windows cut at the
// edges. Does nothing unless the size fits and width, height and r are above 0.
void box_blur(std::span<float> image, std::size_t width, std::size_t height, std::size_t radius);
// The extremum of samples i − r … i + r, edge samples repeating; linear in
// the length whatever the radius.
std::vector<std::uint8_t> sliding_extremum(std::span<const std::uint8_t> line, std::size_t radius, Extremum kind);
// A (2r + 1)² square maximum or minimum with repeated edges.
std::vector<std::uint8_t> square_filter(std::span<const std::uint8_t> image, std::size_t width, std::size_t height,
                                        std::size_t radius, Extremum kind);

struct Components {
  std::vector<std::uint32_t> labels;  // 0 for unset pixels
  std::uint32_t count = 0;
};
// 8-connected components of the set pixels, numbered from 1 in the
// row-major order of each component's first pixel.
Components label_components(std::span<const std::uint8_t> mask, std::size_t width, std::size_t height);

// ---- A photo of a signature on paper ----

// Plain 8-bit images with 3 (RGB) or 4 (RGBA) samples a pixel.
struct Rgb {
  std::size_t width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

// A frame in pixels of the photo, origin top left.
struct PhotoRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;

  // Moved and cut to lie inside a photo of width × height.
  PhotoRect clamped(std::size_t photo_width, std::size_t photo_height) const;
  bool operator==(const PhotoRect&) const = default;
};

class ScanError {
 public:
  enum class Kind : std::uint8_t { UnsupportedFormat, TooLarge, NoSignature, Read, Codec, Image };
  static ScanError of(Kind kind, std::string detail = {}) { return ScanError(kind, std::move(detail)); }
  static ScanError image(signature_image::SignatureImageError e) { return ScanError(Kind::Image, e.message()); }
  Kind kind() const { return kind_; }
  std::string message() const;

 private:
  ScanError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// The resampler of the photo's images: a triangle filter that widens when
// shrinking, `channels` samples a pixel, rounded half away from zero.
std::vector<std::uint8_t> resize_tent(std::span<const std::uint8_t> image, std::size_t channels, std::size_t width,
                                      std::size_t height, std::size_t to_width, std::size_t to_height);
// The frame (clamped) cut out of an RGB image, shrunk so that its longest
// side is at most `longest`.
Rgb scaled(const Rgb& rgb, PhotoRect frame, std::size_t longest);

// A shared, unchanging RGB photo; turning points the handle at a new one.
class SignaturePhoto {
 public:
  // The bytes of a PNG or JPEG file, at most 4 MiB.
  static std::expected<SignaturePhoto, ScanError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads at most one byte past the limit, so an oversized file is refused
  // as too large rather than cut short.
  static std::expected<SignaturePhoto, ScanError> read(int fd);

  std::size_t width() const { return image_->width; }
  std::size_t height() const { return image_->height; }
  const Rgb& image() const { return *image_; }

  std::optional<PhotoRect> detect() const;
  // The detected frame (the photo turned when the signature lies on its
  // side), or a band across the middle.
  PhotoRect auto_frame();
  // A quarter turn (counterclockwise when asked); the frame on the turned photo.
  PhotoRect turn(bool counterclockwise, PhotoRect frame);
  std::expected<signature_image::SignatureImage, ScanError> scan(PhotoRect frame, std::uint8_t sensitivity,
                                                                 std::size_t longest) const;
  Rgb thumbnail(std::size_t longest) const;

 private:
  explicit SignaturePhoto(std::shared_ptr<const Rgb> image) : image_(std::move(image)) {}
  std::shared_ptr<const Rgb> image_;
};

}  // namespace quarn_engine::signature_scan
