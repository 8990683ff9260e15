/*
 * Turns a captured window image into a JSON answer holding a base64 PNG, either of the whole
 * window or of one region. A Geometry notes the window's size in points, and screenshot_png
 * divides the image's pixel size by it to get the scale that carries a region from points to
 * pixels. The checks run in an order that matters, since each one makes the arithmetic after it
 * valid. A refusal is returned as error text in the Answer.
 */
#include <cmath>

#include <fmt/format.h>

#include "quarn_desktop/control/control.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/base64.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop::control::screenshot {

using nlohmann::json;

namespace {
// Applied twice: to the raw RGBA bytes before encoding and to the finished PNG. At 4 bytes a pixel
// it admits 33,554,432 pixels. Both error texts spell the number out, so they must change along
// with it.
constexpr std::uint64_t kEncodeLimit = 134217728;

// JSON has no form for NaN or infinity, so such a value is written as null.
json number(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }

// Negative results become 0 because callers convert to an unsigned type, where -1 would turn into
// a huge coordinate. 10.5 gives 11, and -0.5 rounds to -1 and then gives 0.
std::int64_t round_pixel(float v) {
  const float r = std::round(v);  // half away from zero
  return r < 0 ? 0 : static_cast<std::int64_t>(r);
}
}  // namespace

Geometry Geometry::current(const tk::Context& ctx, std::uint64_t epoch) {
  const weft_ui::shell::FrameInput& input = weft_ui::shell::frame_input(ctx);
  Geometry g;
  // Without a known window size the toolkit's screen rectangle is used, and pixels_per_point keeps
  // its default. An inner width of 1200 at zoom 1.5 gives 800 points.
  if (input.inner_size[0] > 0 && input.inner_size[1] > 0) {
    // In points, as the frame is laid out: the window's size over the zoom.
    g.width = static_cast<float>(input.inner_size[0]) / ctx.zoom_factor();
    g.height = static_cast<float>(input.inner_size[1]) / ctx.zoom_factor();
    g.pixels_per_point = input.pixels_per_point > 0 ? input.pixels_per_point : 1.0f;
  } else {
    g.width = ctx.screen_rect().width();
    g.height = ctx.screen_rect().height();
  }
  g.epoch = epoch;
  return g;
}

Answer screenshot_png(const tk::ColorImage& image, const Geometry& planned, const std::optional<tk::Rect>& region) {
  auto fail = [](std::string text) { return Answer(std::unexpected(std::move(text))); };
  if (image.width == 0 || image.height == 0) return fail("the screenshot has no pixels");
  // Both sizes are divisors below, so zero, negative and non-finite values have to stop here.
  if (!std::isfinite(planned.width) || !std::isfinite(planned.height) || planned.width <= 0 || planned.height <= 0)
    return fail("the window has no capturable size");
  if (region) {
    const tk::Rect& r = *region;
    // The strict comparison of min with max refuses an empty region, while edges that lie exactly
    // on the window's border are accepted.
    const bool inside = r.is_finite() && 0 <= r.min.x && r.min.x < r.max.x && r.max.x <= planned.width &&
                        0 <= r.min.y && r.min.y < r.max.y && r.max.y <= planned.height;
    if (!inside) return fail("the region must lie inside the window");
  }
  const float sx = static_cast<float>(image.width) / planned.width;
  const float sy = static_cast<float>(image.height) / planned.height;
  // Catches an image that doesn't belong to the planned size, such as one taken across a resize. A
  // 1600x900 image for an 800x600 window gives scales 2 and 1.5, and the gap of 0.5 exceeds the
  // 0.02 allowed.
  if (std::fabs(sx - sy) > std::max(sx, 1.0f) * 0.01f) return fail("the screenshot's aspect ratio does not match the window");
  std::uint64_t x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
  if (region) {
    // Each edge is rounded by itself, so regions that touch in points also touch in pixels: at
    // scale 2 an edge at 10.25 falls on pixel 21 for both. The cap at the image size keeps the
    // copy loop inside the pixel array.
    x0 = std::min<std::uint64_t>(round_pixel(region->min.x * sx), image.width);
    y0 = std::min<std::uint64_t>(round_pixel(region->min.y * sy), image.height);
    x1 = std::min<std::uint64_t>(round_pixel(region->max.x * sx), image.width);
    y1 = std::min<std::uint64_t>(round_pixel(region->max.y * sy), image.height);
    // A region thinner than a pixel can end here too: 0.1 to 0.2 at scale 2 rounds to 0 and 0.
    if (x1 <= x0 || y1 <= y0) return fail("the region is outside the window");
  }
  const std::uint64_t w = x1 - x0, h = y1 - y0;
  std::uint64_t count = 0;
  // Staying below 2^62 keeps the later count * 4 from overflowing 64 bits.
  if (__builtin_mul_overflow(w, h, &count) || count >= (std::uint64_t{1} << 62)) return fail("the screenshot region is too large");
  if (count * 4 > kEncodeLimit)
    return fail(fmt::format("the screenshot region would need {} bytes to encode, over the 134217728-byte encode limit",
                            count * 4));
  std::vector<std::uint8_t> straight;
  straight.reserve(count * 4);
  for (std::uint64_t y = y0; y < y1; ++y)
    for (std::uint64_t x = x0; x < x1; ++x) {
      const tk::Color32 c = image.pixels[y * image.width + x];
      std::uint8_t rgb[3] = {c.r, c.g, c.b};
      // Partly transparent pixels are scaled back from premultiplied to straight alpha, which PNG
      // stores: a channel of 64 at alpha 128 becomes 128. Alpha 0 is left out to avoid dividing by
      // zero, and 255 needs no change. The clamp covers a channel larger than its alpha.
      if (c.a > 0 && c.a < 255)
        for (std::uint8_t& v : rgb) {
          const float f = static_cast<float>(v) * (255.0f / static_cast<float>(c.a)) + 0.5f;
          v = static_cast<std::uint8_t>(std::min(std::max(f, 0.0f), 255.0f));
        }
      straight.insert(straight.end(), {rgb[0], rgb[1], rgb[2], c.a});
    }
  // A window is mostly runs of flat colour: unfiltered rows at the fastest
  // zlib level encode a full-HD window four to five times faster than
  // adaptive filters at level 6, in a file about a tenth larger.
  quarn_filters::codec::png::EncodeOptions options;
  options.level = 1;
  options.filters = quarn_filters::codec::png::Filters::None;
  options.opaque_as_rgb = false;
  auto png = quarn_filters::codec::png::encode(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4, straight,
                                                options);
  if (!png) return fail(std::string(png.error().message()));
  // The earlier check bounds only the raw pixels, and the PNG format adds bytes of its own around
  // them.
  if (png->size() > kEncodeLimit)
    return fail(fmt::format("the encoded screenshot is {} bytes, over the 134217728-byte encode limit", png->size()));
  // The scale reported is the one measured from the image, not planned.pixels_per_point. Width and
  // height are those of the crop, in pixels.
  return json{{"height", h}, {"pixels_per_point", number(sx)}, {"png_base64", quarn_platform::base64::encode(*png)},
              {"width", w}};
}

}  // namespace quarn_desktop::control::screenshot
