/*
 * Builds render requests and compares them, with the scale also held as a whole-number key in
 * steps of 1/65536.
 */
#include "quarn_desktop/render_requests/render_requests.hpp"

#include <cmath>

namespace quarn_desktop::render_requests {

ScaleKey scale_key(double scale) {
  // A scale of 1.5 gives 98304. Scales that round to the same step share a key.
  const double product = std::round(scale * 65536.0);
  if (!(product > 0)) return 0;  // negative, zero or NaN
  // From 2^64 on, the product would not fit a 64-bit key, and the cast would be undefined.
  if (product >= 18446744073709551616.0) return kOutOfDate;
  return static_cast<ScaleKey>(product);
}

RenderRequest make_request(PageIndex page, ScaleKey key, std::optional<Tile> tile, float scale, bool text, bool quick) {
  RenderRequest r;
  r.page = page;
  r.kind = text ? quarn_render::raster::RequestKind::Text : quarn_render::raster::RequestKind::Pixels;
  r.tile = tile;
  r.scale = scale;
  r.variant = key;
  r.interpreter_flag = quick ? 1 : 0;
  return r;
}

bool same_request(const RenderRequest& a, const RenderRequest& b) {
  return a.scale == b.scale && key_of(a) == key_of(b) && interim(a) == interim(b) && a.page == b.page &&
         text_only(a) == text_only(b) && a.tile == b.tile;
}

}  // namespace quarn_desktop::render_requests
