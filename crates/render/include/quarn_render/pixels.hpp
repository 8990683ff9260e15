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
  // Three bytes a pixel (red, green, blue, opaque) packed from the start of
  // the storage, over an earlier raster's storage: for a writer of image
  // files, which drops an opaque page's alpha anyway (PageRenderer's
  // render_rgb). The canvas takes only the words.
  static Pixels packed_rgb(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t>&& storage) {
    Pixels p;
    p.width_ = width;
    p.height_ = height;
    p.rgb_ = true;
    p.words_ = std::move(storage);
    p.words_.resize((static_cast<std::size_t>(width) * height * 3 + 3) / 4);
    return p;
  }
  // The storage, for a later raster; this raster is left empty.
  std::vector<std::uint32_t> take_storage() && {
    width_ = height_ = 0;
    rgb_ = false;
    return std::move(words_);
  }
  // Whether the pixels are packed_rgb's three bytes rather than words.
  bool rgb() const { return rgb_; }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool empty() const { return words_.empty(); }

  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(words_.data()), byte_count()};
  }
  std::span<std::uint8_t> bytes_mut() { return {reinterpret_cast<std::uint8_t*>(words_.data()), byte_count()}; }
  // Reserved capacity in pixels (the work queue's memory estimate counts it).
  std::size_t capacity() const { return words_.capacity(); }

 private:
  std::size_t byte_count() const {
    return rgb_ ? static_cast<std::size_t>(width_) * height_ * 3 : words_.size() * 4;
  }

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool rgb_ = false;
  std::vector<std::uint32_t> words_;
};

}  // namespace quarn_render::pixels
