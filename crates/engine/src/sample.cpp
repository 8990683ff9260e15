/*
 * Estimates the paper and ink colours around a text block by rendering a small part of its page.
 * sample_colours turns the block's corners into display coordinates, widens them by a margin,
 * renders that rectangle from the document's current bytes, and sorts the pixels by luminance into
 * two groups. The paper is the median of the outer group and the ink the mean of the darkest part
 * of the inner one. Any step that leaves an empty area or fails to render ends in nullopt.
 */
#include "sample.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_cos/writer.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::detail {

namespace {

// Page units of surroundings added on each side, so that there is paper to sample beyond the ring.
constexpr double kMargin = 4;
constexpr double kScale = 3;
constexpr double kMaxPixels = 4000000;
constexpr double kContrast = 0.25;

double luminance(const Rgb& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

}  // namespace

std::optional<std::pair<Rgb, Rgb>> sample_colours(const quarn_cos::document::Document& document,
                                                  std::array<double, 4> block,
                                                  const quarn_render::inspect::model::PageInfo& page,
                                                  std::size_t page_index) {
  // The block in the page's display coordinates (top left origin).
  double bw = std::max(static_cast<double>(page.bbox[2]) - page.bbox[0], 0.001);
  // The floor of 0.001 keeps a page box without width or height from causing a division by zero in
  // map.
  double bh = std::max(static_cast<double>(page.bbox[3]) - page.bbox[1], 0.001);
  double dw = page.size[0], dh = page.size[1];
  auto map = [&](double px, double py) {
    // Position as a fraction of the page box, with y still growing upwards; the switch turns it
    // and flips it to a top left origin. Unrotated, the lower left corner (0, 0) becomes (0, 1),
    // the bottom of the display.
    double x = (px - page.bbox[0]) / bw, y = (py - page.bbox[1]) / bh, u, v;
    switch (page.rotation) {
      case 90:
        u = y, v = x;
        break;
      case 180:
        u = 1 - x, v = y;
        break;
      case 270:
        u = 1 - y, v = 1 - x;
        break;
      default:
        u = x, v = 1 - y;
    }
    return std::pair(u * dw, v * dh);
  };
  auto [ax, ay] = map(block[0], block[1]);
  auto [bx, by] = map(block[2], block[3]);
  // Flips and turns can swap the corners, so the smaller and larger values are sorted out again
  // here.
  std::array<double, 4> rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  for (double v : rect) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(rect[2] > rect[0] && rect[3] > rect[1])) return std::nullopt;

  // The region around it, in whole pixels, about 4 million at most.
  std::array<double, 4> region{rect[0] - kMargin, rect[1] - kMargin, rect[2] + kMargin, rect[3] + kMargin};
  double area = (region[2] - region[0]) * (region[3] - region[1]);
  double scale = kScale;
  // Pixels grow with the square of the scale, hence the root: a region of 1000 by 1000 units would
  // need 9 million pixels at scale 3, so the scale drops to 2.
  if (area * kScale * kScale > kMaxPixels) scale = kScale * std::sqrt(kMaxPixels / (area * kScale * kScale));
  auto px = [&](double v, double limit) { return std::clamp(std::floor(v * scale), 0.0, std::floor(limit * scale)); };
  double x0 = px(region[0], dw), y0 = px(region[1], dh), x1 = px(region[2], dw), y1 = px(region[3], dh);
  // Clamping to the page leaves nothing of a region that lies wholly outside it.
  if (!(x1 > x0 && y1 > y0)) return std::nullopt;

  // Render only that rectangle of the document as it is now.
  doc_state::SharedBytes bytes = document.source;
  // The source bytes lack edits held only in memory, so a changed document is written out first
  // and the render shows its present state.
  if (!document.modified_objects().empty() || !bytes) {
    auto written = quarn_cos::writer::write_incremental(document, doc_state::write_options(std::nullopt, false));
    if (!written) return std::nullopt;
    bytes = std::make_shared<const quarn_cos::Contents>(std::move(*written));
  }
  quarn_render::raster::PageRenderer renderer(bytes, quarn_render::raster::RenderConfig{});
  quarn_render::raster::RenderRequest request;
  request.page = page_index;
  request.scale = static_cast<float>(scale);
  request.tile = quarn_render::raster::Tile{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                            static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
  auto rendered = renderer.render(request);
  if (rendered.error || rendered.pixels.empty()) return std::nullopt;

  // Pixels inside the block are ink; those beyond a thin ring are paper.
  double ring = std::clamp((rect[3] - rect[1]) * 0.1, 0.5, 2.0);
  std::vector<Rgb> text, background;
  const auto& pixels = rendered.pixels;
  auto data = pixels.bytes();
  for (std::uint32_t row = 0; row < pixels.height(); ++row) {
    for (std::uint32_t col = 0; col < pixels.width(); ++col) {
      // The pixel's centre, taken back from tile pixels to display units so it can be compared
      // with rect.
      double cx = (x0 + col + 0.5) / scale, cy = (y0 + row + 0.5) / scale;
      const auto* p = &data[(static_cast<std::size_t>(row) * pixels.width() + col) * 4];
      Rgb c{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
      if (cx >= rect[0] && cx <= rect[2] && cy >= rect[1] && cy <= rect[3]) {
        text.push_back(c);
      } else if (cx < rect[0] - ring || cx > rect[2] + ring || cy < rect[1] - ring || cy > rect[3] + ring) {
        background.push_back(c);
      }
    }
  }
  auto darker = [](const Rgb& a, const Rgb& b) { return luminance(a) < luminance(b); };
  std::stable_sort(text.begin(), text.end(), darker);
  std::stable_sort(background.begin(), background.end(), darker);
  Rgb paper = background.empty() ? Rgb{1, 1, 1} : background[background.size() / 2];
  Rgb ink{0, 0, 0};
  if (!text.empty()) {
    // The darkest eighth, rounded up so that one pixel is enough: 20 pixels give 3. Averaging the
    // whole block would mix in the paper between the letters.
    std::size_t n = (text.size() + 7) / 8;
    for (std::size_t i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) ink[k] += text[i][k] / static_cast<double>(n);
    }
  }
  // Too little contrast (light text on a dark band included): black ink.
  if (luminance(paper) - luminance(ink) < kContrast) ink = {0, 0, 0};
  return std::pair(paper, ink);
}

// The result points into `blocks`, so it lasts only as long as that vector is left unchanged.
const quarn_edit::text::blocks::TextBlock* sampled_block(const std::vector<quarn_edit::text::blocks::TextBlock>& blocks,
                                                         std::size_t index) {
  if (index >= blocks.size() || !blocks[index].editable) return nullptr;
  return &blocks[index];
}

}  // namespace quarn_engine::detail
