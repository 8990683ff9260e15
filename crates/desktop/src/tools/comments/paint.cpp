/*
 * Turns the points of a drawing gesture into shapes and new-comment edits, and paints the feedback
 * over a page: drawings, pasted outlines, hover frames and the selection with its handles. Points
 * stay in user space and pass through the page context just before painting, so positions follow
 * the current view. The previews and the stored comment both take their look from tool_style,
 * which keeps them alike. paint_gesture drives paint_draw and paint_paste, while paint_selection
 * works separately and gives an edit still waiting precedence over the gesture under way.
 */
#include "quarn_desktop/tools/comments/paint.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <cmath>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "quarn_platform/numbers.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::comments::paint {

namespace tk = weft_ui::tk;
namespace shapes = quarn_annot::types::shapes;
using quarn_annot::types::LineEnding;

namespace {

// A recent drawing is no longer painted once it is this many seconds old. The close reach below it
// is in screen units, so the snapping distance does not change with zoom.
constexpr double kRecentSeconds = 20;
constexpr float kCloseReach = 6.0f;

// The style's colour times its opacity, premultiplied.
tk::Color32 stroke_colour(const prefs::CommentStyle& style) {
  // An opacity that is not finite counts as opaque. Premultiplied colour needs its channels scaled
  // along with alpha: a red of 200 at opacity 0.5 becomes 100, with alpha 128.
  const double op = std::isfinite(style.opacity) ? std::clamp<double>(style.opacity, 0.0, 1.0) : 1.0;
  const tk::Color32 c = widgets::paint_colour({style.color[0], style.color[1], style.color[2]});
  const double r = c.r * op, g = c.g * op, b = c.b * op;
  return tk::Color32::premultiplied(static_cast<std::uint8_t>(std::lround(r)), static_cast<std::uint8_t>(std::lround(g)),
                                    static_cast<std::uint8_t>(std::lround(b)),
                                    static_cast<std::uint8_t>(std::lround(op * 255.0)));
}

// Screen units per view unit along the view's horizontal axis.
float zoom(const state::PageCx& cx) {
  // On a page turned by 90 or 270 the view's horizontal axis runs along the screen's height. A
  // view 600 wide on an area 900 high then gives 1.5. The floor of 1 keeps an empty view from
  // dividing by zero.
  const bool turned = cx.xf.rotation == 90 || cx.xf.rotation == 270;
  const float extent = turned ? cx.xf.screen.height() : cx.xf.screen.width();
  return extent / std::max(cx.xf.view_size[0], 1.0f);
}

float dist(tk::Vec2 a, tk::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Sorting each axis lets a drag run in any direction: (30, 10) and (5, 40) give the corners (5,
// 10) and (30, 40).
tk::Rect spanned(tk::Vec2 a, tk::Vec2 b) {
  return tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

}  // namespace

// Null preferences or a tool beyond the stored styles yield the default style, so callers need no
// check of their own. The result is a copy, and changing it leaves the preferences alone.
prefs::CommentStyle tool_style(const prefs::Preferences* prefs, CommentTool tool) {
  const auto i = static_cast<std::size_t>(tool);
  if (!prefs || i >= prefs->comment_styles.size()) return prefs::CommentStyle{};
  return prefs->comment_styles[i];
}

// Gives nothing for a gesture that is too small or short of points: lines need a length of 2,
// boxes 2 in both directions, polygons three points and polylines two. Ink and freehand highlights
// accept a single point. Tools without a case here give nothing either.
std::optional<Shape> drawn_shape(CommentTool tool, std::span<const UserPoint> points) {
  if (points.empty()) return std::nullopt;
  const UserPoint first = points.front(), last = points.back();
  const double dx = std::fabs(last.x - first.x), dy = std::fabs(last.y - first.y);
  const double d = std::hypot(dx, dy);
  const quarn_geom::Rect box{std::min(first.x, last.x), std::min(first.y, last.y), std::max(first.x, last.x),
                             std::max(first.y, last.y)};
  const std::vector<UserPoint> all(points.begin(), points.end());
  switch (tool) {
    case CommentTool::Ink: return Shape{shapes::Pencil{{all}}};
    case CommentTool::FreehandHighlight: return Shape{shapes::FreehandHighlight{{all}}};
    case CommentTool::Line:
    case CommentTool::Arrow:
      // The negated test also rejects a NaN length, which "d < 2" would let through. A drag from
      // (10, 10) to (11, 11) measures about 1.41 and is dropped.
      if (!(d >= 2)) return std::nullopt;
      return Shape{shapes::Line{LineEnding::None, tool == CommentTool::Arrow ? LineEnding::OpenArrow : LineEnding::None,
                                first, last}};
    case CommentTool::Rectangle:
    case CommentTool::Oval:
      if (!(dx >= 2 && dy >= 2)) return std::nullopt;
      if (tool == CommentTool::Rectangle) return Shape{shapes::Square{box}};
      return Shape{shapes::Circle{box}};
    case CommentTool::Polygon:
    case CommentTool::Cloud:
      if (points.size() <= 2) return std::nullopt;
      return Shape{shapes::Polygon{tool == CommentTool::Cloud, all}};
    case CommentTool::PolyLine:
      if (points.size() < 2) return std::nullopt;
      return Shape{shapes::PolyLine{LineEnding::None, LineEnding::None, all}};
    default: return std::nullopt;
  }
}

quarn_annot::types::Style annot_style(const prefs::Preferences* prefs, CommentTool tool) {
  // The style's numbers go into the document as the preferences file shows
  // them: 0.89, not the tail of the single-precision value.
  using quarn_platform::numbers::decimal_double;
  const prefs::CommentStyle s = tool_style(prefs, tool);
  quarn_annot::types::Style out;
  out.color = prefs::decimal_color(s.color);
  out.opacity = decimal_double(s.opacity);
  out.width = decimal_double(s.width);
  // Optional entries are copied only when set, so an unset fill stays distinct from a fill of some
  // colour.
  if (s.fill) out.fill = prefs::decimal_color(*s.fill);
  if (s.border_color) out.border_color = prefs::decimal_color(*s.border_color);
  if (s.fill_opacity) out.fill_opacity = decimal_double(*s.fill_opacity);
  if (s.text_opacity) out.text_opacity = decimal_double(*s.text_opacity);
  return out;
}

quarn_engine::edit::Edit new_comment(std::size_t page, const prefs::Preferences* prefs, CommentTool tool, Shape shape,
                                     std::string contents) {
  quarn_annot::types::NewAnnotation a;
  a.page = page;
  a.shape = std::move(shape);
  a.style = annot_style(prefs, tool);
  // The cast carries the bare number over, so the preference and BorderShape have to number their
  // shapes alike.
  a.border_shape = static_cast<quarn_annot::types::BorderShape>(tool_style(prefs, tool).border_shape);
  a.contents = std::move(contents);
  if (prefs) a.author = prefs->author;
  return quarn_engine::edit::AddComment{std::move(a)};
}

void paint_draw(const tk::Painter& painter, const state::PageCx& cx, const prefs::CommentStyle& style,
                CommentTool tool, std::span<const UserPoint> points, std::optional<tk::Vec2> pointer, bool shift) {
  if (points.empty()) return;
  std::vector<tk::Vec2> s;
  // The extra slot is for the pointer position that polygons, polylines and clouds append below.
  s.reserve(points.size() + 1);
  for (const UserPoint& p : points) s.push_back(cx.to_screen(p));
  const float z = zoom(cx);
  const float w = std::isfinite(style.width) ? style.width : 1.0f;
  // The width grows with the zoom but is held at 1 screen unit or more: a width of 0.5 at zoom 1
  // is painted 1 wide, and so is a width of 0.
  const tk::Stroke stroke{std::max(z * w, 1.0f), stroke_colour(style)};
  const tk::Vec2 a = s.front();
  // Two-point tools read their second point here. While there is just one, both ends coincide and
  // the preview has no extent.
  const tk::Vec2 b = s.size() > 1 ? s[1] : s.front();
  switch (tool) {
    case CommentTool::TextBox: painter.rect_stroke(spanned(a, b), 0.0f, {1.0f, kAccent}); break;
    case CommentTool::Ink:
    case CommentTool::FreehandHighlight:
      if (s.size() == 1)
        painter.circle_filled(a, stroke.width / 2, stroke.color);
      else
        tk::shapes::polyline(painter, s, false, stroke);
      break;
    case CommentTool::Line:
    case CommentTool::Arrow:
      painter.line_segment(a, b, stroke);
      if (tool == CommentTool::Arrow && dist(a, b) > 0) {
        // The head grows with both line width and zoom: width 2 at zoom 1.5 gives (6 + 6) * 1.5 =
        // 18. Its two strokes start at the tip and run back towards the start, turned 0.52
        // radians, about 30 degrees, to either side.
        const float len = (3 * w + 6) * z;
        const float back = std::atan2(a.y - b.y, a.x - b.x);
        for (const float turn : {0.52f, -0.52f})
          painter.line_segment(b, {b.x + len * std::cos(back + turn), b.y + len * std::sin(back + turn)}, stroke);
      }
      break;
    case CommentTool::Rectangle: painter.rect_stroke(spanned(a, b), 0.0f, stroke); break;
    case CommentTool::Oval: {
      const tk::Rect r = spanned(a, b);
      tk::shapes::ellipse_stroke(painter, r.center(), {r.width() / 2, r.height() / 2}, stroke);
      break;
    }
    case CommentTool::Polygon:
    case CommentTool::PolyLine:
    case CommentTool::Cloud: {
      // Counted before the pointer is appended, so three points must really have been placed, the
      // same minimum drawn_shape sets for these tools. A polyline never closes.
      const bool closes = tool != CommentTool::PolyLine && s.size() > 2;
      if (pointer) {
        tk::Vec2 end = *pointer;
        // Closing is tested before Shift, so alignment can't keep the pointer from snapping to the
        // first point. Otherwise Shift keeps the larger offset: from (100, 100), a pointer at
        // (130, 110) becomes (130, 100).
        if (closes && dist(*pointer, s.front()) <= kCloseReach) {
          end = s.front();
        } else if (shift) {
          const tk::Vec2 last = s.back();
          if (std::fabs(end.x - last.x) >= std::fabs(end.y - last.y))
            end.y = last.y;
          else
            end.x = last.x;
        }
        s.push_back(end);
      }
      tk::shapes::polyline(painter, s, false, stroke);
      if (closes) tk::shapes::circle_stroke(painter, s.front(), 5.0f, {1.0f, kAccent});
      break;
    }
    case CommentTool::Callout:
      painter.line_segment(a, b, stroke);
      painter.rect_stroke(tk::Rect::from_min_size(b, {160 * z, 40 * z}), 0.0f, stroke);
      break;
    case CommentTool::Eraser: {
      // This width is in screen units and is not scaled by the zoom. A stored width of 2 gives 12,
      // which is also the value for a width that is not finite.
      const float ew = std::isfinite(style.width) ? 6 * std::clamp(style.width, 0.5f, 100.0f) : 12.0f;
      tk::shapes::polyline(painter, s, false, {ew, tk::Color32::premultiplied(45, 45, 45, 89)});
      break;
    }
    default: break;
  }
}

namespace {

bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

// A comment without a colour takes the accent. Channels are scaled by alpha because the result is
// premultiplied: 200 at alpha 89 becomes 70.
tk::Color32 outline_colour(const std::optional<quarn_xfdf::xfdf::Colour>& c, std::uint8_t alpha = 255) {
  const tk::Color32 base = c ? widgets::paint_colour({(*c)[0], (*c)[1], (*c)[2]}) : kAccent;
  const float a = static_cast<float>(alpha) / 255.0f;
  return tk::Color32::premultiplied(static_cast<std::uint8_t>(std::lround(base.r * a)),
                                    static_cast<std::uint8_t>(std::lround(base.g * a)),
                                    static_cast<std::uint8_t>(std::lround(base.b * a)), alpha);
}

// The copied comments, their box centred under the pointer, with their number.
void paint_paste(const tk::Painter& painter, const state::PageCx& cx, const state::gesture::Paste& paste,
                 tk::Vec2 pointer) {
  // The offset is worked out in user space, from the centre of the copied bounds to the pointer.
  // Bounds from (100, 200) to (300, 400) have their centre at (200, 300), so a pointer at (250,
  // 350) shifts all outlines by (50, 50).
  const UserPoint at = cx.to_user(pointer);
  const double dx = at.x - (paste.bounds[0].x + paste.bounds[1].x) / 2;
  const double dy = at.y - (paste.bounds[0].y + paste.bounds[1].y) / 2;
  auto screen = [&](double x, double y) { return cx.to_screen({x + dx, y + dy}); };
  auto screen_points = [&](const std::vector<quarn_xfdf::xfdf::Point>& points) {
    std::vector<tk::Vec2> out;
    out.reserve(points.size());
    for (const auto& [x, y] : points) out.push_back(screen(x, y));
    return out;
  };
  // The corners are sorted again after conversion, because a lower-left corner in user space need
  // not have the smaller coordinates on the screen.
  const tk::Rect box = spanned(screen(paste.bounds[0].x, paste.bounds[0].y), screen(paste.bounds[1].x, paste.bounds[1].y));
  painter.rect_stroke(box.expand(2), 2, {1.0f, tk::Color32::premultiplied(12, 69, 138, 153)});
  namespace o = quarn_xfdf::xfdf::outline;
  for (const auto& outline : paste.outlines) {
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          // The branches pick the drawing code by outline type at compile time. There is no final
          // else, so a type added to the variant without a branch would compile and paint nothing.
          if constexpr (std::is_same_v<T, o::Frame>) {
            const tk::Rect r = spanned(screen(shape.lower_left.first, shape.lower_left.second),
                                       screen(shape.upper_right.first, shape.upper_right.second));
            const tk::Stroke s{1.5f, outline_colour(shape.colour)};
            if (shape.oval)
              tk::shapes::ellipse_stroke(painter, r.center(), {r.width() / 2, r.height() / 2}, s);
            else
              painter.rect_stroke(r, 0, s);
          } else if constexpr (std::is_same_v<T, o::Line>) {
            tk::shapes::polyline(painter, screen_points(shape.points), false, {1.5f, outline_colour(shape.colour)});
          } else if constexpr (std::is_same_v<T, o::Path>) {
            tk::shapes::polyline(painter, screen_points(shape.points), shape.closed, {1.5f, outline_colour(shape.colour)});
          } else if constexpr (std::is_same_v<T, o::Ink>) {
            for (const auto& stroke : shape.strokes)
              tk::shapes::polyline(painter, screen_points(stroke), false, {1.5f, outline_colour(shape.colour)});
          } else if constexpr (std::is_same_v<T, o::Quads>) {
            for (const auto& q : shape.quads) {
              // Corners in /QuadPoints order: upper left, upper right, lower left, lower right.
              const tk::Vec2 pts[] = {screen(q[0], q[1]), screen(q[2], q[3]), screen(q[6], q[7]), screen(q[4], q[5])};
              // The last two corners were swapped above so that the points run round the quad; in
              // their stored order the edges would cross. Alpha 89 leaves the fill about a third
              // opaque.
              painter.convex_polygon(pts, outline_colour(shape.colour, 89));
            }
          } else if constexpr (std::is_same_v<T, o::Text>) {
            const tk::Rect r = spanned(screen(shape.box[0], shape.box[1]), screen(shape.box[2], shape.box[3]));
            painter.rect_stroke(r, 0, {1.5f, outline_colour(shape.colour)});
            painter.text(r.min + tk::Vec2{2, 2}, shape.text, 11, outline_colour(shape.colour));
          }
        },
        outline);
  }
  // The caption is 11 high with a gap of 4 to the box: for a box whose top is at 100 it starts at
  // 85.
  painter.text(box.min - tk::Vec2{0, 4 + 11},
               i18n::fmt(i18n::t("Comments: {n}"), {{"n", std::to_string(paste.count)}}), 11, kAccent);
}

}  // namespace

void paint_gesture(const tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                   const prefs::Preferences* prefs, double now, std::optional<tk::Vec2> pointer, bool shift) {
  // Recent drawings come first, so the gesture under way lies on top of them. They get no pointer,
  // and so no segment trails after it.
  for (const state::RecentDrawing& d : view.recent)
    if (d.page == cx.page && now - d.time < kRecentSeconds)
      paint_draw(painter, cx, tool_style(prefs, d.tool), d.tool, d.points, std::nullopt, false);
  if (!view.gesture) return;
  if (const auto* draw = std::get_if<state::gesture::Draw>(&*view.gesture); draw && draw->page == cx.page)
    paint_draw(painter, cx, tool_style(prefs, draw->tool), draw->tool, draw->points, pointer, shift);
  // A drawing belongs to the page it was started on, whereas a paste shows on the page whose
  // screen area holds the pointer. Without a pointer it is not shown.
  if (const auto* paste = std::get_if<state::gesture::Paste>(&*view.gesture);
      paste && pointer && inside(cx.xf.screen, *pointer))
    paint_paste(painter, cx, *paste, *pointer);
}

void paint_hover(const tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                 std::size_t index) {
  // A gesture suppresses the hover frame, and the selected comment goes without one because
  // paint_selection frames it.
  if (cx.comments_hidden || view.gesture || view.selected == state::CommentKey{cx.page, index}) return;
  const state::Annotation* a = cx.get(index);
  if (!a) return;
  // 70 % of the accent, outside the box grown by 2.
  const tk::Color32 faint = kAccent.scaled(0.7f);
  for (const tk::Rect& r : cx.screen_rects(*a)) painter.rect_stroke(r.expand(2.5f), 2.0f, {1.0f, faint});
}

// The result is false when comments are hidden or when vertex handles take the place of the box.
// The other paths return true, even with nothing selected on this page.
bool paint_selection(const tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                     const SelectionLook& look, std::optional<tk::Vec2> pointer, bool shift,
                     const quarn_engine::edit::Edit* waiting) {
  namespace gesture = state::gesture;
  namespace edit = quarn_engine::edit;
  if (cx.comments_hidden) return false;
  const tk::Stroke frame{1.0f, kAccent};
  // 1. The further selected comments: every box of each.
  for (const state::CommentKey& key : view.also_selected) {
    // The main selection can also be in this list; skipping it keeps its frame from being painted
    // twice.
    if (key.first != cx.page || key == view.selected) continue;
    if (const state::Annotation* a = cx.get(key.second))
      for (const tk::Rect& r : cx.screen_rects(*a)) painter.rect_stroke(r.expand(2.0f), 0, frame);
  }
  // 2. The selected comment.
  if (!view.selected || view.selected->first != cx.page) return true;
  const state::CommentKey key = *view.selected;
  const state::Annotation* a = cx.get(key.second);
  if (!a) return true;
  const auto rects = cx.screen_rects(*a);
  if (rects.empty()) return true;
  // A text markup comment: one outline per quad, no handles.
  const bool markup = a->subtype == "Highlight" || a->subtype == "Underline" || a->subtype == "StrikeOut" ||
                      a->subtype == "Squiggly";
  if (markup && !a->quads.empty()) {
    for (const tk::Rect& r : rects) painter.rect_stroke(r.expand(2.0f), 0, frame);
    return true;
  }
  const auto* g = view.gesture ? &*view.gesture : nullptr;
  const auto* move = g ? std::get_if<gesture::Move>(g) : nullptr;
  const bool moving = move && move->page == key.first && move->comment == key.second;
  // The drag preview shows the comment itself where it goes.
  if (moving && look.previewed == key) return true;
  std::vector<UserPoint> vertices;
  for (const auto& p : a->points) vertices.push_back({p[0], p[1]});
  const tk::Rect r = cx.adjusted_rect(*a, g, pointer, shift, waiting).rect;
  bool changed = false;
  // The vertices follow the same order: the step just asked for, until the
  // page shows it, before the gesture under way.
  const auto* resize = g ? std::get_if<gesture::Resize>(g) : nullptr;
  const auto* reshape = g ? std::get_if<gesture::Reshape>(g) : nullptr;
  const auto offset = waiting ? queued_move(*waiting, key) : std::nullopt;
  const auto* queued_shape = waiting ? std::get_if<edit::ReshapeComment>(&waiting->value) : nullptr;
  // A waiting reshape of another comment must not lend its points to this one, so both page and
  // index have to match. The resize test below follows the same rule.
  if (queued_shape && !(queued_shape->target.page == key.first && queued_shape->target.index == key.second))
    queued_shape = nullptr;
  const bool queued_size = waiting && [&] {
    const auto* z = std::get_if<edit::ResizeComment>(&waiting->value);
    return z && z->target.page == key.first && z->target.index == key.second;
  }();
  // The first match wins and the offsets are not added up. If a move by (10, 0) is waiting when a
  // new drag begins, the vertices show the (10, 0) alone until that edit is no longer passed in.
  if (offset) {
    for (UserPoint& v : vertices) v = {v.x + offset->x, v.y + offset->y};
    changed = true;
  } else if (queued_shape) {
    vertices = queued_shape->points;
    changed = true;
  } else if (queued_size) {
    changed = true;
  } else if (moving && pointer) {
    // Both ends are converted before subtracting, so the shift is in user units: a grab at (100,
    // 100) and a pointer at (130, 90) move each vertex by (30, -10).
    const UserPoint from = cx.to_user(move->grab), to = cx.to_user(*pointer);
    for (UserPoint& v : vertices) v = {v.x + to.x - from.x, v.y + to.y - from.y};
    changed = true;
  } else if (resize && pointer && resize->page == key.first && resize->comment == key.second) {
    changed = true;
  } else if (reshape && pointer && reshape->page == key.first && reshape->comment == key.second) {
    vertices = geometry::reshaped(reshape->points, reshape->point, cx.to_user(*pointer), shift);
    changed = true;
  }
  const bool handles = look.editable && !a->locked;
  // A line or polygon shows its vertices instead of a box.
  if (handles && look.points && geometry::reshapable(*a)) {
    std::vector<tk::Vec2> s;
    for (const UserPoint& v : vertices) s.push_back(cx.to_screen(v));
    // The line itself is drawn only when a waiting edit or a drag affects the comment; otherwise
    // the vertex marks alone are added. Only a polygon has its last vertex joined to the first.
    if (changed) tk::shapes::polyline(painter, s, a->subtype == "Polygon", {1.5f, kAccent});
    for (const tk::Vec2& v : s) {
      painter.circle_filled(v, 4.5f, tk::Color32::rgb(255, 255, 255));
      tk::shapes::circle_stroke(painter, v, 4.5f, {1.0f, kAccent});
    }
    return false;
  }
  const tk::Rect box = r.expand(2.0f);
  painter.rect_stroke(box, 0, frame);
  if (!handles || !geometry::resizable(*a)) return true;
  // Clockwise from the top-left corner.
  static constexpr std::array<std::array<int, 2>, 8> kHandles = {
      {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
  // Each pair names a side per axis, with 0 for the middle: {1, 0} is the middle of the right edge
  // and {-1, 1} the bottom-left corner.
  for (const auto& [h, v] : kHandles) {
    const tk::Vec2 c = geometry::handle_point(box, {h, v});
    painter.circle_filled(c, 4.5f, tk::Color32::rgb(255, 255, 255));
    tk::shapes::circle_stroke(painter, c, 4.5f, {1.0f, kAccent});
  }
  return true;
}

// Finds the corner with the largest x and smallest y as the page is viewed, and returns it in user
// space. All four corners are converted because rotation changes which one that is. A page index
// out of range falls back to the rectangle's own second corner.
UserPoint edit_anchor(const quarn_render::inspect::DocInfo& info, const state::Annotation& a) {
  if (a.page >= info.pages.size()) return {a.rect[2], a.rect[3]};
  const auto& page = info.pages[a.page];
  const auto r = a.shown_rect(page.rotation);
  float vx = 0, vy = 0;
  bool first = true;
  for (const auto& [x, y] : {std::pair{r[0], r[1]}, std::pair{r[2], r[1]}, std::pair{r[0], r[3]}, std::pair{r[2], r[3]}}) {
    const auto [cx, cy] = page.user_to_view(x, y);
    // The first corner seeds both extremes. Starting from 0 instead would let that 0 win as the
    // smallest y whenever the whole box lies at, say, 50 or more.
    if (first || cx > vx) vx = cx;
    if (first || cy < vy) vy = cy;
    first = false;
  }
  const auto [ux, uy] = page.view_to_user(vx, vy);
  return {ux, uy};
}

}  // namespace quarn_desktop::tools::comments::paint
