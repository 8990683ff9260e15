#pragma once
// The drag preview of a comment being moved: the engine renders the comment
// alone (a copy of the page that holds only it, on a transparent ground)
// and the canvas draws that rendering where the pointer takes the comment,
// so the comment is seen as it will look instead of as an outline. Only the
// comment's own region is rendered, at most 2048 pixels on its longer side,
// on a render pool of the layer's own; the UI thread queues and polls and
// never waits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_render/raster/pool.hpp"
#include "weft_ui/tk/image.hpp"

namespace weft_ui::tk {
class Context;
class Painter;
}  // namespace weft_ui::tk

namespace quarn_desktop::canvas::signature_drag {

// The pixels of the item's region on the page rendered at a scale: the
// page's size in pixels, the region one pixel larger than the item on
// every side, and the key the rendering is known by.
struct RegionPlan {
  float scale = 0;
  std::uint64_t key = 0;
  std::uint32_t page_width = 0, page_height = 0;
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  xform::Rect item;  // the item itself, as fractions of the displayed page
};

// The plan for an item (x0, y0, x1, y1 in user space) on a page at the
// wanted scale (pixels per point), the longer side of the item capped at
// 2048 pixels; none when the numbers give no region.
std::optional<RegionPlan> plan_region(const std::array<float, 4>& item, const xform::PageInfo& page,
                                      float wanted_scale);

enum class Update : std::uint8_t { Impossible, Current, NotYet };

struct StampLayer {
  std::unique_ptr<quarn_render::raster::pool::RenderPool> pool;
  std::array<float, 4> item{};  // user space
  std::optional<std::uint64_t> requested;
  std::optional<std::uint64_t> failed;
  struct Texture {
    weft_ui::tk::TextureId id = 0;
    std::uint64_t key = 0;
    xform::Rect region;  // fractions of the displayed page
  };
  std::optional<Texture> texture;
  // Where the item itself lies, as fractions of the displayed page, from
  // the last update; a degenerate item is not drawn.
  std::optional<xform::Rect> shown;

  // Queues the rendering for the wanted scale when it changed and takes a
  // finished one without waiting.
  Update update(weft_ui::tk::Context& ctx, std::size_t page, const xform::PageInfo& info, float wanted_scale);
  // Draws the texture over its region of the page laid out by `xf`.
  void paint(const weft_ui::tk::Painter& painter, const xform::PageXform& xf) const;
  // Gives the texture back.
  void release(weft_ui::tk::Context& ctx);
};

// The layer of the comment being moved, and what it was made for.
struct CommentLayer {
  std::uint64_t changes = 0;
  std::size_t page = 0;
  std::size_t comment = 0;
  StampLayer layer;
};

struct SignatureDrag {
  std::optional<CommentLayer> comment;
  // The comment whose layer could not be built, not tried again until the
  // gesture names another.
  std::optional<std::array<std::uint64_t, 3>> failed;
};

}  // namespace quarn_desktop::canvas::signature_drag

namespace quarn_engine::document {
class Document;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::canvas::signature_drag {

// One page's step of the moved comment's preview, after the page tools and
// before the overlays: the layer is made when a move of one comment starts,
// kept while the move lasts or its edit waits, advanced and painted where
// the move puts the comment; dropped otherwise.
void comment_drag(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view,
                  const quarn_engine::document::Document& doc, std::size_t page, const xform::PageXform& xf,
                  float render_scale);

// The comment of the page whose rendered preview is on screen, if any.
std::optional<std::pair<std::size_t, std::size_t>> previewed(const DocView& view, std::size_t page);

}  // namespace quarn_desktop::canvas::signature_drag
