/*
 * Turns an area marked with a quick tool into a snapshot or a zoom, and carries the snapshot out.
 * Taking one converts the page rectangle to pixels, renders just that tile, checks its size,
 * changes the pixels to straight alpha and, if asked, puts them on the system clipboard as PNG.
 * Failures come back as message strings, and the first one ends the work.
 */
#include "quarn_desktop/canvas/snapshot.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/clipboard/clipboard.hpp"
#include "quarn_filters/codec/png.hpp"

namespace quarn_desktop::canvas::snapshot {

namespace {

namespace raster = quarn_render::raster;

// A float turned into an unsigned 32-bit count, saturating at both ends.
std::uint32_t saturate(float v) {
  if (!(v > 0)) return 0;
  // This is the largest float below 2 to the 32nd; anything above it would not fit the cast.
  if (v > 4294967040.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

float width_of(const std::array<float, 4>& r) {
  return r[2] - r[0];
}
float height_of(const std::array<float, 4>& r) {
  return r[3] - r[1];
}

}  // namespace

// Snapshots are measured on the page and zooms on screen. A snapshot area under 2 units either way
// does nothing, while a zoom area under 6 counts as a click: it zooms by 1.5 around its middle, so
// 50 becomes 64 and not 75. Corners must come in ascending order, as a negative width counts as
// too small.
MarkedAction marked_action(const MarkedArea& area, const state::QuickTool& tool, float zoom) {
  if (std::holds_alternative<state::tool::Snapshot>(tool)) {
    if (width_of(area.page_rect) >= 2 && height_of(area.page_rect) >= 2)
      return TakeSnapshot{area.page, area.page_rect};
    return std::monostate{};
  }
  if (std::holds_alternative<state::tool::MarqueeZoom>(tool)) {
    weft_ui::tk::Rect rect{{area.screen[0], area.screen[1]}, {area.screen[2], area.screen[3]}};
    if (width_of(area.screen) < 6 || height_of(area.screen) < 6)
      return ZoomAt{std::min(zoom * 1.5f, 64.0f),
                    {(area.screen[0] + area.screen[2]) / 2, (area.screen[1] + area.screen[3]) / 2}};
    return ZoomToRect{rect};
  }
  return std::monostate{};
}

float scale_for(std::optional<float> pixels_per_point, float zoom) {
  float m = pixels_per_point.value_or(2.0f) * zoom;
  // Clamping would let NaN through, so it becomes 0.5 here, and positive infinity becomes 8.
  if (!std::isfinite(m)) return m > 0 ? 8.0f : 0.5f;
  return std::clamp(m, 0.5f, 8.0f);
}

// The origin is rounded down and the size up, with at least one pixel each way. At scale 2,
// {10.25, 20, 50.5, 60} gives x 20, y 40, width 81 and height 80.
std::expected<PixelRect, std::string> pixel_rect(const std::array<float, 4>& r, float m) {
  for (float v : r)
    if (!std::isfinite(v)) return std::unexpected(std::string("the area is not a rectangle on the page"));
  PixelRect p;
  p.x = saturate(std::max(std::floor(r[0] * m), 0.0f));
  p.y = saturate(std::max(std::floor(r[1] * m), 0.0f));
  p.width = saturate(std::max(std::ceil((r[2] - r[0]) * m), 1.0f));
  p.height = saturate(std::max(std::ceil((r[3] - r[1]) * m), 1.0f));
  // Multiplied in 64 bits, since two 32-bit sides can overflow 32. The limit is checked before
  // anything is rendered.
  if (static_cast<std::uint64_t>(p.width) * p.height > kMaxPixels)
    return std::unexpected(std::string("the area is too large at this zoom"));
  return p;
}

std::expected<void, std::string> copy_to_clipboard(const SnapshotImage& image,
                                                   const quarn_platform::os_clipboard::Tools& tools) {
  auto png = quarn_filters::codec::png::encode(image.width, image.height, 4, image.rgba);
  if (!png) return std::unexpected(std::string(quarn_platform::os_clipboard::kNotConverted));
  return quarn_platform::os_clipboard::copy_png(*png, tools);
}

std::expected<SnapshotImage, std::string> take(const raster::SharedBytes& bytes, std::size_t page,
                                               const std::array<float, 4>& page_rect, float m,
                                               bool system_clipboard,
                                               const quarn_platform::os_clipboard::Tools& tools,
                                               const raster::RenderConfig& config) {
  if (!bytes) return std::unexpected(std::string("no document"));
  auto rect = pixel_rect(page_rect, m);
  if (!rect) return std::unexpected(rect.error());
  raster::PageRenderer renderer(bytes, config);
  raster::RenderRequest request;
  request.page = page;
  // The tile is in pixels at scale m, so the request must carry that same scale or another part of
  // the page would be drawn.
  request.tile = raster::Tile{rect->x, rect->y, rect->width, rect->height};
  request.scale = m;
  auto drawn = renderer.render(request);
  if (drawn.error) return std::unexpected(*drawn.error);
  const std::size_t want = static_cast<std::size_t>(drawn.width) * drawn.height * 4;
  auto pixels = drawn.pixels.bytes();
  // A tile of any other size than asked for is refused, and the byte count must match four per
  // pixel before the buffer is copied.
  if (drawn.width == 0 || drawn.height == 0 || pixels.size() != want || drawn.width != rect->width ||
      drawn.height != rect->height)
    return std::unexpected(std::string("the renderer gave no image of the area"));
  SnapshotImage image{drawn.width, drawn.height, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
  // The renderer's pixels are premultiplied; image files and other programs
  // expect straight alpha.
  clipboard::unpremultiply(image.rgba);
  if (system_clipboard) {
    // When the clipboard refuses the picture, the caller gets the error and not the image, though
    // it was rendered.
    auto copied = copy_to_clipboard(image, tools);
    if (!copied) return std::unexpected(copied.error());
  }
  return image;
}

}  // namespace quarn_desktop::canvas::snapshot
