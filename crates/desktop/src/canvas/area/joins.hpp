#pragma once
// What the document area calls of the other parts of the canvas (zoom,
// motion, render cache, transforms, menus, keys, frame requests), in the
// shape the area's frame uses them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/bars.hpp"
#include "quarn_desktop/canvas/page_frame.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_render/inspect.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::canvas {

struct DocView;


// Zoom and fit: the fit recomputation and the zoom gesture of the frame.
void fit_frame(DocView& view, const quarn_render::inspect::DocInfo& info, weft_ui::tk::Vec2 area_size);
// Answers the frame's zoom factor (1 without a zoom).
float zoom_gesture(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area);
// The zoom factor of this frame's Ctrl+wheel events (1 without one): what
// zooms while the toolkit smooths the wheel.
float wheel_zoom_factor(const weft_ui::tk::InputState& input);
// The zoom of this pass as the motion settings read it: while animation is
// off the factor the unsmoothed wheel left for the pass, else this pass's
// Ctrl+wheel; 1 without one. The page view, its page grid and the combine
// grid all zoom by it.
float frame_zoom(weft_ui::tk::Context& ctx);
void step_page(DocView& view, bool forward);

// Notice bars: drawn at the top of the area, whose height they take. A
// press on a bar's button is an intent, carried out by
// `carry_out_bar_action` once the frame has drawn (it may reload the
// document or open a dialog).
struct NoticeBarsOut {
  float height = 0.0f;
  std::optional<bars::BarAction> action;
};
NoticeBarsOut notice_bars(DocView& view, const quarn_engine::document::Document& document, weft_ui::tk::Ui& ui);
// The view's notice flags as the bars work on them, and their writing back.
bars::NoticeState notice_state(const DocView& view);
void write_back(const bars::NoticeState& state, DocView& to);
void carry_out_bar_action(QuarnApp& app, std::size_t view, bars::BarAction action);

// Motion of the frame: middle-button drag, edge scroll, wheel, fling and
// glide.
struct MotionInputs {
  bool gesture_gate = false;
  bool input_gate = false;
  bool reduced_motion = false;
  bool invert_middle_drag = false;
  float zoom_factor = 1;          // this frame's zoom gesture
  weft_ui::tk::Vec2 correction;   // the keyboard scroll: (vertical, horizontal)
};
FrameMotion motion_step(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area, const MotionInputs& in);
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
void plan_renders(DocView& view, std::span<const quarn_render::inspect::model::PageInfo> pages,
                  std::vector<RenderWish> wishes, std::vector<std::size_t> on_screen, std::vector<std::size_t> row,
                  float scale, std::uint64_t key, std::uint32_t max_side);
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


// Auto-scroll: reset, and its indicator.
void reset_auto_scroll(DocView& view);
void auto_scroll_paint(DocView& view, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area);
// Print-preview textures are released while the Print dialog is closed.
void release_print_previews(DocView& view);
// The body of the pages' context menu.
void page_context_menu(weft_ui::tk::Ui& menu, DocView& view, const PageFrame& frame, PageOut& out);

// Escape and Delete on the canvas, then the frame's requests carried out;
// the snapshot step waits for the frame to end (canvas::carry_out).
// `added_text_done`: ✓ of the added text box was pressed this frame.
void finish_area_frame(QuarnApp& app, std::size_t view, weft_ui::tk::Context& ctx, PageOut page_out,
                       bool added_text_done);

}  // namespace quarn_desktop::canvas
