#pragma once
// Previews of a page while its text or added items are edited, and of the
// document without one kind of page mark. Each is a snapshot: the bytes of
// a changed copy of the document with the render configuration as it was
// when the preview was made. Copies share the bytes.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "quarn_engine/doc_state.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_engine::text_preview {

struct TextEditPreview {
  quarn_render::raster::RenderConfig config;
  doc_state::SharedBytes bytes;
  std::size_t page = 0;

  // A pool of one worker drawing the changed copy.
  quarn_render::raster::pool::RenderPool renderer() const;
  // The page of the changed copy, drawn once on the caller's thread by a
  // renderer of its own. The scale must be finite and positive.
  std::expected<quarn_render::raster::RenderedPage, std::string> render_background(float scale) const;
};

struct UnmarkedPages {
  quarn_render::raster::RenderConfig config;
  // Made on the first successful render and kept; dropped when a render
  // fails or aborts, so the next call starts afresh.
  std::optional<quarn_render::raster::PageRenderer> page_renderer;
  doc_state::SharedBytes bytes;

  quarn_render::raster::pool::RenderPool renderer() const;
  // Renders on the caller's thread. The scale must be finite and positive.
  std::expected<quarn_render::raster::RenderedPage, std::string> render_page(std::size_t page, float scale);
};

}  // namespace quarn_engine::text_preview
