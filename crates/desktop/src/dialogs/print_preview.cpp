/*
 * Decides which page images the print preview needs and at what scale, and supplies the geometry
 * for drawing them. preview_wishes picks pages from the shown sheet and its neighbours within a
 * memory budget; serve_wishes then drops stale images from the render cache and plans requests for
 * the rest, each tagged by render_key. Separately, label_areas draws pages through a callback and
 * lets content_box find their printed area, while cell_quad maps a placed page onto its sheet.
 * Only serve_wishes changes shared state, the cache it is given.
 */
#include "quarn_desktop/dialogs/print_preview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/cache.hpp"

namespace quarn_desktop::dialogs::print_preview {

namespace {

// Just under one, so a length that rounding left a hair short of 1 still passes.
constexpr double kTiny = 0.99999997;

// Four bytes a pixel, with each side rounded up: 595 by 842 at scale 0.5 is 298 x 421 x 4 =
// 501,832.
std::uint64_t image_bytes(const std::pair<double, double>& size, double scale) {
  const double w = std::ceil(size.first * scale), h = std::ceil(size.second * scale);
  return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
}

}  // namespace

std::vector<Wish> preview_wishes(std::span<const quarn_print::sheets::Sheet> sheets, std::size_t shown,
                                 std::span<const std::pair<double, double>> page_sizes, double pixels_per_point,
                                 double max_texture_side) {
  std::vector<Wish> wishes;
  std::vector<std::uint64_t> sizes;  // bytes of each wish
  std::uint64_t total = 0;
  if (sheets.empty()) return wishes;
  const std::size_t i = std::min(shown, sheets.size() - 1);
  // The order is the priority: the shown sheet, the next, then the previous. Earlier sheets use up
  // the budget first.
  std::vector<std::size_t> visit{i};
  if (i + 1 < sheets.size()) visit.push_back(i + 1);
  if (i > 0) visit.push_back(i - 1);
  for (std::size_t s : visit) {
    const auto& sheet = sheets[s];
    if (!std::isfinite(sheet.width) || !std::isfinite(sheet.height) || sheet.width < kTiny || sheet.height < kTiny)
      continue;
    const double fit = std::min(kSheetBoxWidth / sheet.width, kSheetBoxHeight / sheet.height);
    for (const auto& cell : sheet.cells) {
      if (cell.page >= page_sizes.size()) continue;
      const auto& size = page_sizes[cell.page];
      const double longer = std::max(size.first, size.second);
      // The length of the matrix's first column, so a rotation does not alter the scale: a = 0 and
      // b = 0.5 still give 0.5.
      double scale = std::hypot(cell.matrix.a, cell.matrix.b) * fit * pixels_per_point;
      if (!std::isfinite(longer) || !std::isfinite(scale) || longer < kTiny || scale < 0.05) continue;
      // The last limit keeps the longer side within one texture: 842 points and a limit of 2048
      // allow at most 2.43.
      scale = std::min({scale, 64.0, max_texture_side / longer});
      const std::uint64_t bytes = image_bytes(size, scale);
      auto it = std::ranges::find(wishes, cell.page, &Wish::page);
      if (it != wishes.end()) {
        const std::size_t k = static_cast<std::size_t>(it - wishes.begin());
        // A page placed twice keeps one wish at the larger scale, unless the growth would break
        // the budget; then the smaller stays. The old size is taken off before the new one is
        // added.
        if (scale > it->scale && total - sizes[k] + bytes <= kWishBudget) {
          total = total - sizes[k] + bytes;
          sizes[k] = bytes;
          it->scale = scale;
        }
      } else if (wishes.size() < kMaxWishes && (wishes.empty() || total + bytes <= kWishBudget)) {
        // The first wish is accepted even if it alone exceeds the budget, so there is something to
        // show. Both lists grow together, as sizes is read by the wish's index.
        wishes.push_back({cell.page, scale});
        sizes.push_back(bytes);
        total += bytes;
      }
    }
  }
  return wishes;
}

// The scale in steps of 1/65536, with high bits marking a print image and its colour: 0.5 in
// colour gives 0x1000000000008000. Scales closer than a step share a key.
std::uint64_t render_key(double scale, bool grayscale) {
  const double steps = std::round(scale * 65536.0);
  std::uint64_t key = 0;
  // Casting a double beyond the integer's range is undefined, so huge values are capped first; a
  // NaN fails both tests and leaves 0.
  if (steps >= 18446744073709551615.0)
    key = std::numeric_limits<std::uint64_t>::max();
  else if (steps > 0)
    key = static_cast<std::uint64_t>(steps);
  return key | (grayscale ? 0x1800000000000000ull : 0x1000000000000000ull);
}

// Removes unwanted images first, then plans what is still lacking. A change between grey and
// colour drops every image, since none fits the new setting.
void serve_wishes(canvas::cache::RenderCache& cache, std::span<const Wish> wishes, bool grayscale) {
  namespace cc = canvas::cache;
  auto wished = [&](std::size_t page) { return std::ranges::find(wishes, page, &Wish::page) != wishes.end(); };
  if (cache.print_previews_grey == grayscale) {
    for (auto it = cache.print_previews.begin(); it != cache.print_previews.end();) {
      if (wished(it->first)) {
        ++it;
      } else {
        // The texture is released before the erase, which destroys the entry that names it.
        cache.release(it->second.texture);
        it = cache.print_previews.erase(it);
      }
    }
  } else {
    cache.print_previews_grey = grayscale;
    for (const auto& [page, tex] : cache.print_previews) cache.release(tex.texture);
    cache.print_previews.clear();
  }
  for (const Wish& wish : wishes) {
    // A render on its way stays asked for, or its image would be turned
    // away when it arrives. The sent queue keeps a request after it was
    // answered; an answer is the page's image under the request's key.
    const auto held = cache.print_previews.find(wish.page);
    // The scale is left out of the match: a request under way at an older scale is planned again
    // as it was, and the new scale gets its turn once that one is answered.
    const auto sent = std::ranges::find_if(cache.sent_queue, [&](const cc::RenderRequest& r) {
      const cc::ScaleKey key = cc::key_of(r);
      return r.page == wish.page && !r.tile && (key & cc::kPrintBit) && !(key & (cc::kThumbnailBit | cc::kGridBit)) &&
             ((key & cc::kGreyBit) != 0) == cache.print_previews_grey &&
             !(held != cache.print_previews.end() && held->second.tag == key);
    });
    if (sent != cache.sent_queue.end()) {
      cache.planned.push_back(*sent);
      continue;
    }
    if (!std::isfinite(wish.scale) || wish.scale <= 0) continue;
    const std::uint64_t key = render_key(wish.scale, cache.print_previews_grey);
    if (held != cache.print_previews.end() && held->second.tag == key) continue;
    cc::RenderRequest request;
    request.page = wish.page;
    request.scale = static_cast<float>(wish.scale);
    request.variant = key;
    cache.planned.push_back(request);
  }
}

std::optional<quarn_geom::Rect> content_box(std::span<const std::uint8_t> rgba, std::size_t width_px,
                                            std::size_t height_px, double page_width, double page_height) {
  // Divides instead of multiplying the sides, which could overflow. A buffer too short for the
  // stated size gives no box.
  if (width_px == 0 || height_px == 0 || rgba.size() / 4 / width_px < height_px) return std::nullopt;
  // The upper limits are exclusive, so any hit makes x1 at least 1 and a 0 means that nothing was
  // found.
  std::size_t x0 = width_px, y0 = height_px, x1 = 0, y1 = 0;
  for (std::size_t y = 0; y < height_px; ++y)
    for (std::size_t x = 0; x < width_px; ++x) {
      const std::uint8_t* p = &rgba[(y * width_px + x) * 4];
      // Counts a pixel that is not nearly transparent and has at least one channel darker than
      // near white.
      if (p[3] > 16 && (p[0] < 240 || p[1] < 240 || p[2] < 240)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
  if (x1 == 0) return std::nullopt;
  const double W = static_cast<double>(width_px), H = static_cast<double>(height_px);
  // Image rows run down and page y runs up, so the lowest row gives the bottom edge. Rows 10 to 19
  // of 100 on a page 200 high span 160 to 180, or 158.5 to 181.5 with the margin, which may reach
  // past the page.
  return quarn_geom::Rect(static_cast<double>(x0) / W * page_width - 1.5,
                          (1 - static_cast<double>(y1) / H) * page_height - 1.5,
                          static_cast<double>(x1) / W * page_width + 1.5,
                          (1 - static_cast<double>(y0) / H) * page_height + 1.5);
}

// Sorted first, because unique removes only neighbouring duplicates; over the limit, the lowest
// page numbers are kept.
std::vector<std::uint64_t> box_pages(std::span<const std::uint64_t> pages) {
  std::vector<std::uint64_t> out(pages.begin(), pages.end());
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > kMaxBoxPages) out.resize(kMaxBoxPages);
  return out;
}

// The result has one entry per page of the document, left empty where a page was not asked for,
// could not be drawn or shows no content.
std::vector<std::optional<quarn_print::settings::LabelArea>> label_areas(
    std::span<const std::pair<double, double>> page_sizes, std::span<const std::uint64_t> pages,
    const std::vector<bool>& text_up, const DrawPage& draw) {
  std::vector<std::optional<quarn_print::settings::LabelArea>> out(page_sizes.size());
  for (std::uint64_t page : pages) {
    if (page >= page_sizes.size()) continue;
    const auto [w, h] = page_sizes[page];
    if (!(w > 0 && h > 0)) continue;
    // Aims at 1000 pixels on the longer side, so 842 points give 1.19; the clamp bounds very small
    // and very large pages.
    const double scale = std::clamp(1000.0 / std::max(w, h), 0.1, 4.0);
    const auto image = draw(page, scale);
    if (!image) continue;
    const auto rect = content_box(image->rgba, image->width, image->height, w, h);
    if (!rect) continue;
    out[page] = quarn_print::settings::LabelArea{*rect, page < text_up.size() && text_up[page]};
  }
  return out;
}

std::optional<Quad> cell_quad(const quarn_print::sheets::Cell& cell, double page_width, double page_height) {
  // The clip's corners may come in either order, so they are sorted and then cut to the page;
  // nothing left means no quad.
  const double x0 = std::max(std::min(cell.clip.x0, cell.clip.x1), 0.0);
  const double x1 = std::min(std::max(cell.clip.x0, cell.clip.x1), page_width);
  const double y0 = std::max(std::min(cell.clip.y0, cell.clip.y1), 0.0);
  const double y1 = std::min(std::max(cell.clip.y0, cell.clip.y1), page_height);
  if (!(x1 > x0 && y1 > y0) || page_width <= 0 || page_height <= 0) return std::nullopt;
  Quad q;
  const std::array<std::pair<double, double>, 4> at{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  const auto& m = cell.matrix;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto [x, y] = at[k];
    q.corners[k] = {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    // Texture v runs down while page y runs up, so the page's bottom edge, y = 0, takes v = 1.
    q.uv[k] = {x / page_width, 1 - y / page_height};
  }
  return q;
}

}  // namespace quarn_desktop::dialogs::print_preview
