#pragma once
// The image tool of Edit mode: the geometry between what the user drags on
// screen (points, y down) and what the page stores (the placement matrix
// in user space, y up), the painters of its frames and live previews, and
// the per-page input that selects, moves, resizes, rotates, crops and
// deletes page images. A gesture ends in at most one queued edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/image_tool.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::edit_text_ui::image {

using tool_states::image::ImageToolState;
using tool_states::image::kDragMove;
using tool_states::image::kDragRotate;
using tool_states::image::kNoDrag;

using canvas::ImageObb;
using canvas::PageImage;
using canvas::Placement;
using canvas::xform::PageInfo;
using canvas::xform::PageXform;
using weft_ui::tk::Color32;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;
// Four screen points in the order of the image's own unit square:
// (0,0), (1,0), (1,1), (0,1).
using Quad = std::array<Vec2, 4>;
using UserBox = std::array<double, 4>;  // x0, y0, x1, y1

// The eight frame handles, clockwise from the top-left corner. "Top" is the
// image's own top (its first sample row), so on a turned image it follows
// the image.
enum class ImageHandle : std::uint8_t {
  TopLeft,
  Top,
  TopRight,
  Right,
  BottomRight,
  Bottom,
  BottomLeft,
  Left
};

inline constexpr Color32 kAccent{20, 115, 230, 255};
// The largest image file read for a picture: what the image decoder may
// take in memory.
inline constexpr std::uint64_t kImageFileLimit = 256'000'000;

// A screen point in user space of `page`; (0, 0) for a page the list lacks.
std::pair<double, double> screen_to_user(const PageXform& xf, const std::vector<PageInfo>& pages,
                                         std::size_t page, Vec2 point);
// The user-space box a screen rectangle covers, smaller coordinates first;
// none for a page the list lacks.
std::optional<UserBox> user_box(const PageXform& xf, const std::vector<PageInfo>& pages, std::size_t page,
                                Rect rect);
// The placement whose unit square lands on the quad's corners 0, 1 and 3.
Placement resize_frame(const Quad& quad, const PageXform& xf, const std::vector<PageInfo>& pages,
                       std::size_t page);
// The placement after dragging `handle` by (dx, dy) in user space, the
// opposite side fixed and no side below 5 units; none when the numbers
// can't be used, so the caller keeps the frame of the press.
std::optional<Placement> resize_affine_frame(const Placement& m, ImageHandle handle, double dx, double dy,
                                             bool keep_aspect);
// Inside the quad, edges included, either winding; a degenerate quad holds
// nothing.
bool quad_contains(const Quad& quad, Vec2 point);
// The crop kept inside the frame, each side at least 6 points (or the whole
// frame, when smaller) from the frame's opposite side.
Rect clamp_crop(Rect frame, Rect crop);

void picture_frame(const weft_ui::tk::Painter& painter, const ImageObb& obb, Rect rect, Color32 fill,
                   weft_ui::tk::Stroke stroke);
// The page raster's pixels under `source` drawn into `target`.
void mapped_picture(const weft_ui::tk::Painter& painter, const PageXform& xf, weft_ui::tk::TextureId texture,
                    const Quad& source, const Quad& target);
// The axis-aligned form: `erase` painted white, then `source` stretched
// onto `target`, clipped to the page.
void stretched_picture(const weft_ui::tk::Painter& painter, const PageXform& xf,
                       weft_ui::tk::TextureId texture, std::span<const Rect> erase, Rect source, Rect target);

// What the page input hands the image tool for one page in one frame.
struct ImageInput {
  const weft_ui::tk::Response* response = nullptr;  // the pages' interaction
  PageXform xf;
  const canvas::xform::DocInfo* info = nullptr;
  std::size_t page = 0;
  std::optional<Vec2> pointer;       // over the canvas
  std::optional<Vec2> press_origin;  // of the primary button
  bool primary_down = false;
  bool secondary_clicked = false;           // or a long touch
  bool interact = false;                    // presses, clicks and keys act on this page
  std::optional<std::size_t> router_image;  // the page router's image target, when it is one
  // The page router decides who takes a press on this page: a drag starts
  // only on the image it gave the press to.
  bool routed = false;
  // Whether a new press or click may be taken; an earlier section or a
  // paragraph under the pointer may have it.
  bool take_press = true;
};

// The tool's frame on one page: draws outlines, the selection and the
// previews, reads the pointer and keys, and queues the edit a finished
// gesture makes. True when it used the pointer this frame.
bool image_input(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const ImageInput& in,
                 std::span<const PageImage> images, canvas::DocView& view);

// The topmost image whose placement lies under the screen point and whose
// own shape holds it.
std::optional<std::size_t> image_at(const ImageInput& in, std::span<const PageImage> images, Vec2 point);

// The handle of the selected image under the point, less than 8 points
// from it: 0..7 the handles in ImageHandle order, kDragRotate the rotation
// handle; with the handle's offset from the box's centre. `visible` is the
// clip of the painter image_input is given.
struct HandleAt {
  std::uint8_t handle = 0;
  Vec2 offset;
};
std::optional<HandleAt> handle_at(const ImageInput& in, const PageImage& image, Vec2 point, Rect visible);

// The temporary flag image_input sets when a secondary click selected an
// image and the image menu should open.
bool take_menu_request(weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::tools::edit_text_ui::image
