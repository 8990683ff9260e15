// The measure tool on the drawn pages: collecting vertices, finishing,
// and the measurement drawn so far.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "tools/measure_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::measure_ui {

namespace tk = weft_ui::tk;
using canvas::page_input::PageGeom;
using canvas::page_input::PageToolCx;

namespace {

constexpr float kCloseReach = 6.0f;  // screen points from the first vertex
// The measurement being drawn, and what the pointer snapped to.
constexpr tk::Color32 kLine = tk::Color32::rgb(0, 120, 214);
constexpr tk::Color32 kSnapRing = tk::Color32::rgb(46, 158, 92);

prefs::Unit preferred(const PageToolCx& cx) { return cx.prefs ? cx.prefs->units : prefs::Unit::Inches; }

std::string_view author(const PageToolCx& cx) { return cx.prefs ? std::string_view(cx.prefs->author) : std::string_view(cx.author); }

// Screen points per page point on this page.
double zoom(const canvas::xform::PageXform& xf) {
  const bool turned = xf.rotation % 180 == 90;
  const double side = turned ? xf.screen.height() : xf.screen.width();
  return std::max(side / std::max(1.0f, xf.view_size[0]), 1e-6);
}

// The page's snapping geometry, read again after a change of page or
// document.
const SnapCache& snapping(MeasureView& m, const quarn_engine::document::Document& doc, std::size_t page) {
  if (!m.snapping || m.snapping->page != page || m.snapping->revision != doc.changes()) {
    m.snapping = SnapCache{page, doc.changes(), doc.measurement_paths(page)};
    // What the snapping leaves out is said once, when the page is read.
    if (const auto& g = m.snapping->geometry; !g)
      m.message = g.error();
    else if (g->truncated)
      m.message = i18n::t("This drawing exceeds the snapping limit; only the first paths are used.");
    else if (g->unreadable > 0)
      m.message = i18n::t("Some page content couldn't be read; snapping uses the rest.");
  }
  return *m.snapping;
}

// The reach of snapping around the pointer in user space: the snap radius
// in screen pixels taken to the page, then measured between two points the
// engine converts, so that the page's own units and box count.
double reach(const MeasureView& m, const quarn_engine::document::Document& doc, const PageGeom& geom, Point view) {
  const double in_page = m.snap_tolerance / zoom(geom.xf);
  const auto a = doc.measurement_to_user(geom.page, view);
  const auto b = doc.measurement_to_user(geom.page, {view.x + in_page, view.y});
  const double r = a && b ? quarn_measure::distance(*a, *b) : in_page;
  return std::isfinite(r) ? std::clamp(r, 0.0, quarn_measure::snap::kMaxTolerance) : in_page;
}

// Where the pointer over this page would place the next vertex: snapped to
// the drawing nearby, then kept to 45-degree steps from the last vertex
// with Shift.
MeasureView::Hover hovered(MeasureView& m, const quarn_engine::document::Document& doc, const PageGeom& geom,
                           tk::Vec2 screen, Point user, bool shift) {
  MeasureView::Hover out{geom.page, user, std::nullopt};
  if (m.snap) {
    const SnapCache& cache = snapping(m, doc, geom.page);
    if (cache.geometry) {
      const tk::Vec2 v = geom.xf.screen_to_view(screen);
      const double radius = reach(m, doc, geom, {v.x, v.y});
      // Crossings are looked for among a bounded number of paths: where
      // more overlap, a crossing may be missed, and the user is told why.
      if (m.snap_intersections && cache.geometry->intersection_limited(user, radius))
        m.message = i18n::t("This area has too many overlapping paths; intersection snapping is limited.");
      const quarn_measure::snap::SnapOptions options{m.snap_endpoints, m.snap_midpoints, m.snap_intersections,
                                                     m.snap_paths};
      auto found = cache.geometry->snap(user, radius, options);
      if (!found) {
        m.message = found.error().message();
      } else if (*found) {
        out.point = (*found)->point;
        out.snap = **found;
      }
    }
  }
  if (shift && !m.points.empty() && m.active_page == geom.page)
    out.point = quarn_measure::snap::constrain(m.points.back(), out.point);
  return out;
}

// The reading of the vertices so far, on to the pointer's point when it is
// over the measurement's page.
void update_reading(MeasureView& m, Tool tool) {
  if (!m.scale || !m.active_page) return;
  std::vector<Point> points = m.points;
  if (m.hover && m.hover->page == *m.active_page && !points.empty() &&
      quarn_measure::distance(points.back(), m.hover->point) > quarn_measure::kSamePoint)
    points.push_back(m.hover->point);
  auto r = quarn_measure::reading(kind_of(tool), points, *m.scale);
  if (r)
    m.reading = std::move(*r);
  else
    m.message = r.error().message();
}

// The name shown beside a snapped point.
std::string snap_label(quarn_measure::snap::SnapKind kind) {
  switch (kind) {
    case quarn_measure::snap::SnapKind::Endpoint: return i18n::t("Endpoint");
    case quarn_measure::snap::SnapKind::Midpoint: return i18n::t("Midpoint");
    case quarn_measure::snap::SnapKind::Intersection: return i18n::t("Intersection");
    case quarn_measure::snap::SnapKind::Path: break;
  }
  return i18n::t("Path");
}

}  // namespace

bool near_vertex(const canvas::xform::PageXform& xf, const quarn_render::inspect::model::PageInfo& page, Point vertex,
                 tk::Vec2 pointer) {
  const tk::Vec2 at = xf.user_to_screen(page, vertex.x, vertex.y);
  return std::hypot(at.x - pointer.x, at.y - pointer.y) <= kCloseReach;
}

bool page_input(tk::Context& ctx, canvas::DocView& view, const PageToolCx& cx, const PageGeom& geom, Tool tool) {
  MeasureView& m = view.measure;
  // The pointer's point of this page is of this frame only.
  if (m.hover && m.hover->page == geom.page) m.hover.reset();
  if (!cx.document || !cx.edit_enabled || cx.held_off) return false;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return false;
  // Another tool abandons what the last one drew.
  if (m.tool_of_points && *m.tool_of_points != tool && !m.points.empty()) m.cancel();

  tk::InputState& in = ctx.input();
  const bool inside = cx.pointer.pointer && geom.xf.screen.contains(*cx.pointer.pointer);
  if (inside) {
    view.hit_hints.claim(canvas::page_cursor::Layer::L1, {std::nullopt, tk::CursorIcon::Crosshair});
    if (const auto user = canvas::page_input::to_user(geom, info, *cx.pointer.pointer))
      m.hover = hovered(m, *cx.document, geom, *cx.pointer.pointer, {user->first, user->second}, in.modifiers.shift);
  }

  // A field that let go of the keyboard on this frame's key (the panel's
  // Label field drops its focus on Escape) still owned that key.
  const bool keys_free = !ctx.wants_keyboard_input() && !ctx.wanted_keyboard_input_at_frame_start();
  // Escape drops the measurement whichever page it is on, even one
  // scrolled out of sight; taking the key makes it once a frame, however
  // many pages are drawn.
  if (!m.points.empty() && keys_free && in.consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) {
    m.cancel();
    return true;
  }

  const bool drawing_here = !m.points.empty() && m.active_page == geom.page;
  // Perimeters and areas take as many points as the user gives.
  const bool open_ended = tool == Tool::Perimeter || tool == Tool::Area;
  bool finish_now = false;
  if (drawing_here && keys_free) {
    if (in.consume_key(tk::Modifiers::none(), tk::Key::Backspace) > 0) {
      m.points.pop_back();
      if (m.points.empty())
        m.cancel();
      else
        update_reading(m, tool);
      return true;
    }
    // A distance ends at its second point; Enter is left to others then.
    if (open_ended && in.consume_key(tk::Modifiers::none(), tk::Key::Enter) > 0) finish_now = true;
  }

  const bool clicked = cx.response && cx.response->clicked && inside && m.hover && m.hover->page == geom.page;
  if (clicked) {
    const bool double_click = in.released_clicks(tk::PointerButton::Primary) >= 2;
    if (double_click && drawing_here && open_ended) {
      // The second press of a double click finishes; it adds no vertex.
      finish_now = true;
    } else {
      if (!m.points.empty() && m.active_page != geom.page) m.cancel();
      const Point p = m.hover->point;
      if (tool == Tool::Area && m.points.size() >= 3 &&
          near_vertex(geom.xf, info.pages[geom.page], m.points.front(), *cx.pointer.pointer)) {
        finish_now = true;
      } else {
        bool scaled = true;
        if (m.points.empty()) {
          const UnitDefault unit = unit_default(preferred(cx));
          auto scale = cx.document->measurement_scale_or(geom.page, p, unit.factor, unit.label);
          if (scale) {
            m.active_page = geom.page;
            m.tool_of_points = tool;
            m.scale = std::move(*scale);
            m.message.reset();
          } else {
            // Without a scale nothing could be measured: the click places nothing.
            m.message = scale.error();
            scaled = false;
          }
        }
        const bool same = !m.points.empty() && quarn_measure::distance(m.points.back(), p) < quarn_measure::kSamePoint;
        if (scaled && !same && m.points.size() < quarn_measure::kMaxVertices && quarn_measure::valid_point(p))
          m.points.push_back(p);
        if ((tool == Tool::Distance || tool == Tool::Calibrate) && m.points.size() == 2) finish_now = true;
      }
    }
  }
  if (finish_now && !m.points.empty() && m.active_page == geom.page)
    finish(m, view.requests, *cx.document, geom.page, tool, author(cx), preferred(cx));
  // The reading follows the pointer while the measurement is on this page.
  if (!m.points.empty() && m.active_page == geom.page) update_reading(m, tool);
  return inside;
}

void overlay(tk::Context& ctx, const tk::Painter& painter, const canvas::DocView& view, const PageToolCx& cx,
             const PageGeom& geom) {
  const MeasureView& m = view.measure;
  if (!cx.document) return;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const auto& page = info.pages[geom.page];
  const MeasureView::Hover* hover = m.hover && m.hover->page == geom.page ? &*m.hover : nullptr;
  std::optional<tk::Vec2> pointer;
  if (hover) pointer = geom.xf.user_to_screen(page, hover->point.x, hover->point.y);

  if (!m.points.empty() && m.active_page == geom.page) {
    std::vector<tk::Vec2> shown;
    shown.reserve(m.points.size() + 1);
    for (const Point& p : m.points) shown.push_back(geom.xf.user_to_screen(page, p.x, p.y));
    if (pointer) shown.push_back(*pointer);
    const tk::Stroke line{1.5f, kLine};
    for (std::size_t i = 1; i < shown.size(); ++i) painter.line_segment(shown[i - 1], shown[i], line);
    // An area's outline closes from the last point placed: the band to the
    // pointer stays open.
    if (m.tool_of_points == Tool::Area && m.points.size() >= 3)
      painter.line_segment(shown[m.points.size() - 1], shown.front(), line);
    // A dot 3 wide: a point stroked 3 wide.
    for (std::size_t i = 0; i < m.points.size(); ++i) painter.circle_filled(shown[i], 1.5f, kLine);
  }
  if (hover && hover->snap) {
    const tk::Vec2 at = geom.xf.user_to_screen(page, hover->snap->point.x, hover->snap->point.y);
    tk::shapes::circle_stroke(painter, at, 6.0f, {1.0f, kSnapRing});
    if (const auto label = ctx.fonts().layout_simple(snap_label(hover->snap->kind),
                                                     tk::FontId::proportional(11.0f), kLine))
      painter.galley({at.x + 10.0f, at.y - 10.0f - label->size().y}, *label);
  }
  if (pointer && m.reading && !m.points.empty() && m.active_page == geom.page) {
    const tk::FontId font = widgets::family_font(ctx, 12.0f, "semibold");
    if (const auto text = ctx.fonts().layout_simple(m.reading->label, font, kLine))
      painter.galley({pointer->x + 12.0f, pointer->y + 12.0f}, *text);
  }
}

}  // namespace quarn_desktop::tools::measure_ui
