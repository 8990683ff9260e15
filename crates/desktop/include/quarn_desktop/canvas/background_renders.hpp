#pragma once
// Renders of a page as an editing tool wants it shown behind its live
// drawing (the page without the edited text, without a moved item, the item
// alone), each on its own one-worker pool over the tool's preview document,
// separate from the document's pool and the render cache. One request per
// pool at a time; a new one is queued only when the scale key changes, and
// results are polled without blocking on the UI thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quarn_render/inspect/model.hpp"
#include "quarn_render/raster/pool.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::background {

// The long-side caps of the text-edit and move previews, in pixels.
inline constexpr std::uint32_t kTextCap = 4096;
inline constexpr std::uint32_t kMoveCap = 2048;

// The integer part of 1000 × scale, saturating (not the page cache's key).
std::uint64_t scale_key(float scale);

// The frame's render scale, lowered so that the page's long side fits the
// smaller of the GPU's largest texture side and `cap`.
float capped_scale(float render_scale, std::uint32_t max_texture_side, std::uint32_t cap,
                   const quarn_render::inspect::model::PageInfo& page);

// One preview render: its pool, the keys of the request queued and of the
// texture held, and that texture.
struct PreviewRender {
  std::string label;  // the texture's name, "text-editor-background", …
  std::optional<quarn_render::raster::pool::RenderPool> pool;
  std::optional<std::uint64_t> requested_key;
  std::optional<std::uint64_t> received_key;
  std::optional<weft_ui::tk::TextureId> texture;
  // Why the preview ended early; once set nothing is asked again.
  std::optional<std::string> failure;
};

// Queues the page at that scale when its key is not the one asked for last;
// nothing without a pool.
void request(PreviewRender& render, std::size_t page, float scale);

enum class Received : std::uint8_t { Waiting, Shown, Failed };

// Takes one result without blocking. A failed render (or one whose pixels
// can't become a texture) drops the pool and the texture: Failed. A result
// for the key asked for last replaces the texture: Shown. Results of older
// keys are dropped. While the texture's key is not the one asked for, a
// repaint is asked for in 16 ms.
Received receive(PreviewRender& render, weft_ui::tk::Context& ctx);

// Lets the texture go and empties the state (a new target).
void reset(PreviewRender& render, weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::canvas::background
