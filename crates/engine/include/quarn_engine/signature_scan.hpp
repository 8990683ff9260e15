#pragma once
// Handwriting lifted off paper: how much each pixel of a grey picture is
// ink, as an opacity, with the box of the clearly inked pixels; and the
// small image kernels it is built from. Rows follow each other directly;
// grey images are one byte per pixel, float images one float per pixel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

}  // namespace quarn_engine::signature_scan
