#pragma once
// The transform of one drawn page: PDF user space, the page as rendered with
// its own rotation (view space, points, y down), the view turned by the
// user's extra rotation, and the screen. Built afresh for every drawn page in
// every frame and handed to everything that paints on the page or reads the
// pointer over it; also the on-screen box of a placed image and its handles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_edit/images.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/mesh.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::xform {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;
using PageInfo = quarn_render::inspect::model::PageInfo;
using DocInfo = quarn_render::inspect::DocInfo;
// x0, y0, x1, y1 in user space.
using UserRect = std::array<float, 4>;
using UserRect64 = std::array<double, 4>;
using Quad = std::array<weft_ui::tk::MeshVertex, 4>;

// A point of the unit square (y down) turned by r degrees clockwise, and
// back; any r other than 0, 90, 180 or 270 leaves the point where it is.
Vec2 turn(std::uint16_t r, Vec2 q);
Vec2 unturn(std::uint16_t r, Vec2 q);

struct PageXform {
  Rect screen;                            // the whole page as turned on screen
  std::array<float, 2> view_size{1, 1};  // the page's size after its own rotation
  std::uint16_t rotation = 0;             // the view rotation, clockwise

  // The transform of a page laid out at `screen`, its view size raised to
  // at least one point on each side.
  static PageXform of(Rect screen, const PageInfo& page, std::uint16_t rotation);

  // Screen position of a view-normalised point (0..1, y down).
  Vec2 screen_of(Vec2 q) const;
  // A screen point in the page's view coordinates; not clamped to the page.
  Vec2 screen_to_view(Vec2 p) const;
  // A point in the page's view coordinates on the screen.
  Vec2 view_to_screen(Vec2 v) const;
  // The screen rectangle of a user-space rectangle of page `page`; the empty
  // rectangle (Rect::nothing()) when the document has no such page.
  Rect user_rect(const DocInfo& info, std::size_t page, UserRect rect) const;
  // A user-space point of `page` on the screen (box floored at 0.001, the
  // page's view size relative to this transform's).
  Vec2 user_to_screen(const PageInfo& page, double x, double y) const;

  // The four vertices of a texture part over a view-normalised rectangle,
  // in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1), opaque white.
  Quad image_quad(Rect rect, Rect part) const;
  void paint_image(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, Rect rect) const;
  void paint_image_region(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, Rect rect,
                          Rect part) const;

  // A texture filling a user-space rectangle, turned counter-clockwise by a
  // multiple of 90 degrees and tinted.
  Quad user_image_quad(const PageInfo& page, UserRect64 rect, int rotation, weft_ui::tk::Color32 tint) const;
  void paint_user_image(const weft_ui::tk::Painter& painter, weft_ui::tk::TextureId texture, const PageInfo& page,
                        UserRect64 rect, int rotation, weft_ui::tk::Color32 tint) const;
};

// One painted piece of a texture with a hole: where (view-normalised) and
// which part of the texture.
struct Piece {
  Rect rect;
  Rect part;
  bool operator==(const Piece&) const = default;
};
// The pieces of `rect` outside `hole` (at most four), each with its texture
// part: the piece itself when the texture covers the whole page, else the
// piece relative to `rect`.
std::vector<Piece> suppressed_pieces(Rect rect, std::optional<Rect> hole, bool whole_page);
void paint_image_suppressed(const PageXform& xform, const weft_ui::tk::Painter& painter,
                            weft_ui::tk::TextureId texture, Rect rect, std::optional<Rect> hole, bool whole_page);

}  // namespace quarn_desktop::canvas::xform

namespace quarn_desktop::canvas {

using PageImage = quarn_edit::images::PageImage;
// a b c d e f: x = a·u + c·v + e, y = b·u + d·v + f.
using Placement = std::array<double, 6>;

// The oriented box of a placed image on screen.
struct ImageObb {
  // The unit square's (0,0), (1,0), (1,1), (0,1): bottom-left, bottom-right,
  // top-right and top-left of the upright image.
  std::array<xform::Vec2, 4> corners{};
  std::array<xform::Vec2, 4> mids{};  // bottom, right, top, left edges
  xform::Vec2 rotate_handle;          // 24 points beyond the top edge
  xform::Vec2 center;
  std::array<double, 2> x_axis{1, 0};
  std::array<double, 2> y_axis{0, 1};
  bool transformed = false;  // turned, skewed or mirrored on screen

  static ImageObb from_matrix(const Placement& m, const xform::PageXform& xform, const xform::DocInfo& info,
                              std::size_t page);
  static ImageObb from_image(const PageImage& image, const xform::PageXform& xform, const xform::DocInfo& info,
                             std::size_t page);
  // Handles 0..7 clockwise from the top-left corner; the cursor follows the
  // handle's place on screen.
  weft_ui::tk::CursorIcon handle_cursor(int handle) const;
};

// The bounding box of the image's own crop path, when it has one.
std::optional<xform::UserRect64> editor_crop_rect(const PageImage& image);

xform::Rect image_screen_rect(const PageImage& image, const xform::PageXform& xform, const xform::DocInfo& info,
                              std::size_t page);

// The image lists of pages as the image tools read them, taken once per page
// and document change count, not once per frame. A view keeps one.
struct EditImageCache {
  // The document's Answer spelled out, so that the views need not read the
  // document's header.
  using Listing = std::expected<std::vector<PageImage>, quarn_engine::error::EditError>;
  std::unordered_map<std::size_t, std::pair<std::uint64_t, Listing>> entries;
};

// The page's images, listed again after the document changed. A listing
// that failed (the document has no object layer, the page can't be read) is
// kept as that error until the next change, so the tools can tell "no
// images" from "couldn't list them".
const EditImageCache::Listing& cached_edit_images(EditImageCache& cache,
                                                  const quarn_engine::document::Document& document,
                                                  std::size_t page);

// The paragraphs of pages as the text tools and their hit targets read them,
// taken once per page and document change count: several pages on screen
// under Edit text would otherwise each be read again every frame. A view
// keeps one. A lookup hands out the listing itself, so a caller holding it
// keeps it even when a later lookup at a newer change count replaces the
// entry; a failed listing is kept as its error until the next change.
struct TextBlockCache {
  using Listing = std::expected<std::vector<quarn_edit::text::blocks::TextBlock>, quarn_engine::error::EditError>;
  std::unordered_map<std::size_t, std::pair<std::uint64_t, std::shared_ptr<const Listing>>> entries;
};

std::shared_ptr<const TextBlockCache::Listing> cached_text_blocks(TextBlockCache& cache,
                                                                  const quarn_engine::document::Document& document,
                                                                  std::size_t page);

}  // namespace quarn_desktop::canvas
