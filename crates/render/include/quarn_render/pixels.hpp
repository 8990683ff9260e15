#pragma once
// A page raster: rows from the top, each pixel red, green, blue, alpha (8 bits
// each, colour premultiplied by alpha), stored as one 32-bit word per pixel
// so the canvas can upload it as a texture without conversion.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarn_render::pixels {

class Pixels {
 public:
  Pixels() = default;
  Pixels(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), words_(static_cast<std::size_t>(width) * height, 0) {}
  // Over the storage of an earlier raster, whose pixels are left as they
  // were wherever it was large enough: for a caller that sets every pixel.
  Pixels(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t>&& storage)
      : width_(width), height_(height), words_(std::move(storage)) {
    words_.resize(static_cast<std::size_t>(width) * height);
  }
  // The storage, for a later raster; this raster is left empty.
  std::vector<std::uint32_t> take_storage() && {
    width_ = height_ = 0;
    return std::move(words_);
  }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool empty() const { return words_.empty(); }

  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(words_.data()), words_.size() * 4};
  }
  std::span<std::uint8_t> bytes_mut() {
    return {reinterpret_cast<std::uint8_t*>(words_.data()), words_.size() * 4};
  }
  // Reserved capacity in pixels (the work queue's memory estimate counts it).
  std::size_t capacity() const { return words_.capacity(); }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint32_t> words_;
};

}  // namespace quarn_render::pixels
