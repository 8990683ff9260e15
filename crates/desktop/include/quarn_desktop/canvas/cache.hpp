#pragma once
// The render cache of one view: page rasters, tiles, thumbnails, page text,
// planned and sent requests, errors and the memory budget.

namespace quarn_desktop::canvas::cache {

struct RenderCache {};

}  // namespace quarn_desktop::canvas::cache
