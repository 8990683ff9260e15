#pragma once
// Preparing a rendered page picture for the recogniser: low resolutions
// brought up to 300 dpi, pages lying on their side or upside down turned
// upright, slightly rotated scans straightened, speckle removed and the
// page made pure black and white. Each step has its own switch. Because
// turning and straightening move the text, the result carries the exact map
// from its pixels back to the pixels of the picture handed in, so that
// recognised words land where the text is on the page.
//
// Every step is a fixed number of passes over the pixels; nothing is cached
// between calls, and any thread may call.

#include <cstdint>
#include <expected>
#include <utility>

#include "quarn_geom/matrix.hpp"
#include "quarn_ocr/ocr.hpp"

namespace quarn_ocr::preprocess {

struct PreprocessOptions {
  bool auto_rotate = false;
  bool deskew = false;
  bool denoise = false;
  bool binarize = false;

  bool any() const { return auto_rotate || deskew || denoise || binarize; }
};

struct Preprocessed {
  OcrImage image;
  // Processed pixel (x', y') to pixel of the given picture; pixel (i, j) is
  // the point (i, j), without a half-pixel shift.
  quarn_geom::Matrix transform;
  float dpi = 300;
};

// `dpi` below 1, or not finite, counts as 300. ImageTooLarge when lifting
// a low resolution to 300 dpi would pass the picture limits.
std::expected<Preprocessed, OcrError> preprocess(OcrImage image, float dpi, const PreprocessOptions& options);

// The single steps, as `preprocess` runs them.

// The quarter turn that makes the text upright.
enum class Turn : std::uint8_t { None, Clockwise, HalfTurn, CounterClockwise };
Turn orientation(const OcrImage& image);
// The turned picture and the map from its pixels back to the given one's.
std::pair<OcrImage, quarn_geom::Matrix> turn(const OcrImage& image, Turn turn);

// The angle in degrees (a multiple of 1/4 within ±5) by which the text lines
// fall to the right (y growing with x); 0 when there is no clear skew.
double skew_angle(const OcrImage& image);
// The picture rotated back by `degrees` about its centre, same size, and
// the map from its pixels back to the given one's.
std::pair<OcrImage, quarn_geom::Matrix> straighten(const OcrImage& image, double degrees);

// A 3 × 3 median of each colour channel.
OcrImage median3(const OcrImage& image);
// Sauvola thresholding over 8 × 8 windows, ink widened by one pixel.
OcrImage sauvola(const OcrImage& image);

}  // namespace quarn_ocr::preprocess
