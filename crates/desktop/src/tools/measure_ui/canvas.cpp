// The measure tool on the drawn pages: collecting vertices, finishing,
// and the measurement drawn so far.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/measure_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::measure_ui {

namespace tk = weft_ui::tk;
using canvas::page_input::PageGeom;
using canvas::page_input::PageToolCx;

namespace {

constexpr float kCloseReach = 6.0f;  // screen points from the first vertex
constexpr tk::Color32 kAccent = tk::Color32::rgb(20, 115, 230);

prefs::Unit preferred(const PageToolCx& cx) { return cx.prefs ? cx.prefs->units : prefs::Unit::Inches; }

std::string_view author(const PageToolCx& cx) { return cx.prefs ? std::string_view(cx.prefs->author) : std::string_view(cx.author); }

// Screen points per page point on this page.
float zoom(const canvas::xform::PageXform& xf) {
  const bool turned = xf.rotation % 180 == 90;
  return xf.screen.width() / std::max(1.0f, xf.view_size[turned ? 1 : 0]);
}

// The page's snapping geometry, read again after a change of page or
// document.
const SnapCache& snapping(MeasureView& m, const quarn_engine::document::Document& doc, std::size_t page) {
  if (!m.snapping || m.snapping->page != page || m.snapping->revision != doc.changes()) {
    m.snapping = SnapCache{page, doc.changes(), doc.measurement_paths(page)};
    // What the snapping leaves out is said once, when the page is read.
    if (const auto& g = m.snapping->geometry; g && g->truncated)
      m.message = i18n::t("This drawing exceeds the snapping limit; only the first paths are used.");
    else if (g && g->unreadable > 0)
      m.message = i18n::t("Some page content couldn't be read; snapping uses the rest.");
  }
  return *m.snapping;
}

// Where a click at `user` puts the next vertex: kept to 45-degree steps
// from the last one with Shift, otherwise snapped to the drawing nearby.
Point placed(MeasureView& m, const quarn_engine::document::Document& doc, const PageGeom& geom, Point user,
             bool shift) {
  if (shift && !m.points.empty()) return quarn_measure::snap::constrain(m.points.back(), user);
  if (!m.snap) return user;
  const SnapCache& cache = snapping(m, doc, geom.page);
  if (!cache.geometry) return user;
  const float z = zoom(geom.xf);
  if (!(z > 0) || !std::isfinite(z)) return user;
  const double reach = std::min(m.snap_tolerance / z, quarn_measure::snap::kMaxTolerance);
  const quarn_measure::snap::SnapOptions options{m.snap_endpoints, m.snap_midpoints, m.snap_intersections,
                                                 m.snap_paths};
  auto found = cache.geometry->snap(user, reach, options);
  if (!found) {
    m.message = found.error().message();
    return user;
  }
  // Crossings are looked for among a bounded number of paths: where more
  // overlap, a crossing may be missed, and the user is told why.
  if (m.snap_intersections && cache.geometry->intersection_limited(user, reach))
    m.message = i18n::t("This area has too many overlapping paths; intersection snapping is limited.");
  return *found ? (*found)->point : user;
}

void update_reading(MeasureView& m, Tool tool) {
  if (!m.scale) return;
  auto r = quarn_measure::reading(kind_of(tool), m.points, *m.scale);
  if (r)
    m.reading = std::move(*r);
  else
    m.message = r.error().message();
}

}  // namespace

bool near_vertex(const canvas::xform::PageXform& xf, const quarn_render::inspect::model::PageInfo& page, Point vertex,
                 tk::Vec2 pointer) {
  const tk::Vec2 at = xf.user_to_screen(page, vertex.x, vertex.y);
  return std::hypot(at.x - pointer.x, at.y - pointer.y) <= kCloseReach;
}

bool page_input(tk::Context& ctx, canvas::DocView& view, const PageToolCx& cx, const PageGeom& geom, Tool tool) {
  if (!cx.document || !cx.edit_enabled || cx.held_off) return false;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return false;
  MeasureView& m = view.measure;
  // Another tool abandons what the last one drew.
  if (m.tool_of_points && *m.tool_of_points != tool && !m.points.empty()) m.cancel();

  const bool inside = cx.pointer.pointer && geom.xf.screen.contains(*cx.pointer.pointer);
  if (inside) view.hit_hints.claim(canvas::page_cursor::Layer::L1, {std::nullopt, tk::CursorIcon::Crosshair});

  tk::InputState& in = ctx.input();
  const bool drawing_here = !m.points.empty() && m.active_page == geom.page;
  bool finish_now = false;
  if (drawing_here && !ctx.wants_keyboard_input()) {
    if (in.consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0) {
      m.cancel();
      return true;
    }
    int back = in.consume_key(tk::Modifiers::none(), tk::Key::Backspace);
    if (back == 0) back = in.consume_key(tk::Modifiers::none(), tk::Key::Delete);
    if (back > 0) {
      m.points.pop_back();
      if (m.points.empty())
        m.cancel();
      else
        update_reading(m, tool);
      return true;
    }
    if (in.consume_key(tk::Modifiers::none(), tk::Key::Enter) > 0) finish_now = true;
  }

  const bool clicked = cx.response && cx.response->clicked && inside;
  if (clicked) {
    const bool double_click = in.released_clicks(tk::PointerButton::Primary) >= 2;
    if (double_click && drawing_here && (tool == Tool::Perimeter || tool == Tool::Area)) {
      // The second press of a double click finishes; it adds no vertex.
      finish_now = true;
    } else if (const auto user = canvas::page_input::to_user(geom, info, *cx.pointer.pointer)) {
      if (!m.points.empty() && m.active_page != geom.page) m.cancel();
      if (m.points.empty()) m.message.reset();
      const Point p = placed(m, *cx.document, geom, {user->first, user->second}, in.modifiers.shift);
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
          } else {
            // Without a scale nothing could be measured: the click places nothing.
            m.message = scale.error();
            scaled = false;
          }
        }
        const bool same = !m.points.empty() && quarn_measure::distance(m.points.back(), p) < quarn_measure::kSamePoint;
        if (scaled && !same && m.points.size() < quarn_measure::kMaxVertices && quarn_measure::valid_point(p)) {
          m.points.push_back(p);
          update_reading(m, tool);
        }
        if ((tool == Tool::Distance || tool == Tool::Calibrate) && m.points.size() == 2) finish_now = true;
      }
    }
  }
  if (finish_now && !m.points.empty() && m.active_page == geom.page)
    finish(m, view.requests, *cx.document, geom.page, tool, author(cx), preferred(cx));
  return inside;
}

void overlay(tk::Context& ctx, const tk::Painter& painter, const canvas::DocView& view, const PageToolCx& cx,
             const PageGeom& geom) {
  const MeasureView& m = view.measure;
  if (!cx.document || m.points.empty() || m.active_page != geom.page) return;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const auto& page = info.pages[geom.page];
  std::vector<tk::Vec2> shown;
  shown.reserve(m.points.size() + 1);
  for (const Point& p : m.points) shown.push_back(geom.xf.user_to_screen(page, p.x, p.y));
  if (const auto& at = cx.pointer.pointer; at && geom.xf.screen.contains(*at)) {
    tk::Vec2 next = *at;
    if (ctx.input().modifiers.shift)
      if (const auto user = canvas::page_input::to_user(geom, info, *at)) {
        const Point c = quarn_measure::snap::constrain(m.points.back(), {user->first, user->second});
        next = geom.xf.user_to_screen(page, c.x, c.y);
      }
    shown.push_back(next);
  }
  const tk::Stroke line{1.5f, kAccent};
  for (std::size_t i = 1; i < shown.size(); ++i) painter.line_segment(shown[i - 1], shown[i], line);
  if (m.tool_of_points == Tool::Area && shown.size() >= 3)
    painter.line_segment(shown.back(), shown.front(), {1.0f, tk::Color32::premultiplied(10, 58, 115, 128)});
  for (std::size_t i = 0; i < m.points.size(); ++i) painter.circle_filled(shown[i], 3.0f, kAccent);
}

}  // namespace quarn_desktop::tools::measure_ui
