#pragma once
// Images: pixel buffers, textures and the completion object of screenshots.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "weft_ui/tk/geom.hpp"

namespace weft_ui::tk {

// Straight RGBA pixels, row by row. Width and height are 64-bit because
// screenshots arrive from outside and are checked before use.
struct ColorImage {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<Color32> pixels;
};

// A texture known to the renderer; 0 is none.
using TextureId = std::uintptr_t;

// The renderer side of textures. The window shell implements it over OpenGL;
// headless contexts use one that keeps the pixels in memory.
class TextureManager {
 public:
  virtual ~TextureManager() = default;
  virtual TextureId upload(const ColorImage& image) = 0;
  // Replaces the pixels of a texture, same size.
  virtual void update(TextureId id, const ColorImage& image) = 0;
  virtual void free(TextureId id) = 0;
  // The largest width or height a texture may have.
  virtual std::uint32_t max_side() { return kHeadlessMaxTextureSide; }

  // What renderers without a GPU report as the largest side.
  static constexpr std::uint32_t kHeadlessMaxTextureSide = 8192;
};

// The one-shot completion of a screenshot request: the window shell takes the
// function out (leaving nothing behind) and calls it once with the image, or
// drops it without calling.
class ScreenshotCompletion {
 public:
  using Fn = std::function<void(std::shared_ptr<const ColorImage>)>;
  explicit ScreenshotCompletion(Fn fn) : fn_(std::move(fn)) {}
  std::optional<Fn> take() {
    std::lock_guard lock(mutex_);
    std::optional<Fn> out = std::move(fn_);
    fn_.reset();
    return out;
  }

 private:
  std::mutex mutex_;
  std::optional<Fn> fn_;
};
using ScreenshotCallback = std::shared_ptr<ScreenshotCompletion>;

// An image source handed to the image loader: the loader caches by URI, so
// equal URIs must carry equal bytes.
struct ImageSource {
  std::string uri;
  std::shared_ptr<const std::string> bytes;
};

}  // namespace weft_ui::tk
