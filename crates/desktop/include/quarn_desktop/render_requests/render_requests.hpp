#pragma once
// How a view asks the document's render pool for a page, in the render
// cache's vocabulary: the request key (a scale key, or a kind marker in its
// top bits) travels as quarn_render::raster::RenderRequest's `variant`, a
// text request has kind Text, and an interim raster (one that is not the
// view's exact raster at the current key) asks the renderer for its quick
// path through `interpreter_flag`. Opening a document asks for its first
// page's text before any view exists; the view finds that text by the same
// request, so both build it here.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_render/raster.hpp"

namespace quarn_desktop::render_requests {

using quarn_render::raster::RenderRequest;
using quarn_render::raster::Tile;
using PageIndex = std::size_t;
using ScaleKey = std::uint64_t;

// Key values and kind bits of requests.
inline constexpr ScaleKey kOutOfDate = ~0ull;
inline constexpr ScaleKey kThumbnailBit = 1ull << 63;
inline constexpr ScaleKey kTextKey = 1ull << 62;
inline constexpr ScaleKey kGridBit = 1ull << 61;
inline constexpr ScaleKey kPrintBit = 1ull << 60;
inline constexpr ScaleKey kGreyBit = 1ull << 59;
// Keys at or above this are kind markers, below it scale keys.
inline constexpr ScaleKey kKindBits = 1ull << 60;

// Scale × 65536 rounded, saturating (0 below zero or for NaN).
ScaleKey scale_key(double scale);

// The cache's reading of a pool request.
inline ScaleKey key_of(const RenderRequest& r) { return r.variant; }
inline bool text_only(const RenderRequest& r) { return r.kind == quarn_render::raster::RequestKind::Text; }
inline bool interim(const RenderRequest& r) { return r.interpreter_flag != 0; }
RenderRequest make_request(PageIndex page, ScaleKey key, std::optional<Tile> tile, float scale, bool text_only,
                           bool interim);
// Equal in scale (as numbers), key, interim, page, text-only and tile.
bool same_request(const RenderRequest& a, const RenderRequest& b);

}  // namespace quarn_desktop::render_requests
