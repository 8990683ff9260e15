#pragma once
// What every piece of text recognition shares: the picture handed to a
// recogniser, the words and lines it finds, the options of one request, its
// errors, and the recogniser interface itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_geom/point.hpp"

namespace quarn_ocr {

struct OcrError {
  enum class Kind : std::uint8_t { ModelsMissing, Load, Recognition, EmptyImage, ImageTooLarge, BufferSize };
  Kind kind = Kind::Recognition;
  std::string what;    // Load: the file as displayed, or "ocr engine"
  std::string detail;  // Load, Recognition: the underlying error
  std::size_t found = 0, expected = 0;
  std::uint32_t width = 0, height = 0;

  static OcrError models_missing() { return {Kind::ModelsMissing}; }
  static OcrError load(std::string what, std::string error) { return {Kind::Load, std::move(what), std::move(error)}; }
  static OcrError recognition(std::string message) { return {Kind::Recognition, {}, std::move(message)}; }
  std::string message() const;
};

// Sides and area a recognised picture may have.
inline constexpr std::uint32_t kMaxSide = 10000;
inline constexpr std::uint64_t kMaxPixels = 64'000'000;

// An RGBA picture, rows from the top; valid by construction. A picture
// whose pixels are all grey may be held as one byte a pixel instead (see
// `compact`), a quarter of the memory: a page at 300 dpi is some 8 MB so.
class OcrImage {
 public:
  static std::expected<OcrImage, OcrError> make(std::uint32_t width, std::uint32_t height,
                                                std::vector<std::uint8_t> rgba);
  // Over a raster's words (the four bytes of each pixel in the order red,
  // green, blue, alpha), taken as they are: a page at 300 dpi is some 35 MB,
  // which a copy would hold twice.
  static std::expected<OcrImage, OcrError> from_words(std::uint32_t width, std::uint32_t height,
                                                      std::vector<std::uint32_t> words);
  // The grey form of a picture whose every pixel is opaque and has equal
  // red, green and blue; any other picture as it is. Both forms give the
  // same pixel values wherever they are read.
  OcrImage compact() &&;
  // The RGBA form of a grey picture; an RGBA picture as it is.
  OcrImage colour() const;
  bool is_grey() const { return !grey_.empty(); }
  // One byte a pixel, rows from the top; empty for an RGBA picture.
  std::span<const std::uint8_t> grey_pixels() const { return grey_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Four bytes a pixel; empty for a grey picture (see `colour`).
  std::span<const std::uint8_t> rgba() const {
    if (!words_.empty()) return {reinterpret_cast<const std::uint8_t*>(words_.data()), words_.size() * 4};
    return rgba_;
  }
  // The luminance of the pixel nearest (x, y), clamped into the picture.
  std::optional<std::uint8_t> gray(std::int64_t x, std::int64_t y) const;

 private:
  OcrImage(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba, std::vector<std::uint32_t> words)
      : rgba_(std::move(rgba)), words_(std::move(words)), width_(w), height_(h) {}
  // The pixels are in one of the three.
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> grey_;
  std::uint32_t width_ = 0, height_ = 0;
};

// Left, top, right, bottom in pixels of the recognised picture, y down.
using PixelBox = std::array<float, 4>;

struct Word {
  std::string text;
  PixelBox box{};
  // 0..100; none when the reader gives none.
  std::optional<float> confidence;
  std::string source;  // "lumo" or "ppocr"

  // NaN leaves the word without a confidence; anything else is clamped.
  static Word with_confidence(Word word, float value);
};

struct Line {
  std::vector<Word> words;  // left to right, at least one
};

struct RecognizeOptions {
  std::string language;
  bool ppocr_detector = false;
  // Called once, on the recognising thread, when the page's search for text
  // is over and only its lines are left to read (not for a page refused
  // before): what the search held at its peak is free again, so a caller
  // can start on the next page then. A recogniser may never call it.
  std::function<void()> searched;
};

namespace confidence {
// 0 <= confidence <= threshold; never for negative values or NaN.
bool low_confidence(float confidence, float threshold);
}  // namespace confidence

// Shared between threads: every operation leaves the recogniser unchanged.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual std::string_view id() const = 0;
  // Whether a usable set of model files can be found now.
  virtual bool available() const = 0;
  virtual std::vector<std::pair<std::string, std::string>> languages() const = 0;
  // A picture without text gives no lines, not an error.
  virtual std::expected<std::vector<Line>, OcrError> recognize(const OcrImage& image,
                                                               const RecognizeOptions& options) const = 0;
  virtual std::optional<std::pair<std::string, float>> read_region(const OcrImage& image, const PixelBox& rect,
                                                                   const RecognizeOptions& options) const = 0;
};

// A recognised word placed in PDF user space: its box is the parallelogram
// from `origin` (bottom left) along `along` (to the bottom right) and `up`
// (to the top left).
struct PlacedWord {
  std::string text;
  std::string source;
  std::optional<float> confidence;
  quarn_geom::Point origin;
  quarn_geom::Point along;
  quarn_geom::Point up;
};

}  // namespace quarn_ocr
