#pragma once
// Previews of comments while they are dragged: a stamp apart from the page
// it lies on, and chosen comments by themselves. The layers that hold only
// comments are drawn on a transparent background.

#include <cstddef>

#include "quarn_engine/doc_state.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_engine::stamp_preview {

struct StampPreview {
  quarn_render::raster::RenderConfig config;
  doc_state::SharedBytes background;  // the page without the stamp
  doc_state::SharedBytes stamp;       // the stamp alone
  std::size_t page = 0;

  quarn_render::raster::pool::RenderPool background_renderer() const;
  quarn_render::raster::pool::RenderPool stamp_renderer() const;
};

struct CommentLayer {
  quarn_render::raster::RenderConfig config;
  doc_state::SharedBytes bytes;  // the page with the chosen comments alone
  std::size_t page = 0;

  quarn_render::raster::pool::RenderPool renderer() const;
};

}  // namespace quarn_engine::stamp_preview
