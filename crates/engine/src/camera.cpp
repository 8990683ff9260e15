/*
 * Straightens a photographed page: the sheet's four corners are found, the area they enclose is
 * mapped onto an upright rectangle, and the cleaned-up result replaces the page. Corners enter and
 * leave in the page's user space, and both entry points convert them by way of the view and the
 * rendered pixels. Detection returns a quad that can be passed on as the corners to enhance.
 * Enhancing renders the page again at its own, usually finer scale, so no pixels are shared
 * between the two steps.
 */
#include "quarn_engine/camera.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "document_access.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_engine/camera_edges.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_optimize/samples.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::camera {

namespace {

using error::EditError;
using quarn_geom::perspective::Homography;
using quarn_geom::perspective::Point;

constexpr double kMaxPixels = 40000000;
constexpr float kFinest = 8.333333f;  // 600 dpi
constexpr float kScanResolution = 4.1666665f;  // 300 dpi
constexpr std::uint8_t kJpegQuality = 90;

std::expected<quarn_render::raster::RenderedPage, std::string> render(const document::Document& doc, std::size_t page,
                                                                       float scale) {
  quarn_render::raster::PageRenderer renderer(doc.current_bytes(), {});
  quarn_render::raster::RenderRequest request;
  request.page = page;
  request.kind = quarn_render::raster::RequestKind::Pixels;
  request.scale = scale;
  auto rendered = renderer.render(request);
  if (rendered.error) return std::unexpected(*rendered.error);
  // An empty raster becomes an error here, so callers can derive pixels per point from the width
  // without getting zero.
  if (rendered.width == 0 || rendered.height == 0) return std::unexpected(std::string("nothing was drawn"));
  return rendered;
}

// The largest pixels per point of the page's pictures; 300 dpi without any.
float photo_resolution(const quarn_cos::document::Document& cos, std::size_t page) {
  float best = 0;
  bool any = false;
  if (auto images = quarn_edit::images::page_images(cos, page)) {
    for (const auto& image : *images) {
      // A picture one pixel wide or high, such as a stretched line, says nothing useful about
      // resolution.
      if (image.width < 2 || image.height < 2) continue;
      const auto& m = image.matrix;
      // The matrix carries the unit square onto the page, so the length of (a, b) is the drawn
      // width: 2550 pixels across 612 points give about 4.17 pixels per point, or 300 dpi. The
      // lower bound avoids dividing by zero for a collapsed picture.
      const double across = image.width / std::max(std::hypot(m.a, m.b), 1e-6);
      const double down = image.height / std::max(std::hypot(m.c, m.d), 1e-6);
      const auto r = static_cast<float>(std::max(across, down));
      if (!std::isfinite(r)) continue;
      best = any ? std::max(best, r) : r;
      any = true;
    }
  }
  return any ? best : kScanResolution;
}

}  // namespace

std::expected<Warped, std::string> warp(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height,
                                        const Quad& corners) {
  // The division is tested first: once it holds, width * height * 4 cannot exceed the buffer's
  // size and so cannot wrap. The exact product then rejects leftover bytes.
  if (width == 0 || height == 0 || rgba.size() / 4 / width != height || rgba.size() != width * height * 4)
    return std::unexpected(std::string("the page could not be read as a picture"));
  auto q = quarn_geom::perspective::order_quad(corners);
  if (!q) return std::unexpected(std::string("the four corners must enclose an area (a convex quadrilateral)"));
  auto len = [](Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); };
  // The longer of each two opposite sides sets the output size, so the edge nearer the camera is
  // not reduced to the length of the farther one.
  const double W = std::max(len((*q)[0], (*q)[1]), len((*q)[3], (*q)[2]));
  const double H = std::max(len((*q)[0], (*q)[3]), len((*q)[1], (*q)[2]));
  // Both sides shrink by the same factor to keep the proportions: 10000 by 8000 gives sqrt(0.5),
  // hence 7071 by 5656, just under the limit.
  const double m = std::min(std::sqrt(kMaxPixels / std::max(W * H, 1.0)), 1.0);
  auto side = [](double v) { return std::isnan(v) ? 1.0 : std::max(std::floor(v), 1.0); };
  const double ow = side(W * m), oh = side(H * m);
  if (std::isinf(ow) || std::isinf(oh) || ow > 4294967295.0 || oh > 4294967295.0)
    return std::unexpected(std::string("the corners are out of range"));
  const auto out_w = static_cast<std::uint32_t>(ow), out_h = static_cast<std::uint32_t>(oh);
  // The map runs from the output to the source, so each output pixel looks up its own sample and
  // no holes appear. The rectangle's corners must be listed in the same order as those of the
  // ordered quad.
  auto map = Homography::from_points({Point{0, 0}, Point{ow, 0}, Point{ow, oh}, Point{0, oh}}, *q);
  if (!map) return std::unexpected(std::string("the four corners must not be in a line"));
  const auto& h = map->h;
  // Starts out white, which is what remains wherever the loop skips a pixel.
  Warped out{std::vector<std::uint8_t>(std::size_t{out_w} * out_h * 3, 255), out_w, out_h};
  const auto pw = static_cast<double>(width), ph = static_cast<double>(height);
  auto px = [&](std::size_t x, std::size_t y) { return rgba.data() + (y * width + x) * 4; };
  for (std::uint32_t y = 0; y < out_h; ++y)
    for (std::uint32_t x = 0; x < out_w; ++x) {
      // Positions are taken at pixel centres: half a pixel is added before mapping and taken off
      // again afterwards, so an identity map returns each pixel unchanged.
      const double cx = x + 0.5, cy = y + 0.5;
      const double w = h[6] * cx + h[7] * cy + h[8];
      if (!std::isfinite(w) || std::abs(w) < 1e-12) continue;
      const double sx = (h[0] * cx + h[1] * cy + h[2]) / w - 0.5;
      const double sy = (h[3] * cx + h[4] * cy + h[5]) / w - 0.5;
      if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
      // Reaches up to one pixel past the border, where the clamped indices repeat the edge: at sx
      // = -0.4 both columns become 0, so the edge pixel is taken whole.
      if (!(sx > -1 && sx < pw && sy > -1 && sy < ph)) continue;
      const double fx0 = std::floor(sx), fy0 = std::floor(sy);
      const double fx = sx - fx0, fy = sy - fy0;
      auto clampi = [](double v, std::size_t n) {
        return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(n - 1)));
      };
      const std::size_t x0 = clampi(fx0, width), x1 = clampi(fx0 + 1, width);
      const std::size_t y0 = clampi(fy0, height), y1 = clampi(fy0 + 1, height);
      std::array<double, 4> v{};
      for (std::size_t c = 0; c < 4; ++c) {
        const double top = px(x0, y0)[c] * (1 - fx) + px(x1, y0)[c] * fx;
        const double bottom = px(x0, y1)[c] * (1 - fx) + px(x1, y1)[c] * fx;
        v[c] = top * (1 - fy) + bottom * fy;
      }
      auto* o = out.rgb.data() + (std::size_t{y} * out_w + x) * 3;
      // Lays the pixel on white by adding what alpha lacks, which treats the colours as
      // premultiplied: 64 at alpha 128 becomes 64 + 127 = 191.
      for (std::size_t c = 0; c < 3; ++c) o[c] = camera_clean::to_sample(static_cast<float>(v[c] + 255.0 - v[3]));
    }
  return out;
}

std::optional<Quad> detect_camera_corners(session::Session& session, doc_state::DocId id, std::size_t page) {
  const auto* doc = session.get(id);
  if (!doc || page >= doc->info().pages.size()) return std::nullopt;
  const auto& info = doc->info().pages[page];
  const double dw = info.size[0], dh = info.size[1];
  // Brings the longer side to about 1200 pixels, whatever the page size: 792 points give a scale
  // of about 1.52.
  const auto scale = static_cast<float>(std::min(std::max(1200.0 / std::max({dw, dh, 1.0}), 0.05), 8.333333));
  auto rendered = render(*doc, page, scale);
  if (!rendered) return std::nullopt;
  auto found = camera_edges::detect_document(rendered->pixels.bytes(), rendered->width, rendered->height);
  if (!found) return std::nullopt;
  // Measured from the raster actually drawn, since its width is a whole number of pixels and may
  // not match the requested scale exactly.
  const double per_point = rendered->width / std::max(dw, 0.001);
  Quad out{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto [ux, uy] = info.view_to_user(static_cast<float>((*found)[i].x / per_point),
                                      static_cast<float>((*found)[i].y / per_point));
    out[i] = {ux, uy};
  }
  return out;
}

std::expected<void, EditError> enhance_camera_page_at(session::Session& session, doc_state::DocId id,
                                                      std::size_t page, const Quad& corners, camera_clean::Look look,
                                                      std::uint8_t level) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (doc->read_only_reason()) return std::unexpected(EditError::read_only(*doc->read_only_reason()));
  const auto& editor = DocumentAccess::editor(*doc);
  if (page >= doc->info().pages.size())
    return std::unexpected(EditError::failed(fmt::format("there is no page {}", page + 1)));
  const auto& info = doc->info().pages[page];
  const float dw = info.size[0], dh = info.size[1];
  // Pictures that cannot be listed leave the scan resolution; applying the
  // edit answers for a document the object layer cannot change.
  const float r = editor ? photo_resolution(editor->doc, page) : kScanResolution;
  // Keeps the resolution between 72 and 600 dpi before the pixel limit is applied.
  const float clamped = std::min(std::max(r, 1.0f), kFinest);
  // The scale at which the page would fill the pixel limit: about 9.1 for 612 by 792 points, so
  // the picture's resolution decides, but about 2.3 for 2448 by 3168, where the limit does.
  const float root = std::sqrt(40000000.0f / (std::max(dw, 1.0f) * std::max(dh, 1.0f)));
  const float scale = std::max(std::isnan(root) ? clamped : std::min(root, clamped), 0.01f);
  auto rendered = render(*doc, page, scale);
  if (!rendered)
    return std::unexpected(EditError::failed(fmt::format("page {} could not be rendered: {}", page + 1, rendered.error())));
  const double per_point = rendered->width / std::max(static_cast<double>(dw), 0.001);
  // The reverse of the conversion in detect_camera_corners: user space to view, then view to the
  // pixels of this render.
  Quad pixels{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto [vx, vy] = info.user_to_view(static_cast<float>(corners[i].x), static_cast<float>(corners[i].y));
    pixels[i] = {vx * per_point, vy * per_point};
  }
  auto warped = warp(rendered->pixels.bytes(), rendered->width, rendered->height, pixels);
  if (!warped) return std::unexpected(EditError::failed(warped.error()));
  auto looked = camera_clean::apply(warped->rgb, warped->width, warped->height, look, level);
  if (!looked) return std::unexpected(EditError::failed("the straightened page could not be cleaned up"));
  // The grey looks return one sample per pixel and the colour ones three, so the length tells them
  // apart.
  const bool grey = looked->size() == std::size_t{warped->width} * warped->height;
  std::pair<std::string, std::vector<std::uint8_t>> file;
  // Pure black and white goes into a lossless PNG, as JPEG would put grey fringes around the
  // letters.
  if (grey && look == camera_clean::Look::BlackAndWhite) {
    auto png = quarn_filters::codec::png::encode(warped->width, warped->height, 1, *looked);
    if (!png)
      return std::unexpected(
          EditError::failed(fmt::format("the straightened page could not be encoded: {}", png.error().message())));
    file = {"camera.png", std::move(*png)};
  } else {
    auto jpeg = quarn_optimize::images::jpeg(*looked, grey ? 1 : 3, warped->width, warped->height, kJpegQuality);
    if (!jpeg)
      return std::unexpected(EditError::failed("the straightened page could not be encoded: the JPEG encoder failed"));
    file = {"camera.jpg", std::move(*jpeg)};
  }
  // At 72 points to the inch, the render's pixels per point give the resolution of the new page:
  // 4.1666665 becomes 300 dpi.
  const double dpi = std::min(std::max(per_point * 72, 1.0), 1200.0);
  auto pdf = session.create_from_images_with_resolution({std::move(file)}, dpi);
  if (!pdf) return std::unexpected(pdf.error());
  // The first edit made to the document, so each failure above leaves it as it was. Page 0 of the
  // new one-page PDF takes the old page's place.
  return session::applied(
      session.apply(id, edit::Batch{"Enhance camera image", {edit::ReplacePages{{page}, "camera.pdf", *pdf, {0}}}}));
}

}  // namespace quarn_engine::camera
