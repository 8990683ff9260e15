#pragma once
// The bilevel path of the image pass: one-bit images and image masks, and
// colour, indexed or grey images holding only two values, averaged down
// when drawn above the threshold and stored losslessly as Group 4, JBIG2 or
// Flate when that is smaller.

#include <cstdint>
#include <optional>

#include "quarn_optimize/recompress.hpp"

namespace quarn_optimize::images {

struct MonoCandidate {
  Stream stream;
  bool resampled = false;      // the averaging down was accepted
  std::optional<Buffer> rows;  // packed rows for the shared-JBIG2 batch
  bool converted = false;      // had more than one bit per sample: pending
};

std::optional<MonoCandidate> mono(const Document& document, const Stream& image, double resolution, bool held,
                                  const MonoOptions& options, ImageBudget& budget);

// Box-filter averaging of packed rows to a smaller size; none when the
// result is refused (too many mixed pixels). Ties go to the dark value.
std::optional<Buffer> average_down(std::span<const std::uint8_t> rows, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height,
                                   bool dark_is_one);

}  // namespace quarn_optimize::images
