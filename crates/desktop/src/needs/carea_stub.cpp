/*
 * Gives the document area enough behaviour to draw and scroll while most of its helpers do nothing
 * or report nothing. The working parts are the per-document view fields, plain wheel scrolling,
 * the choice of what to render, image placement and the right-click claim. For rendering,
 * whole_page_wish asks for one picture of a page at a bounded size, and tile_wishes splits the
 * visible part into pieces. Both only return wishes; plan_renders here drops them.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "needs/carea.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

ViewFields& view_fields(DocView& view) {
  // Held beside the view until the view carries these fields itself.
  static std::map<std::uint64_t, ViewFields> fields;
  // The first request for a document creates its record with the defaults. Views of one document
  // share a record, and references stay valid as others are added because map nodes do not move.
  return fields[view.doc.value];
}

void fit_frame(DocView&, const quarn_render::inspect::DocInfo&, weft_ui::tk::Vec2) {}
void zoom_gesture(DocView&, weft_ui::tk::Ui&, weft_ui::tk::Rect) {}
void step_page(DocView&, bool) {}
float notice_bars(QuarlApp&, std::size_t, weft_ui::tk::Ui&) {
  return 0.0f;
}

FrameMotion motion_step(DocView&, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area, bool gesture_gate,
                        bool input_gate) {
  FrameMotion m;
  const auto& input = ui.ctx().input();
  // The wheel counts only with both gates open and the pointer inside the area; otherwise the
  // motion keeps its default values.
  if (gesture_gate && input_gate && input.pointer_pos && area.contains(*input.pointer_pos))
    m.wheel_scroll = input.wheel_delta;
  return m;
}
bool auto_scroll_engaged(const DocView&) {
  return false;
}
void stop_glide(DocView&) {}

std::optional<PageTexture> page_raster(const DocView&, std::size_t) {
  return std::nullopt;
}
std::optional<std::string> page_error(const DocView&, std::size_t) {
  return std::nullopt;
}
double render_wait_since(DocView&, std::size_t, double now) {
  // Nothing is recorded, so the wait measured from this result is zero at the time of the call.
  return now;
}
void plan_renders(DocView&, std::vector<RenderWish>, std::vector<std::size_t>) {}

RenderWish whole_page_wish(const DocView&, std::size_t page, float w, float h, float scale, std::uint64_t key,
                           std::uint32_t max_side) {
  float longer = std::max(std::max(w, 1.0f), std::max(h, 1.0f));
  float limit = static_cast<float>(std::min<std::uint32_t>(max_side, 4096));
  // A page too long for one texture is asked for at a reduced scale with a key of its own. With a
  // longer side of 1024 points, scale 5 and max_side 8192, 5120 pixels exceed 4096, so the scale
  // becomes 2 and the key 131072. The reduced key ignores the requested scale, so it stays the
  // same as zoom grows further.
  if (scale * longer > limit) {
    float reduced = static_cast<float>(std::min<std::uint32_t>(max_side, 2048)) / longer;
    return {page, static_cast<std::uint64_t>(std::llround(reduced * 65536.0)), reduced, std::nullopt};
  }
  return {page, key, scale, std::nullopt};
}

std::vector<RenderWish> tile_wishes(std::size_t page, float w, float h, float scale, std::uint64_t key,
                                    std::uint32_t max_side, weft_ui::tk::Rect f) {
  auto px = [&](float side) {
    // The 0.01 taken off before rounding up keeps a tiny float excess from adding a pixel:
    // 1224.005 gives 1224. A side is at least one pixel.
    return static_cast<std::uint32_t>(std::max(1.0, std::ceil(std::max(side, 1.0f) * scale - 0.01)));
  };
  std::uint32_t W = px(w), H = px(h);
  float base = std::isfinite(scale) && scale > 0 ? std::clamp(scale / 6 * 1024, 1024.0f, 4096.0f) : 1024.0f;
  // The tile side grows with the scale and is at least a quarter of the longer page side, up to
  // 4096. At scale 10 a page of 612 by 792 points is 6120 by 7920 pixels; the base is 1706, the
  // quarter 1980, so tiles are 1980 wide if max_side allows.
  std::uint32_t t0 = std::max(static_cast<std::uint32_t>(base), std::min((std::max(W, H) + 3) / 4, 4096u));
  // The floor of 64 wins even over a smaller max_side, so the divisions by T below cannot be by
  // zero.
  std::uint32_t T = std::max(64u, std::min(max_side, t0));
  auto lo = [](float u, std::uint32_t n) {
    return static_cast<std::uint32_t>(std::floor(std::max(0.0f, u) * n));
  };
  auto hi = [](float u, std::uint32_t n) {
    return std::min(n, static_cast<std::uint32_t>(std::ceil(std::min(1.0f, u) * n)));
  };
  std::uint32_t x0 = lo(f.min.x, W), x1 = hi(f.max.x, W), y0 = lo(f.min.y, H), y1 = hi(f.max.y, H);
  std::vector<RenderWish> out;
  // Leaving here when nothing is visible also protects the unsigned y1 - 1 and x1 - 1 below, which
  // would wrap at zero.
  if (x1 <= x0 || y1 <= y0) return out;
  struct Cell {
    std::uint32_t col, row;
    double d;
  };
  std::vector<Cell> cells;
  double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  // The upper bounds are exclusive, hence the minus one: a visible part ending at pixel 1980 with
  // tiles of 1980 needs only the first row.
  for (std::uint32_t r = y0 / T; r <= (y1 - 1) / T; ++r)
    for (std::uint32_t c = x0 / T; c <= (x1 - 1) / T; ++c)
      cells.push_back({c, r, std::fabs(c * T + T / 2.0 - cx) + std::fabs(r * T + T / 2.0 - cy)});
  // Nearest the middle comes first, by horizontal plus vertical distance; the stable sort keeps
  // equal tiles in row order.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.d < b.d; });
  for (const Cell& c : cells) {
    std::uint32_t x = c.col * T, y = c.row * T;
    // Tiles at the right and bottom edges are cut to the page: in a width of 6120 the fourth
    // column starts at 5940 and is 180 wide.
    std::uint32_t tw = std::min(T, W - x), th = std::min(T, H - y);
    if (tw == 0 || th == 0) continue;
    out.push_back({page, key, scale, RenderWish::TileRect{x, y, tw, th}});
  }
  return out;
}

std::vector<TileTexture> page_tiles(const DocView&, std::size_t) {
  return {};
}

void paint_image_suppressed(const xform::PageXform& xform, const weft_ui::tk::Painter& painter,
                            weft_ui::tk::TextureId texture, weft_ui::tk::Rect rect,
                            std::optional<weft_ui::tk::Rect>, bool) {
  // The rectangle is in fractions of the page: 0.5 to 1 across a page drawn from x 100 with width
  // 600 lands on 400 to 700.
  weft_ui::tk::Rect screen = xform.screen;
  weft_ui::tk::Rect r = weft_ui::tk::Rect::from_min_max(
      {screen.min.x + rect.min.x * screen.width(), screen.min.y + rect.min.y * screen.height()},
      {screen.min.x + rect.max.x * screen.width(), screen.min.y + rect.max.y * screen.height()});
  painter.image(texture, r, weft_ui::tk::Color32::white());
}

void apply_frame_requests(QuarlApp&, std::size_t, weft_ui::tk::Context&, FrameRequests) {}
void canvas_keys(QuarlApp&, std::size_t, weft_ui::tk::Context&, FrameRequests&) {}
void reset_auto_scroll(DocView&) {}
void auto_scroll_paint(DocView&, weft_ui::tk::Ui&, weft_ui::tk::Rect) {}
void release_print_previews(DocView&) {}
void page_context_menu(weft_ui::tk::Ui&, DocView&, const PageFrame&) {}
void selection_bar(QuarlApp&, std::size_t, weft_ui::tk::Ui&, weft_ui::tk::Rect, bool) {}

std::optional<weft_ui::tk::Vec2> PageFrame::right_click_on(weft_ui::tk::Rect page_rect) {
  if (context_claimed || !response || !response->secondary_clicked || !pointer_present) return std::nullopt;
  if (!page_rect.contains(pointer_pos)) return std::nullopt;
  // Claimed only once the point is inside this page, so a miss leaves the click for the next page
  // asked, and a hit stops later pages taking it.
  context_claimed = true;
  return pointer_pos;
}

}  // namespace quarn_desktop::canvas
