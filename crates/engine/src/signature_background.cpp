#include "quarn_engine/signature_background.hpp"

#include <cmath>
#include <exception>

#include "quarn_platform/guard.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::signature_image {

std::expected<Raster, std::string> render_background(const ImageSignaturePreview& preview, float scale) {
  if (!std::isfinite(scale) || !(scale > 0)) return std::unexpected(std::string("preview scale must be finite and positive"));
  if (!preview.background || !quarn_render::raster::parse(preview.background))
    return std::unexpected(std::string("the document could not be parsed"));
  quarn_render::raster::RenderRequest request;
  request.page = preview.page;
  request.scale = scale;
  quarn_render::raster::RenderedPage page;
  try {
    quarn_render::raster::PageRenderer renderer(preview.background, preview.config);
    page = renderer.render(request);
  } catch (...) {
    return std::unexpected(quarn_platform::exception_text(std::current_exception()));
  }
  if (page.error) return std::unexpected(*page.error);
  Raster out{page.pixels.width(), page.pixels.height(), {}};
  const auto src = page.pixels.bytes();
  if (out.width == 0 || out.height == 0 || src.size() != static_cast<std::size_t>(out.width) * out.height * 4)
    return std::unexpected(std::string("the page could not be drawn at this size"));
  // The renderer premultiplies colour by alpha; image files do not.
  out.pixels.assign(src.begin(), src.end());
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    const std::uint8_t a = out.pixels[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>((out.pixels[i + c] * 255 + a / 2) / a);
  }
  return out;
}

}  // namespace quarn_engine::signature_image
