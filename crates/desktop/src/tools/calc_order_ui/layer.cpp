/*
 * Paints the calculation order of form fields over one page. paint turns the page's widgets into
 * screen regions, and when a field is in focus it veils the unrelated ones, outlines the linked
 * ones and draws an arrow from each field read to the field calculated from it. Numbered badges
 * for the calculation steps go on top, with or without a focus. The helpers before it work out
 * geometry and colours and draw nothing. The region under the pointer is handed back through
 * cx.calc_order_hover.
 */
#include "quarn_desktop/tools/calc_order_ui/layer.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "quarn_desktop/canvas/curves.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::calc_order_ui::layer {

namespace curves = canvas::curves;

namespace tk = weft_ui::tk;
namespace co = tools::calc_order_ui;
using quarn_cos::object::ObjRef;

namespace {

constexpr Color32 kLinkBlue = Color32::rgb(27, 99, 224);
constexpr Color32 kRed = Color32::rgb(194, 38, 46);
constexpr Color32 kAmber = Color32::rgb(168, 100, 0);
// White at alpha 150, premultiplied.
constexpr Color32 kVeil = Color32::premultiplied(150, 150, 150, 150);

Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 times(Vec2 a, float k) { return {a.x * k, a.y * k}; }

// How far from a box's centre the ray along the unit `t` leaves the box; a
// component that is all but zero never meets that pair of sides.
float exit_distance(Rect box, Vec2 t) {
  // The nearer pair of sides decides. For a box of 100 by 40 and the direction (0.6, 0.8), the
  // sides are 83.3 away and the top or bottom 25, so the ray leaves after 25.
  const float ax = std::abs(t.x), ay = std::abs(t.y);
  const float ex = ax > 0.000001f ? box.width() * 0.5f / ax : INFINITY;
  const float ey = ay > 0.000001f ? box.height() * 0.5f / ay : INFINITY;
  return std::min(ex, ey);
}

}  // namespace

// Scales arrows and badges with the page but within limits: a page scale of 0.2 counts as 0.5, and
// 5 counts as 3.
float unit(float page_scale) { return std::clamp(page_scale, 0.5f, 3.0f); }

// Returns the four points of a cubic curve from a to b. The cases are tried in order: the same
// place, overlap in x, overlap in y, then neither. Boxes that overlap on both axes are treated as
// one above the other.
Arrow arrow(Rect a, Rect b, float u) {
  const Vec2 ca = a.center(), cb = b.center();
  const Vec2 between = minus(cb, ca);
  const float d = std::hypot(between.x, between.y);
  // Comes first because the last case divides by d.
  if (d < 1.0f) {
    // One place: a loop out to the right and back.
    const float x = a.max.x;
    return {{x, ca.y - 4}, {x + 24 * u, ca.y - 4 - 14.4f * u}, {x + 24 * u, ca.y + 4 + 14.4f * u}, {x, ca.y + 4}};
  }
  if (std::min(a.max.x, b.max.x) > std::max(a.min.x, b.min.x)) {
    // One above the other: out of the right sides, bowed to the right.
    const Vec2 start{a.max.x + 2, ca.y - 3}, end{b.max.x + 2, cb.y + 3};
    // For a height difference of 200 at u = 1 the curve's control points move out by 78; the cap
    // of 140 holds for long arrows.
    const float bulge = std::min(0.3f * std::abs(end.y - start.y) + 18 * u, 140.0f);
    return {start, plus(start, {bulge, 0}), plus(end, {bulge, 0}), end};
  }
  if (std::min(a.max.y, b.max.y) > std::max(a.min.y, b.min.y)) {
    // Side by side: out of the tops, bowed upwards.
    const Vec2 start{ca.x - 3, a.min.y - 2}, end{cb.x + 3, b.min.y - 2};
    const float bulge = std::min(0.25f * std::abs(end.x - start.x) + 14 * u, 100.0f);
    return {start, minus(start, {0, bulge}), minus(end, {0, bulge}), end};
  }
  // Apart on both axes: from edge to edge along the line between the
  // centres, bent a little to its left.
  const Vec2 t = times(between, 1.0f / d);
  // The extra 2 leaves a small gap between the box and the line, as at the other end.
  const Vec2 start = plus(ca, times(t, exit_distance(a, t) + 2));
  const Vec2 end = minus(cb, times(t, exit_distance(b, t) + 2));
  const Vec2 span = minus(end, start);
  const float bulge = std::min(0.18f * std::hypot(span.x, span.y), 60.0f);
  // With y growing downwards this is the left of the direction of travel: (1, 0) gives (0, -1),
  // which is up. The arrow back bows to the other side, so the two stay apart.
  const Vec2 n{t.y, -t.x};
  return {start, plus(plus(start, times(span, 1.0f / 3)), times(n, bulge)),
          plus(plus(start, times(span, 2.0f / 3)), times(n, bulge)), end};
}

// The line from the second control point to the end is the curve's direction where it arrives, so
// the head follows the curve and not the line between the boxes.
Vec2 arrival(const Arrow& arrow) {
  const Vec2 v = minus(arrow.end, arrow.second);
  const float length = std::hypot(v.x, v.y);
  // Written as a negation so that a NaN length is caught along with zero; the arrow then points
  // left.
  if (!(length > 0.0f) || !std::isfinite(length)) return {-1, 0};
  return times(v, 1.0f / length);
}

// For an arrow arriving leftwards at (100, 50), the base is at (109, 50) and the corners are at
// (109, 45.5) and (109, 54.5).
std::array<Vec2, 3> head(const Arrow& arrow) {
  const Vec2 dir = arrival(arrow);
  const Vec2 base = minus(arrow.end, times(dir, 9));
  const Vec2 side{-4.5f * dir.y, 4.5f * dir.x};
  return {arrow.end, plus(base, side), minus(base, side)};
}

// Small fields get smaller badges, but not below 5: at u = 1 a height of 10 gives 6, and a height
// of 4 gives 5.
float badge_radius(float u, float height) {
  return std::min(std::clamp(8 * u, 6.5f, 10.0f), std::max(0.6f * height, 5.0f));
}

Color32 link_colour(std::uint32_t kind) {
  switch (kind) {
    case 1:
    case 3: return kRed;
    case 2: return kAmber;
    default: return kLinkBlue;
  }
}

Color32 badge_colour(co::RowStatus status) {
  switch (status) {
    case co::RowStatus::Missing:
    case co::RowStatus::Loop: return kRed;
    case co::RowStatus::TooEarly: return kAmber;
    default: return Color32::rgb(58, 58, 66);
  }
}

Look look(const co::FocusLinks& links, const Region& region) {
  // The focus is tested first, so it keeps its own look even if it also counts as linked.
  if (links.is_focus(region.name, region.object)) return Look::Focus;
  return links.in_focus(region.name, region.object) ? Look::Linked : Look::Veiled;
}

// Gives one region per visible widget on this page, so a field with several widgets appears
// several times with the same name and object.
std::vector<Region> regions(std::span<const quarn_forms::Field> fields, const page_input::PageGeom& geom,
                            const xform::DocInfo& info) {
  std::vector<Region> out;
  for (const quarn_forms::Field& field : fields)
    for (const quarn_forms::Widget& w : field.widgets) {
      if (w.page != geom.page || w.hidden) continue;
      const auto& r = w.rect;
      const Rect screen = geom.xf.user_rect(
          info, geom.page,
          {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
      if (!screen.is_finite()) continue;
      out.push_back({field.name, field.object, screen});
    }
  return out;
}

std::optional<std::size_t> hovered(std::span<const Region> regions, Vec2 pointer) {
  // Runs from the back, so where regions overlap the last one wins. An empty list ends the loop at
  // once.
  for (std::size_t i = regions.size(); i-- > 0;)
    if (regions[i].rect.contains(pointer)) return i;
  return std::nullopt;
}

void paint(tk::Context& ctx, const tk::Painter& painter, const DocView& view, page_input::PageToolCx& cx,
           const page_input::PageGeom& geom) {
  const co::CalcOrderView& cv = view.calc_order;
  // A listing made for another revision is not painted, as its links and steps may no longer fit
  // the fields.
  if (!cx.document || !cv.listed || cv.revision != cx.calc_order_key) return;
  const co::Listed& listed = *cv.listed;
  const xform::DocInfo& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const std::vector<Region> all = regions(cx.fields, geom, info);
  const std::optional<std::size_t> under = cx.pointer.pointer ? hovered(all, *cx.pointer.pointer) : std::nullopt;
  const float u = unit(tools::prepare::page_scale(geom.xf));

  std::optional<co::Focus> focus;
  if (!cv.links_off) {
    std::optional<std::string> selected;
    if (view.prepare.primary) selected = view.prepare.primary->first;
    focus = cv.focus(selected);
  }
  if (focus) {
    const co::FocusLinks links = co::focus_links(listed.links, *focus);
    for (const Region& r : all) {
      const Look l = look(links, r);
      if (l == Look::Veiled) {
        painter.rect_filled(r.rect.expand(1), 0.0f, kVeil);
        continue;
      }
      // Outside the box grown by 1: the stroke's middle lies half its width further out.
      const float width = l == Look::Focus ? 2.0f : 1.0f;
      painter.rect_stroke(r.rect.expand(1 + width / 2), 2.0f, {width, kLinkBlue});
    }
    // Several widgets of one name or one field: the last one counts.
    std::map<std::string, const Region*, std::less<>> by_name;
    std::map<ObjRef, const Region*> by_object;
    for (const Region& r : all) {
      by_name[r.name] = &r;
      by_object[r.object] = &r;
    }
    for (std::size_t i : links.links) {
      const co::Link& link = listed.links[i];
      const auto a = by_name.find(link.reads);
      const auto b = by_object.find(link.field_ref);
      // Only this page's widgets are in the maps, so a link to a field on another page gets no
      // arrow.
      if (a == by_name.end() || b == by_object.end()) continue;
      const Arrow path = arrow(a->second->rect, b->second->rect, u);
      const std::array<Vec2, 3> tip = head(path);
      // The line stops at the base of the head, so that its width doesn't show beside the tip. The
      // 9 must match the length used in head.
      const Vec2 base = minus(path.end, times(arrival(path), 9));
      const std::vector<Vec2> line = curves::flatten_cubic(path.start, path.first, path.second, base, 0.5f);
      const tk::Stroke stroke{1.75f, link_colour(link.kind)};
      if (link.kind == 2)
        for (const auto& piece : curves::dashes(line, 5.0f, 4.0f)) tk::shapes::polyline(painter, piece, false, stroke);
      else
        tk::shapes::polyline(painter, line, false, stroke);
      painter.convex_polygon(tip, stroke.color);
    }
  }

  // Built outside the focus block because badges are drawn without a focus too. A field with
  // several widgets gets its badge on the last one.
  std::map<ObjRef, const Region*> calculated;
  for (const Region& r : all) calculated[r.object] = &r;
  tk::FontFamily semibold = tk::FontFamily::named("semibold");
  if (!ctx.fonts().has_family(semibold)) semibold = tk::FontFamily::proportional();
  for (const co::Step& step : co::steps(listed)) {
    const auto at = calculated.find(step.object);
    if (at == calculated.end()) continue;
    const Rect& r = at->second->rect;
    const float radius = badge_radius(u, r.height());
    const Vec2 centre = r.min;
    painter.circle_filled(centre, radius, badge_colour(step.status));
    tk::shapes::circle_stroke(painter, centre, radius, {1.5f, Color32::white()});
    // Places count from 0 and badges from 1. If the text can't be laid out, the badge stays
    // without a number.
    const auto galley =
        ctx.fonts().layout_simple(std::to_string(step.place + 1), tk::FontId{radius * 1.1f, semibold}, Color32::white());
    if (!galley) continue;
    const Vec2 size = galley->size();
    painter.galley({centre.x - size.x / 2, centre.y - size.y / 2}, *galley);
  }

  // Reported even when links are switched off. It has no effect on this call, whose focus was
  // taken from the view above; with nothing under the pointer the old value stays untouched.
  if (under) cx.calc_order_hover = co::Focus{all[*under].name, all[*under].object};
}

}  // namespace quarn_desktop::tools::calc_order_ui::layer
