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
  // The page without the comment over the comment's old place, so that
  // the comment is not seen twice; without it the old place shows through.
  StampLayer background;
  // Set when the move of this comment is applied: the layer then stays,
  // drawn at the comment's new place, until the page is drawn anew.
  bool outlives_page = false;
  // Gives both textures back.
  void release(weft_ui::tk::Context& ctx);
};

// What the stamp drag layers were made for: whether a stamp or signature
// was pressed for dragging with Select or Fill, the document's edit counter,
// and the pressed annotation.
struct StampKey {
  bool active = false;
  std::uint64_t changes = 0;
  std::size_t page = 0;
  std::size_t index = 0;
  bool operator==(const StampKey&) const = default;
};

// The page rendered without the dragged stamp (or image signature), on a
// render pool of its own, and the stamp itself: its rendered layer, or the
// signature's picture with its turn and opacity.
struct StampLayers {
  std::unique_ptr<quarn_render::raster::pool::RenderPool> pool;
  std::optional<std::uint64_t> requested;  // the scale key queued
  std::optional<std::uint64_t> received;   // the scale key the background shows
  std::optional<weft_ui::tk::TextureId> background;
  std::optional<StampLayer> stamp;
  struct Signature {
    weft_ui::tk::TextureId texture = 0;
    int rotation = 0;  // degrees
    float opacity = 1;
  };
  std::optional<Signature> signature;
};

struct SignatureDrag {
  std::optional<CommentLayer> comment;
  // The comment whose layer could not be built, not tried again until the
  // gesture names another.
  std::optional<std::array<std::uint64_t, 3>> failed;

  StampKey key;
  // Set when a move or resize of the stamp was applied, so its layers stay
  // until the page's fresh rendering arrives.
  bool keep = false;
  std::optional<StampLayers> layers;
  // The dragged image signature's width over height as shown.
  std::optional<float> aspect;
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
// kept as comment_layer_stays says, advanced and painted where
// the move puts the comment (unless `paint` is false); dropped otherwise.
void comment_drag(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view,
                  const quarn_engine::document::Document& doc, std::size_t page, const xform::PageXform& xf,
                  float render_scale, bool paint);

// Whether the comment layer stays this frame, with the document at edit
// counter `changes`: while its own move runs at that counter, while the
// edit moving it waits, or, once that move is applied, while no move runs
// and its page is still out of date.
bool comment_layer_stays(const DocView& view, const CommentLayer& layer, std::uint64_t changes);

// The comment of the page whose rendered preview is on screen, if any.
std::optional<std::pair<std::size_t, std::size_t>> previewed(const DocView& view, std::size_t page);

// One page's step of the stamp drag, after the page tools: the layers are
// made when a stamp or image signature is pressed with Select or Fill, the
// background rendered on their own pool at the page's scale (at most 2048
// pixels on the longer side), and, while the stamp is moved or resized (or
// its edit waits, or it was just applied), the page drawn without it and
// the stamp where the pointer takes it.
void stamp_drag(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view,
                const quarn_engine::document::Document& doc, std::size_t page, const xform::PageXform& xf,
                float render_scale, bool select_or_fill);

// The stamp whose drag layers are made (page, annotation index), if any.
std::optional<std::pair<std::size_t, std::size_t>> stamp_layers_of(const DocView& view);

// The background's scale for a page whose longer side is `longer` points:
// the frame's scale, capped at 2048 pixels; and its key.
float background_scale(float render_scale, float longer);
std::uint64_t scale_key(float scale);

// Gives the layers' textures back and forgets them.
void drop_stamp_layers(weft_ui::tk::Context& ctx, SignatureDrag& drag);

}  // namespace quarn_desktop::canvas::signature_drag
