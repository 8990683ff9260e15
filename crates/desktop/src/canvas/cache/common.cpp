// Sizes of the render cache, the pixels-to-texture step and the read-only
// questions other parts of the program ask of the cache.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quarn_desktop/canvas/cache.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::cache {

namespace {

// The negated test also sends a NaN to 0. Casting a double outside the target range is undefined,
// hence both limits.
std::uint32_t saturate_u32(double v) {
  if (!(v >= 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

// 2 pixels per point at a zoom of 1.5 give a scale of 4.
float render_scale(float pixels_per_point, float zoom) { return pixels_per_point * zoom * 4.0f / 3.0f; }

std::pair<std::uint32_t, std::uint32_t> raster_size(float w, float h, float scale) {
  auto side = [scale](float v) {
    // The 0.01 absorbs rounding noise: 612 at the float nearest 4/3 gives about 816.00002, which
    // would otherwise round up to 817.
    const double px = std::ceil(static_cast<double>(v) * scale - 0.01);
    return std::max<std::uint32_t>(1, saturate_u32(px));
  };
  return {side(w), side(h)};
}

// Four bytes a pixel: 1024 × 1024 gives 4194304. Overflow gives the largest value, so a huge
// raster can't pass for a small one.
std::uint64_t texture_bytes(std::uint64_t width, std::uint64_t height) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(width, height, &out) || __builtin_mul_overflow(out, 4ull, &out))
    return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::size_t TileKeyHash::operator()(const TileKey& k) const noexcept {
  std::uint64_t h = mix(0, k.page);
  h = mix(h, k.key);
  // x fills the upper 32 bits and y the lower, so tiles at (0, 1024) and (1024, 0) feed different
  // words to the hash.
  h = mix(h, (static_cast<std::uint64_t>(k.x) << 32) | k.y);
  return static_cast<std::size_t>(h);
}

std::size_t FormOverlayHash::operator()(const FormOverlay& f) const noexcept {
  return static_cast<std::size_t>(mix(std::hash<std::string>()(f.field), f.page));
}

// Textures wait one round: those released since the last call move to retired, and the next call
// frees them. The old retired ones must go first, as the move overwrites that list.
void free_released(RenderCache& cache, weft_ui::tk::Context& ctx) {
  for (TextureId id : cache.retired) ctx.free_texture(id);
  cache.retired = std::move(cache.released);
  cache.released.clear();
}

std::expected<weft_ui::tk::ColorImage, std::string> texture_image(std::uint32_t width, std::uint32_t height,
                                                                  std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t max_side) {
  if (width == 0 || height == 0) return std::unexpected("the raster has no pixels");
  if (width > max_side || height > max_side)
    return std::unexpected(fmt::format("the raster is {} × {} pixels, larger than the GPU's {}", width, height, max_side));
  const std::uint64_t bytes = texture_bytes(width, height);
  // The copy below takes pixels.size() bytes, so that must match the image's own size exactly.
  if (bytes != pixels.size())
    return std::unexpected(fmt::format("the raster holds {} bytes, not the {} of {} × {} pixels", pixels.size(),
                                       bytes, width, height));
  weft_ui::tk::ColorImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  static_assert(sizeof(weft_ui::tk::Color32) == 4);
  std::memcpy(image.pixels.data(), pixels.data(), pixels.size());
  return image;
}

weft_ui::tk::ColorImage grayscale(weft_ui::tk::ColorImage image) {
  for (auto& px : image.pixels) {
    double r = px.r, g = px.g, b = px.b;
    const double a = px.a / 255.0;
    const bool partial = px.a > 0 && px.a < 255;
    // Colours are treated as premultiplied, so partly transparent pixels are divided by alpha
    // before weighting and multiplied again after. A zero alpha is left out to avoid dividing by
    // zero. Opaque pure red becomes 76, and alpha itself stays unchanged.
    if (partial) r /= a, g /= a, b /= a;
    double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    if (partial) luma *= a;
    const auto v = static_cast<std::uint8_t>(std::clamp(std::round(luma), 0.0, 255.0));
    px.r = px.g = px.b = v;
  }
  return image;
}

std::optional<TextureId> page_raster(const RenderCache& cache, PageIndex page) {
  auto it = cache.page_rasters.find(page);
  if (it == cache.page_rasters.end()) return std::nullopt;
  return it->second.texture;
}

std::vector<std::pair<PageIndex, std::string>> page_errors(const RenderCache& cache) {
  std::vector<std::pair<PageIndex, std::string>> out(cache.render_errors.begin(), cache.render_errors.end());
  // Sorted by page, so the result doesn't depend on the order in which the map is walked.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// Either a marked whole-page raster or one stale tile is enough.
bool page_out_of_date(const RenderCache& cache, PageIndex page) {
  if (auto it = cache.page_rasters.find(page); it != cache.page_rasters.end() && it->second.key == kOutOfDate)
    return true;
  return std::any_of(cache.stale_tiles.begin(), cache.stale_tiles.end(),
                     [page](const TileKey& k) { return k.page == page; });
}

RasterMemory raster_memory(const RenderCache& cache) {
  // Sums stay at the largest value instead of wrapping round to a small one.
  auto add = [](std::size_t a, std::uint64_t b) {
    std::size_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::size_t>::max();
    return out;
  };
  RasterMemory m;
  m.thumbnail_count = cache.thumbnails.size();
  for (const auto& [page, tex] : cache.thumbnails) m.thumbnail_bytes = add(m.thumbnail_bytes, tex.bytes());
  m.page_count = cache.page_rasters.size();
  for (const auto& [page, tex] : cache.page_rasters) m.page_bytes = add(m.page_bytes, tex.bytes());
  m.tile_count = cache.tiles.size();
  for (const auto& [key, tex] : cache.tiles) m.tile_bytes = add(m.tile_bytes, tex.bytes());
  m.thumbnail_demand = cache.thumbnail_demand.size();
  m.pending_requests = cache.sent_queue.size();
  return m;
}

}  // namespace quarn_desktop::canvas::cache
