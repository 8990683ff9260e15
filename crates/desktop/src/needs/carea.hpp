#pragma once
// Stand-ins for what the document area calls of other parts of the canvas
// that are built alongside it. Each keeps the name and shape its owner gives
// it; the view fields below are the view's own once the full view exists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/page_frame.hpp"
#include "quarn_render/inspect.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarlApp;
}

namespace quarn_desktop::canvas {

struct DocView;

enum class PageLayout : std::uint8_t { Single = 0, TwoUp = 1 };
enum class Fit : std::uint8_t { Width = 0, Page = 1, Height = 2, None = 3 };

struct ZoomAnchor {
  std::size_t page = 0;
  float fx = 0.0f, fy = 0.0f;
  float sx = 0.0f, sy = 0.0f;
};
struct DestAnchor {
  std::size_t page = 0;
  std::optional<float> fx, fy;
  weft_ui::tk::Vec2 offset;
};

namespace xform {
struct PageXform {
  weft_ui::tk::Rect screen;
  std::array<float, 2> view_size{1.0f, 1.0f};
  std::uint16_t rotation = 0;
};
}  // namespace xform

// The layout, zoom and position fields of the view.
struct ViewFields {
  std::size_t page_count = 0;
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  PageLayout layout = PageLayout::Single;
  bool continuous = true;
  bool page_gaps = true;
  bool cover = false;
  std::uint16_t rotation = 0;
  bool organize = false;
  bool saved_view = false;  // full-screen presentation holds saved settings
  bool laid_out = false;
  weft_ui::tk::Rect viewport = weft_ui::tk::Rect::nothing();
  std::vector<std::pair<std::size_t, weft_ui::tk::Rect>> page_frames;
  std::vector<std::pair<std::size_t, xform::PageXform>> pages_on_screen;
  std::array<float, 2> last_area_size{800.0f, 600.0f};
  std::size_t current_page = 0;
  std::optional<std::pair<std::size_t, float>> scroll_to;
  std::optional<ZoomAnchor> zoom_anchor;
  std::array<float, 2> scroll_by{0.0f, 0.0f};
  std::optional<DestAnchor> dest_anchor;
  bool close_requested = false;
};
ViewFields& view_fields(DocView& view);

// Zoom and fit: the fit recomputation and the zoom gesture of the frame.
void fit_frame(DocView& view, const quarn_render::inspect::DocInfo& info, weft_ui::tk::Vec2 area_size);
void zoom_gesture(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area);
void step_page(DocView& view, bool forward);

// Notice bars: their height taken from the top of the area.
float notice_bars(QuarlApp& app, std::size_t view, weft_ui::tk::Ui& ui);

// Motion of the frame: middle-button drag, wheel, fling and glide.
FrameMotion motion_step(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area, bool gesture_gate,
                        bool input_gate);
bool auto_scroll_engaged(const DocView& view);
void stop_glide(DocView& view);

// Render cache.
struct PageTexture {
  weft_ui::tk::TextureId id = 0;
  std::uint64_t key = 0;
  std::uint32_t width = 0, height = 0;
};
std::optional<PageTexture> page_raster(const DocView& view, std::size_t page);
std::optional<std::string> page_error(const DocView& view, std::size_t page);
// The time the page started waiting for its raster, recorded when first asked.
double render_wait_since(DocView& view, std::size_t page, double now);
void plan_renders(DocView& view, std::vector<RenderWish> wishes, std::vector<std::size_t> on_screen);
// The whole-page wish of a drawn page of view size w × h points, and the
// tile wishes of the visible part (fractions of the page, unrotated) of a
// page too large for one texture, nearest the middle first.
RenderWish whole_page_wish(const DocView& view, std::size_t page, float w, float h, float scale,
                           std::uint64_t key, std::uint32_t max_side);
std::vector<RenderWish> tile_wishes(std::size_t page, float w, float h, float scale, std::uint64_t key,
                                    std::uint32_t max_side, weft_ui::tk::Rect visible_fraction);
struct TileTexture {
  weft_ui::tk::TextureId id = 0;
  std::uint64_t key = 0;
  float scale = 0.0f;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
std::vector<TileTexture> page_tiles(const DocView& view, std::size_t page);

// Page transforms.
void paint_image_suppressed(const xform::PageXform& xform, const weft_ui::tk::Painter& painter,
                            weft_ui::tk::TextureId texture, weft_ui::tk::Rect rect,
                            std::optional<weft_ui::tk::Rect> hole, bool whole_page);

// Auto-scroll: reset, and its indicator.
void reset_auto_scroll(DocView& view);
void auto_scroll_paint(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area);
// Print-preview textures are released while the Print dialog is closed.
void release_print_previews(DocView& view);
// The body of the pages' context menu.
void page_context_menu(weft_ui::tk::Ui& menu, DocView& view, const PageFrame& frame);
// The text-selection actions bar over the page area.
void selection_bar(QuarlApp& app, std::size_t view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area,
                   bool gesture_gate);

// Frame requests, carried out after drawing.
struct FrameRequests {
  PageOut page_out;
};
void apply_frame_requests(QuarlApp& app, std::size_t tab, weft_ui::tk::Context& ctx, FrameRequests requests);
// Escape and Delete on the canvas.
void canvas_keys(QuarlApp& app, std::size_t view, weft_ui::tk::Context& ctx, FrameRequests& requests);

}  // namespace quarn_desktop::canvas
