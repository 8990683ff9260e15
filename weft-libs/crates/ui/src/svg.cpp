/*
 * Turns SVG text into a grid of straight-alpha pixels at a requested size. librsvg parses the
 * bytes and draws them through cairo into a temporary 32-bit surface, whose pixels are then copied
 * out with premultiplication undone. Bad sizes, empty input, a parse error, a failed surface or a
 * failed render give nullopt.
 */
#include "weft_ui/tk/svg.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace weft_ui::tk {

std::optional<ColorImage> rasterize_svg(std::string_view svg, int width, int height) {
  // Icons are small; anything beyond this is a caller's mistake, not a size to allocate.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || svg.empty()) return std::nullopt;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::unique_ptr<RsvgHandle, void (*)(RsvgHandle*)> own(handle, [](RsvgHandle* h) { g_object_unref(h); });
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> own_surface(surface, cairo_surface_destroy);
  // Cairo reports a failed creation through the surface's status and not through a null pointer,
  // so the status is what has to be tested.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  if (!ok) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_flush(surface);
  ColorImage out{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the stride in bytes, since cairo may pad a row beyond width times four.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = row[x];  // premultiplied, native endian
      unsigned a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
      // Undoes the premultiplication, rounding to nearest: alpha 128 with a stored 64 gives (64 *
      // 255 + 64) / 128 = 128. Zero alpha would divide by zero, so it yields 0.
      auto un = [a](unsigned v) { return static_cast<std::uint8_t>(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
      out.pixels[static_cast<std::size_t>(y) * width + x] = {un(r), un(g), un(b), static_cast<std::uint8_t>(a)};
    }
  }
  return out;
}

}  // namespace weft_ui::tk
