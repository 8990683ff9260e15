/*
 * Renders one item of a page as a texture of its own and paints it wherever a drag puts the page
 * rectangle. A plan turns the item's rectangle and the wanted scale into a pixel tile and a key;
 * updating queues that tile on the layer's pool and collects the result on a later call; painting
 * uses whatever texture is held. The key ties these together: request, result, failure and texture
 * are all matched by it. Updating has to come before painting, since it also sets the rectangle
 * that painting checks.
 */
#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::canvas::signature_drag {

namespace tk = weft_ui::tk;

namespace {

// The longer side of a rendered region, in pixels.
constexpr float kLongestSide = 2048.0f;

// The negated test sends NaN to 0 along with zero and negative values, so the cast only sees
// numbers that fit.
std::uint32_t clamp_pixels(double v, std::uint32_t most) {
  if (!(v > 0)) return 0;
  return v >= most ? most : static_cast<std::uint32_t>(v);
}

float saturated_fraction(std::uint64_t part, std::uint32_t whole) {
  const double f = static_cast<double>(part) / std::max<std::uint32_t>(whole, 1);
  return f >= std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : static_cast<float>(f);
}

}  // namespace

// Gives nothing when a number is not finite or the page would have no pixels. The scale is cut so
// that the item's longer side stays within 2048 pixels: an item 100 points wide and 50 high gets
// at most 20.48, whatever the zoom.
std::optional<RegionPlan> plan_region(const std::array<float, 4>& item, const xform::PageInfo& page,
                                      float wanted_scale) {
  // The item on the page as displayed, in points from its top-left corner:
  // y runs down, and the page's own rotation (clockwise) turns the axes.
  const double bx0 = page.bbox[0], by0 = page.bbox[1], by1 = page.bbox[3];
  const double w = std::max<double>(page.bbox[2] - bx0, 0.001), h = std::max<double>(by1 - by0, 0.001);
  const double sw = page.size[0], sh = page.size[1];
  // At 90 degrees the unturned height runs along the displayed width. On a 600 by 800 box shown as
  // 800 by 600, the bottom-left corner (right 0, down 800) lands at (0, 0), the displayed
  // top-left.
  const auto shown = [&](double x, double y) -> std::pair<double, double> {
    const double right = x - bx0, down = by1 - y;  // from the unturned page's top-left corner
    switch (page.rotation % 360) {
      case 90: return {(h - down) * (sw / h), right * (sh / w)};
      case 180: return {(w - right) * (sw / w), (h - down) * (sh / h)};
      case 270: return {down * (sw / h), (w - right) * (sh / w)};
      default: return {right * (sw / w), down * (sh / h)};
    }
  };
  const auto [ax, ay] = shown(item[0], item[3]);
  const auto [bx, by] = shown(item[2], item[1]);
  // Turning can swap which corner is left or upper, so the two mapped corners are sorted again.
  const double x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
  const double limit = kLongestSide / std::max({x1 - x0, y1 - y0, 1.0});
  const double scale = std::isnan(wanted_scale) ? limit : std::min<double>(wanted_scale, limit);
  const double pw = std::ceil(sw * scale), ph = std::ceil(sh * scale);
  for (const double v : {x0, x1, y0, y1, limit, scale, pw, ph})
    if (!std::isfinite(v)) return std::nullopt;
  // Converting a float beyond the 32-bit range to an integer is undefined, so such page sizes are
  // refused before the casts below.
  if (!(scale > 0) || pw < 1 || ph < 1 || pw > std::numeric_limits<std::uint32_t>::max() ||
      ph > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  RegionPlan plan;
  plan.scale = static_cast<float>(scale);
  // Scales that agree to the thousandth share a key and thus a rendering: 1.2345 gives 1234.
  plan.key = scale_key(plan.scale);
  plan.page_width = static_cast<std::uint32_t>(pw);
  plan.page_height = static_cast<std::uint32_t>(ph);
  plan.item = xform::Rect{{static_cast<float>(x0 / std::max(sw, 0.001)), static_cast<float>(y0 / std::max(sh, 0.001))},
                          {static_cast<float>(x1 / std::max(sw, 0.001)), static_cast<float>(y1 / std::max(sh, 0.001))}};
  // One pixel more than the item on every side hides the seam with the
  // page below.
  plan.left = clamp_pixels(std::floor(x0 * scale) - 1, plan.page_width);
  plan.top = clamp_pixels(std::floor(y0 * scale) - 1, plan.page_height);
  // An item from 10 to 20 points at scale 1.5 covers pixels 15 to 30; with the margin the tile
  // runs from 14 to 31, 17 pixels wide.
  const std::uint32_t right = clamp_pixels(std::ceil(x1 * scale) + 1, plan.page_width);
  const std::uint32_t bottom = clamp_pixels(std::ceil(y1 * scale) + 1, plan.page_height);
  // Clamping to the page can leave nothing of an item outside it; the tile still keeps one pixel
  // each way.
  plan.width = std::max<std::uint32_t>(right > plan.left ? right - plan.left : 0, 1);
  plan.height = std::max<std::uint32_t>(bottom > plan.top ? bottom - plan.top : 0, 1);
  return plan;
}

// Meant to be called every frame until it returns Current. A tile is queued only when the key
// changes, and a failure is remembered under its key, so later calls with that key return
// Impossible without reading the pool.
Update StampLayer::update(tk::Context& ctx, std::size_t page, const xform::PageInfo& info, float wanted_scale) {
  if (!pool) return Update::Impossible;
  const auto plan = plan_region(item, info, wanted_scale);
  if (!plan) return Update::Impossible;
  shown = plan->item;
  if (requested != plan->key) {
    quarn_render::raster::RenderRequest r;
    r.page = page;
    r.scale = plan->scale;
    r.tile = quarn_render::raster::Tile{plan->left, plan->top, plan->width, plan->height};
    r.variant = plan->key;
    pool->set_queue({r});
    requested = plan->key;
  }
  if (failed == plan->key) return Update::Impossible;
  // A result for an earlier scale carries another variant and is dropped here.
  if (auto done = pool->try_recv(); done && done->request.variant == plan->key) {
    auto image = done->error || done->pixels.empty()
                     ? std::expected<tk::ColorImage, std::string>(std::unexpected(std::string()))
                     : cache::texture_image(done->width, done->height, done->pixels.bytes(), ctx.max_texture_side());
    if (!image) {
      failed = plan->key;
      return Update::Impossible;
    }
    const tk::TextureId id = ctx.load_texture("signature-drag-stamp", *image);
    if (texture) ctx.free_texture(texture->id);
    // The region is kept as fractions of the page, so the texture still lands correctly at another
    // zoom while a sharper one is awaited. Pixels 14 to 31 of a 100 pixel page become 0.14 to
    // 0.31. The sum is taken in 64 bits so it cannot wrap.
    const auto& t = *done->request.tile;
    texture = Texture{id, plan->key,
                      xform::Rect{{saturated_fraction(t.x, plan->page_width), saturated_fraction(t.y, plan->page_height)},
                                  {saturated_fraction(std::uint64_t{t.x} + t.width, plan->page_width),
                                   saturated_fraction(std::uint64_t{t.y} + t.height, plan->page_height)}}};
  }
  // NotYet can still mean that an older, coarser or finer texture is there to paint.
  return texture && texture->key == plan->key ? Update::Current : Update::NotYet;
}

void StampLayer::paint(const tk::Painter& painter, const xform::PageXform& xf) const {
  if (!texture || !shown) return;
  // The item's own size on screen decides, not the region around it, which
  // is always a pixel larger.
  const tk::Vec2 a = xf.screen_of(shown->min), b = xf.screen_of(shown->max);
  if (std::abs(b.x - a.x) < 0.01f || std::abs(b.y - a.y) < 0.01f) return;
  xf.paint_image_region(painter, texture->id, texture->region, xform::Rect{{0, 0}, {1, 1}});
}

// Only the texture goes; the requested key stays, so another update at the same scale would queue
// nothing. Callers discard the layer or its pool afterwards.
void StampLayer::release(tk::Context& ctx) {
  if (texture) ctx.free_texture(texture->id);
  texture.reset();
}

}  // namespace quarn_desktop::canvas::signature_drag
