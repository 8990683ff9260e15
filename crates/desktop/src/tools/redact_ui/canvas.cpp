// The redaction tool on a drawn page: a rectangle dragged over empty page
// space, or text selected with it, becomes the view's mark request, which
// the canvas turns into one redaction mark after the frame.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/tools/comments/state.hpp"
#include "quarn_desktop/tools/redact_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "tools/page_drag.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::redact_ui {

namespace tk = weft_ui::tk;
using canvas::DocView;
using canvas::page_input::PageGeom;
using canvas::page_input::PageToolCx;

namespace {

// The drag, its box and the checks in overlay all pass this same key, which is how they refer to
// one drag.
constexpr std::string_view kDrag = "redact-area";
// Smaller areas are taken for a click that wobbled.
constexpr float kMinArea = 3.0f;

// Gives false while the page's text is not in the cache, so until then a press on a word can start
// an area. The glyph boxes are in view coordinates, hence the conversion, and their edges count as
// inside.
bool on_glyph(const DocView& view, const PageGeom& geom, tk::Vec2 screen) {
  const auto it = view.cache.page_text.find(geom.page);
  if (it == view.cache.page_text.end() || !it->second) return false;
  const tk::Vec2 v = geom.xf.screen_to_view(screen);
  return std::any_of(it->second->glyphs.begin(), it->second->glyphs.end(), [&](const auto& g) {
    return g.rect[0] <= v.x && v.x <= g.rect[2] && g.rect[1] <= v.y && v.y <= g.rect[3];
  });
}

// A press on a word is left to text selection.
bool starts_area(const DocView& view, const PageGeom& geom, tk::Vec2 at) {
  // Another owner of the page's gesture also keeps an area from starting.
  return !view.gesture_owner.owner_on(geom.page) && !on_glyph(view, geom, at);
}

}  // namespace

bool area_drag(tk::Context& ctx, DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  const page_drag::Outcome out = page_drag::drag(ctx, view, cx, geom, kDrag, kMinArea, starts_area, page_drag::Begin::AtPress);
  if (out.rect) {
    const auto [x0, y0, x1, y1] = *out.rect;
    // The corners run along the y1 edge and then along the y0 edge: a drag of 10, 20, 50, 40 gives
    // 10, 40, 50, 40, 10, 20, 50, 20. overlay fills the same request from selected text.
    view.requests.text_mark = canvas::TextMarkRequest{geom.page, {Quad{x0, y1, x1, y1, x0, y0, x1, y0}}};
  }
  // The crosshair shows off the words, also while a drag runs.
  if (cx.pointer.pointer && geom.xf.screen.contains(*cx.pointer.pointer) &&
      !on_glyph(view, geom, *cx.pointer.pointer))
    view.hit_hints.claim(canvas::page_cursor::Layer::L0, {std::nullopt, tk::CursorIcon::Crosshair});
  return out.active;
}

bool area_box(tk::Context& ctx, const tk::Painter& painter, const DocView& view, const PageToolCx& cx,
              const PageGeom& geom) {
  // The red box of the drag under way, not clipped to the page.
  const auto box = page_drag::shown(ctx, view, cx, geom, kDrag);
  if (!box) return false;
  // The outline's red at alpha 31, already multiplied: 227 * 31 / 255 is about 27 and 34 * 31 /
  // 255 about 4.
  painter.rect_filled(*box, 0.0f, tk::Color32::premultiplied(27, 4, 4, 31));
  // The inset is half the stroke width, which keeps a line centred on the path within the box.
  painter.rect_stroke(box->shrink(0.75f), 0.0f, {1.5f, tk::Color32::rgb(227, 34, 34)});
  return true;
}

void overlay(tk::Context& ctx, const tk::Painter& painter, DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  if (area_box(ctx, painter, view, cx, geom)) return;
  // The release that ends an area drag is no text drag.
  if (page_drag::take_ended(ctx, view, geom, kDrag) || page_drag::running(ctx, view, kDrag)) return;
  if (!cx.edit_enabled || !cx.response || !cx.document) return;
  // A double click selects without a drag, so no drag stop would report it.
  const bool double_click = cx.response->clicked && view.selection.clicks.count >= 2;
  if (!cx.response->drag_stopped && !double_click) return;
  auto quads = canvas::selection::selection_quads(view, cx.document->info().pages);
  // A selection on another page is left to the call with that page's geometry, so it is not
  // requested here as well.
  if (!quads || quads->first != geom.page) return;
  view.selection.text_selection = {};
  view.selection.popup.reset();
  view.requests.text_mark = canvas::TextMarkRequest{quads->first, std::move(quads->second)};
}

// Turns fractions into a premultiplied colour. {1, 0, 0, 0.5} gets alpha 127, as 127.5 is cut
// down, and red 255 * 127 / 255 = 127.
tk::Color32 hover_colour(std::array<double, 4> rgba) {
  auto byte = [](double v) {
    // NaN is caught first because clamp would let it through, and converting it to a byte is
    // undefined.
    const double c = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::clamp(c * 255.0, 0.0, 255.0));
  };
  const std::uint8_t a = byte(rgba[3]);
  auto times_alpha = [a](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * a / 255.0)); };
  return tk::Color32::premultiplied(times_alpha(byte(rgba[0])), times_alpha(byte(rgba[1])),
                                    times_alpha(byte(rgba[2])), a);
}

// Gives one upright box per quad, or the mark's own rectangle when it has no quads. Taking the
// least and greatest of the corners makes their order irrelevant; a slanted quad gets its bounding
// box.
std::vector<canvas::xform::UserRect> hover_rects(const quarn_render::inspect::model::Annotation& mark,
                                                 std::uint16_t page_rotation) {
  std::vector<canvas::xform::UserRect> out;
  for (const auto& q : mark.quads) {
    const float x0 = std::min({q[0], q[2], q[4], q[6]}), x1 = std::max({q[0], q[2], q[4], q[6]});
    const float y0 = std::min({q[1], q[3], q[5], q[7]}), y1 = std::max({q[1], q[3], q[5], q[7]});
    out.push_back({x0, y0, x1, y1});
  }
  if (!out.empty()) return out;
  const float lx = std::min(mark.rect[0], mark.rect[2]), hx = std::max(mark.rect[0], mark.rect[2]);
  const float ly = std::min(mark.rect[1], mark.rect[3]), hy = std::max(mark.rect[1], mark.rect[3]);
  if (!mark.no_rotate) return {{lx, ly, hx, hy}};
  // Turned about the top-left corner, so the mark keeps its shape on screen.
  const float w = hx - lx, h = hy - ly;
  // Every case keeps (lx, hy) as a corner. For 100, 200, 140, 220, so w 40 and h 20, a quarter
  // turn gives 100, 220, 120, 260: the sides swap. Half a turn gives 60, 220, 100, 240, and 270
  // degrees gives 80, 180, 100, 220.
  switch (page_rotation % 360) {
    case 90: return {{lx, hy, lx + h, hy + w}};
    case 180: return {{lx - w, hy, lx, hy + h}};
    case 270: return {{lx - h, hy - w, lx, hy}};
    default: return {{lx, ly, hx, hy}};
  }
}

// Nothing is drawn while a comment gesture runs, or when the annotation found under the pointer is
// not a redaction mark.
void hover_preview(const tk::Painter& painter, const DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  if (view.comments.gesture || !cx.pointer.pointer || !cx.document) return;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const comments::state::PageCx page{geom.page, geom.xf, info, cx.comments_hidden};
  const auto* mark = page.comment_at(*cx.pointer.pointer);
  if (!mark || mark->subtype != "Redact") return;
  const tk::Color32 colour = hover_colour(cx.redact_hover);
  // A hover colour with no opacity switches the preview off, including one so faint that its alpha
  // is cut down to 0.
  if (colour.a == 0) return;
  for (const auto& r : hover_rects(*mark, info.pages[geom.page].rotation))
    painter.rect_filled(geom.xf.user_rect(info, geom.page, r), 0.0f, colour);
}

}  // namespace quarn_desktop::tools::redact_ui
