#include "quarn_desktop/tools/comments/paint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/swatches.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::comments::paint {

namespace tk = weft_ui::tk;
namespace shapes = quarn_annot::types::shapes;
using quarn_annot::types::LineEnding;

namespace {

constexpr double kRecentSeconds = 20;
constexpr float kCloseReach = 6.0f;

// The style's colour times its opacity, premultiplied.
tk::Color32 stroke_colour(const prefs::CommentStyle& style) {
  const double op = std::isfinite(style.opacity) ? std::clamp<double>(style.opacity, 0.0, 1.0) : 1.0;
  const tk::Color32 c = menu::paint_colour({style.color[0], style.color[1], style.color[2]});
  const double r = c.r * op, g = c.g * op, b = c.b * op;
  return tk::Color32::premultiplied(static_cast<std::uint8_t>(std::lround(r)), static_cast<std::uint8_t>(std::lround(g)),
                                    static_cast<std::uint8_t>(std::lround(b)),
                                    static_cast<std::uint8_t>(std::lround(op * 255.0)));
}

// Screen units per view unit along the view's horizontal axis.
float zoom(const state::PageCx& cx) {
  const bool turned = cx.xf.rotation == 90 || cx.xf.rotation == 270;
  const float extent = turned ? cx.xf.screen.height() : cx.xf.screen.width();
  return extent / std::max(cx.xf.view_size[0], 1.0f);
}

float dist(tk::Vec2 a, tk::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

tk::Rect spanned(tk::Vec2 a, tk::Vec2 b) {
  return tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

quarn_annot::types::Colour colour(const prefs::Color& c) { return {c[0], c[1], c[2]}; }

}  // namespace

prefs::CommentStyle tool_style(const prefs::Preferences* prefs, CommentTool tool) {
  const auto i = static_cast<std::size_t>(tool);
  if (!prefs || i >= prefs->comment_styles.size()) return prefs::CommentStyle{};
  return prefs->comment_styles[i];
}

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
  const prefs::CommentStyle s = tool_style(prefs, tool);
  quarn_annot::types::Style out;
  out.color = colour(s.color);
  out.opacity = s.opacity;
  out.width = s.width;
  if (s.fill) out.fill = colour(*s.fill);
  if (s.border_color) out.border_color = colour(*s.border_color);
  if (s.fill_opacity) out.fill_opacity = *s.fill_opacity;
  if (s.text_opacity) out.text_opacity = *s.text_opacity;
  return out;
}

quarn_engine::edit::Edit new_comment(std::size_t page, const prefs::Preferences* prefs, CommentTool tool, Shape shape,
                                     std::string contents) {
  quarn_annot::types::NewAnnotation a;
  a.page = page;
  a.shape = std::move(shape);
  a.style = annot_style(prefs, tool);
  a.border_shape = static_cast<quarn_annot::types::BorderShape>(tool_style(prefs, tool).border_shape);
  a.contents = std::move(contents);
  if (prefs) a.author = prefs->author;
  return quarn_engine::edit::AddComment{std::move(a)};
}

void paint_draw(const tk::Painter& painter, const state::PageCx& cx, const prefs::CommentStyle& style,
                CommentTool tool, std::span<const UserPoint> points, std::optional<tk::Vec2> pointer, bool shift) {
  if (points.empty()) return;
  std::vector<tk::Vec2> s;
  s.reserve(points.size() + 1);
  for (const UserPoint& p : points) s.push_back(cx.to_screen(p));
  const float z = zoom(cx);
  const float w = std::isfinite(style.width) ? style.width : 1.0f;
  const tk::Stroke stroke{std::max(z * w, 1.0f), stroke_colour(style)};
  const tk::Vec2 a = s.front();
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
      const bool closes = tool != CommentTool::PolyLine && s.size() > 2;
      if (pointer) {
        tk::Vec2 end = *pointer;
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
      const float ew = std::isfinite(style.width) ? 6 * std::clamp(style.width, 0.5f, 100.0f) : 12.0f;
      tk::shapes::polyline(painter, s, false, {ew, tk::Color32::premultiplied(45, 45, 45, 89)});
      break;
    }
    default: break;
  }
}

void paint_gesture(const tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                   const prefs::Preferences* prefs, double now, std::optional<tk::Vec2> pointer, bool shift) {
  for (const state::RecentDrawing& d : view.recent)
    if (d.page == cx.page && now - d.time < kRecentSeconds)
      paint_draw(painter, cx, tool_style(prefs, d.tool), d.tool, d.points, std::nullopt, false);
  if (!view.gesture) return;
  if (const auto* draw = std::get_if<state::gesture::Draw>(&*view.gesture); draw && draw->page == cx.page)
    paint_draw(painter, cx, tool_style(prefs, draw->tool), draw->tool, draw->points, pointer, shift);
}

}  // namespace quarn_desktop::tools::comments::paint
