/*
 * Polls a render pool for a picture of a page and keeps the newest one as a texture. request
 * queues a page under a key made from its scale, and receive, called again on later frames,
 * uploads the matching result. PreviewRender holds the state they share: requested_key runs ahead
 * of received_key while a render is under way. A recorded failure stops both until reset.
 */
#include "quarn_desktop/canvas/background_renders.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"

namespace quarn_desktop::canvas::background {

// Scales are cut to the thousandth, so 1.3331 and 1.3339 share the key 1333.
std::uint64_t scale_key(float scale) {
  const double k = std::trunc(static_cast<double>(scale) * 1000.0);
  if (!(k > 0)) return 0;  // also a scale that is not a number
  if (k >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(k);
}

// With a cap of 2048 below the texture limit, a 612 by 792 page allows at most 2048 / 792, about
// 2.59. The floor of 1 keeps an empty page from dividing by zero.
float capped_scale(float render_scale, std::uint32_t max_texture_side, std::uint32_t cap,
                   const quarn_render::inspect::model::PageInfo& page) {
  const float side = static_cast<float>(std::min(max_texture_side, cap));
  const float longest = std::max({page.size[0], page.size[1], 1.0f});
  return std::min(render_scale, side / longest);
}

void request(PreviewRender& render, std::size_t page, float scale) {
  if (!render.pool || render.failure) return;
  const std::uint64_t key = scale_key(scale);
  if (render.requested_key == key) return;
  quarn_render::raster::RenderRequest r;
  r.page = page;
  r.scale = scale;
  // receive compares this variant with requested_key to tell a late result for an older scale from
  // the wanted one.
  r.variant = key;
  std::vector<quarn_render::raster::RenderRequest> queue{r};
  render.pool->set_queue(std::move(queue));
  render.requested_key = key;
}

namespace {

Received fail(PreviewRender& render, weft_ui::tk::Context& ctx, std::string why) {
  render.pool.reset();
  if (render.texture) ctx.free_texture(*render.texture);
  render.texture.reset();
  render.received_key.reset();
  render.failure = std::move(why);
  return Received::Failed;
}

}  // namespace

Received receive(PreviewRender& render, weft_ui::tk::Context& ctx) {
  if (render.failure) return Received::Failed;
  if (!render.pool) return Received::Waiting;
  Received answer = Received::Waiting;
  if (auto result = render.pool->try_recv()) {
    // An error counts even when it belongs to an older request.
    if (result->error) return fail(render, ctx, *result->error);
    if (render.requested_key == result->request.variant) {
      auto image = cache::texture_image(result->width, result->height, result->pixels.bytes(),
                                        ctx.max_texture_side());
      if (!image) return fail(render, ctx, image.error());
      if (render.texture) ctx.free_texture(*render.texture);
      render.texture = ctx.load_texture(render.label, *image);
      render.received_key = render.requested_key;
      answer = Received::Shown;
    }
  }
  // Asks for another frame while a result is outstanding, so that polling goes on without input.
  if (render.received_key != render.requested_key) ctx.request_repaint_after(0.016);
  return answer;
}

void reset(PreviewRender& render, weft_ui::tk::Context& ctx) {
  // Freed first, because the assignment below drops the handle.
  if (render.texture) ctx.free_texture(*render.texture);
  std::string label = std::move(render.label);
  render = PreviewRender{};
  render.label = std::move(label);
}

}  // namespace quarn_desktop::canvas::background
