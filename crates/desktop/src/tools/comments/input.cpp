#include "quarn_desktop/tools/comments/input.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <variant>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::comments::input {

namespace tk = weft_ui::tk;
using state::UserPoint;
namespace gesture = state::gesture;

namespace {

constexpr float kFreehandStep = 1.5f;   // screen units between kept points
constexpr float kClickStep = 2.0f;      // a polygon click nearer the last point adds nothing
constexpr float kCloseReach = 6.0f;     // a click this near the first point closes the figure
constexpr float kSmallestBox = 6.0f;    // a smaller text-box drag places a point text box
constexpr double kShortestCallout = 8;  // user units from tip to box
constexpr double kCaretSize = 8;        // user units, where no character is near
constexpr float kSmallestCaret = 4;     // a snapped caret's size, view units
constexpr float kLargestCaret = 36;
constexpr float kCaretRise = 0.2f;     // how far up the character's edge the caret sits
constexpr float kLevelSlant = 0.02f;   // a steeper baseline takes no snapping

float dist(tk::Vec2 a, tk::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool freehand(CommentTool t) {
  return t == CommentTool::Ink || t == CommentTool::FreehandHighlight || t == CommentTool::Eraser;
}

// The new point straightened against `anchor`: it keeps the anchor's x when
// it lies nearer vertically above or below it, else the anchor's y.
UserPoint straightened(UserPoint anchor, UserPoint p) {
  if (std::fabs(p.x - anchor.x) < std::fabs(p.y - anchor.y)) return {anchor.x, p.y};
  return {p.x, anchor.y};
}

void open_composer(canvas::DocView& view, std::size_t page, UserPoint anchor, state::ComposerKind kind) {
  view.comments.composer = state::Composer{std::move(kind), {}, page, anchor, true};
  view.comments.selected.reset();
}

}  // namespace

bool Gestures::clicked() const { return routed && response && response->clicked; }

tk::Vec2 Gestures::clamped(tk::Vec2 p) const {
  return {std::clamp(p.x, page_rect.min.x, page_rect.max.x), std::clamp(p.y, page_rect.min.y, page_rect.max.y)};
}

bool Gestures::start_drag(canvas::DocView& view, CommentTool tool) const {
  if (!response || !response->drag_started || !press_inside || !press) return false;
  view.comments.gesture = gesture::Draw{{cx.to_user(*press)}, cx.page, tool};
  view.comments.selected.reset();
  return true;
}

gesture::Draw* Gestures::own_draw(canvas::DocView& view) const {
  if (!view.comments.gesture) return nullptr;
  auto* d = std::get_if<gesture::Draw>(&*view.comments.gesture);
  return d && d->page == cx.page ? d : nullptr;
}

void Gestures::finish(canvas::DocView& view, CommentTool tool, std::vector<UserPoint> points) const {
  if (auto shape = paint::drawn_shape(tool, points)) {
    view.comments.settle(now, cx.page, tool, points);
    view.requests.queue_edit(paint::new_comment(cx.page, prefs, tool, std::move(*shape)));
  }
}

bool Gestures::draw_shape(canvas::DocView& view, CommentTool tool, bool editable) const {
  if (!editable) return false;
  start_drag(view, tool);
  if (gesture::Draw* d = own_draw(view); d && pointer && !d->points.empty()) {
    const tk::Vec2 p = clamped(*pointer);
    if (freehand(d->tool)) {
      if (dist(cx.to_screen(d->points.back()), p) >= kFreehandStep) d->points.push_back(cx.to_user(p));
    } else {
      UserPoint second = cx.to_user(p);
      if ((d->tool == CommentTool::Line || d->tool == CommentTool::Arrow) && ctx.input().modifiers.shift)
        second = straightened(d->points.front(), second);
      d->points.resize(1);
      d->points.push_back(second);
    }
  }
  if (response && response->drag_stopped) {
    if (gesture::Draw* d = own_draw(view)) {
      gesture::Draw done = std::move(*d);
      view.comments.gesture.reset();
      if (done.tool == CommentTool::Eraser) {
        erase(view, done.points);
        return true;
      }
      finish(view, done.tool, std::move(done.points));
    }
    return true;
  }
  if (clicked() && pointer && pointer_inside && (tool == CommentTool::Ink || tool == CommentTool::FreehandHighlight)) {
    view.comments.selected.reset();
    finish(view, tool, {cx.to_user(*pointer)});
  }
  return true;
}

void Gestures::erase(canvas::DocView& view, std::span<const UserPoint> path) const {
  // The reach is 3 times the eraser's width on screen, whatever the zoom.
  const bool turned = cx.xf.rotation == 90 || cx.xf.rotation == 270;
  const double z = (turned ? cx.xf.screen.height() : cx.xf.screen.width()) / std::max(cx.xf.view_size[0], 1.0f);
  if (path.empty() || !(z > 0) || !std::isfinite(z)) return;
  const float width = paint::tool_style(prefs, CommentTool::Eraser).width;
  const double reach = std::isfinite(width) ? 3.0 * std::clamp(width, 0.5f, 100.0f) : 6.0;
  const double r = reach / z;
  double x0 = path.front().x, y0 = path.front().y, x1 = x0, y1 = y0;
  for (const UserPoint& p : path) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  x0 -= r, y0 -= r, x1 += r, y1 += r;
  // Erasing a drawing away deletes it and moves the drawings after it up:
  // each is named by its identity, so each erase finds its own drawing.
  namespace edit = quarn_engine::edit;
  std::vector<edit::Target> targets;
  for (const state::Annotation& a : cx.info.annotations) {
    if (!cx.candidate(a) || a.subtype != "Ink" || a.locked) continue;
    const double ax0 = std::min(a.rect[0], a.rect[2]), ax1 = std::max(a.rect[0], a.rect[2]);
    const double ay0 = std::min(a.rect[1], a.rect[3]), ay1 = std::max(a.rect[1], a.rect[3]);
    if (ax0 <= x1 && x0 <= ax1 && ay0 <= y1 && y0 <= ay1) targets.push_back(edit::target_of(a));
  }
  // The later drawings first, so that an erase that deletes a drawing never
  // moves one still to be erased, even for a runner that goes by position.
  std::stable_sort(targets.begin(), targets.end(),
                   [](const edit::Target& a, const edit::Target& b) { return a.index > b.index; });
  if (targets.empty()) {
    view.requests.pending_edit.reset();
    return;
  }
  edit::Batch batch{i18n::t("Erase"), {}};
  const std::vector<UserPoint> points(path.begin(), path.end());
  for (edit::Target& target : targets) batch.edits.emplace_back(edit::EraseInk{points, std::move(target), r});
  view.requests.queue_edit(edit::Edit{std::move(batch)});
}

bool Gestures::attach(canvas::DocView& view, bool editable) const {
  if (!editable) return false;
  if (clicked() && pointer && pointer_inside) {
    view.comments.attach_at = std::pair{cx.page, cx.to_user(*pointer)};
    view.comments.selected.reset();
  }
  return true;
}

bool Gestures::note_or_box(canvas::DocView& view, CommentTool tool, bool editable) const {
  if (!editable) return false;
  if (tool == CommentTool::TextBox) {
    start_drag(view, tool);
    if (gesture::Draw* d = own_draw(view); d && pointer && !d->points.empty()) {
      d->points.resize(1);
      d->points.push_back(cx.to_user(clamped(*pointer)));
    }
    if (response && response->drag_stopped) {
      if (gesture::Draw* d = own_draw(view)) {
        const std::vector<UserPoint> pts = std::move(d->points);
        view.comments.gesture.reset();
        if (pts.empty()) return true;
        const tk::Vec2 a = cx.to_screen(pts.front()), b = cx.to_screen(pts.back());
        if (std::fabs(a.x - b.x) >= kSmallestBox && std::fabs(a.y - b.y) >= kSmallestBox &&
            cx.page < cx.info.pages.size()) {
          // The box as the page shows it: its top-left corner and its size
          // along the page's own turned axes.
          const auto& info = cx.info.pages[cx.page];
          const auto [ax, ay] = info.user_to_view(static_cast<float>(pts.front().x), static_cast<float>(pts.front().y));
          const auto [bx, by] = info.user_to_view(static_cast<float>(pts.back().x), static_cast<float>(pts.back().y));
          const auto [ux, uy] = info.view_to_user(std::min(ax, bx), std::min(ay, by));
          open_composer(view, cx.page, {ux, uy},
                        state::composer::TextBox{std::pair<double, double>{std::fabs(ax - bx), std::fabs(ay - by)}});
        } else {
          open_composer(view, cx.page, pts.front(), state::composer::TextBox{});
        }
      }
      return true;
    }
  }
  if (clicked() && pointer && pointer_inside) {
    const UserPoint at = cx.to_user(*pointer);
    if (tool == CommentTool::Note)
      open_composer(view, cx.page, at, state::composer::StickyNote{});
    else
      open_composer(view, cx.page, at, state::composer::TextBox{});
  }
  return true;
}

bool Gestures::click_points(canvas::DocView& view, CommentTool tool, bool editable) const {
  if (!editable) return false;
  tk::InputState& in = ctx.input();
  gesture::Draw* d = own_draw(view);
  // 1. Finishing: a double click, Enter, or the context menu's "Complete".
  // The double click's second press is the finish alone: its first press
  // already placed the last point.
  const bool double_click = clicked() && in.released_clicks(tk::PointerButton::Primary) == 2;
  bool finish_now = double_click;
  if (!finish_now && d && in.consume_key(tk::Modifiers::none(), tk::Key::Enter) > 0) finish_now = true;
  if (d && std::exchange(view.comments.finish_request, false)) finish_now = true;
  // A figure on another page keeps its request: that page finishes it when
  // its own turn comes in this frame.
  if (!view.comments.gesture || !std::holds_alternative<gesture::Draw>(*view.comments.gesture))
    view.comments.finish_request = false;
  // 2. Backspace (or Delete) takes back the last point, outside text fields.
  if (d && !ctx.wants_keyboard_input()) {
    int taken = in.consume_key(tk::Modifiers::none(), tk::Key::Backspace);
    if (taken == 0) taken = in.consume_key(tk::Modifiers::none(), tk::Key::Delete);
    if (taken > 0) {
      if (!d->points.empty()) d->points.pop_back();
      if (d->points.empty()) view.comments.gesture.reset();
      return true;
    }
  }
  // 3. A click adds a point, closes the figure or starts a new one.
  if (clicked() && pointer && pointer_inside && !(double_click && d && d->tool == tool)) {
    const UserPoint p = cx.to_user(*pointer);
    if (d && d->tool == tool) {
      const bool closes = tool != CommentTool::PolyLine && d->points.size() >= 3 &&
                          dist(cx.to_screen(d->points.front()), *pointer) <= kCloseReach;
      if (closes) {
        std::vector<UserPoint> pts = std::move(d->points);
        view.comments.gesture.reset();
        finish(view, tool, std::move(pts));
        return true;
      }
      UserPoint next = p;
      if (in.modifiers.shift && !d->points.empty()) {
        const UserPoint last = d->points.back();
        next = std::fabs(p.y - last.y) <= std::fabs(p.x - last.x) ? UserPoint{p.x, last.y} : UserPoint{last.x, p.y};
      }
      if (d->points.empty() || dist(cx.to_screen(d->points.back()), cx.to_screen(next)) >= kClickStep)
        d->points.push_back(next);
    } else {
      view.comments.gesture = gesture::Draw{{p}, cx.page, tool};
      view.comments.selected.reset();
      d = nullptr;
    }
  }
  // 4. The finished figure; too few points make nothing.
  if (finish_now) {
    if (gesture::Draw* f = own_draw(view); f && f->tool == tool) {
      std::vector<UserPoint> pts = std::move(f->points);
      view.comments.gesture.reset();
      finish(view, tool, std::move(pts));
    }
  }
  return true;
}

bool Gestures::callout(canvas::DocView& view, bool editable) const {
  if (!editable) return false;
  start_drag(view, CommentTool::Callout);
  if (gesture::Draw* d = own_draw(view); d && pointer && !d->points.empty()) {
    d->points.resize(1);
    d->points.push_back(cx.to_user(clamped(*pointer)));
  }
  if (response && response->drag_stopped)
    if (gesture::Draw* d = own_draw(view)) {
      const std::vector<UserPoint> pts = std::move(d->points);
      view.comments.gesture.reset();
      // The first point is the tip the line points at, the second where the box goes.
      if (pts.size() == 2 && std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y) >= kShortestCallout)
        open_composer(view, cx.page, pts[1], state::composer::Callout{pts[0]});
    }
  return true;
}

bool Gestures::caret(canvas::DocView& view, bool editable, const quarn_render::text::PageText* text) const {
  if (!editable) return false;
  if (!clicked() || !pointer || !pointer_inside) return true;
  UserPoint at = cx.to_user(*pointer);
  double size = kCaretSize;
  if (text && cx.page < cx.info.pages.size()) {
    if (const auto snapped = snapped_caret(cx.info.pages[cx.page], *text, at)) std::tie(at, size) = *snapped;
  }
  open_composer(view, cx.page, at, state::composer::InsertText{size});
  return true;
}

std::optional<std::pair<UserPoint, double>> snapped_caret(const quarn_render::inspect::model::PageInfo& page,
                                                         const quarn_render::text::PageText& text, UserPoint at) {
  // The page text lies in view space, upright only on an unturned page.
  if (page.rotation % 360 != 0) return std::nullopt;
  const auto [vx, vy] = page.user_to_view(static_cast<float>(at.x), static_cast<float>(at.y));
  const auto found = text.nearest({vx, vy});
  if (!found) return std::nullopt;
  const quarn_render::text::TextGlyph& g = text.glyphs[*found];
  // Only a level character, and only when the click is near it: within half
  // its height of its box on every side.
  const float half = (g.rect[3] - g.rect[1]) / 2;
  if (!(half > 0) || !std::isfinite(half) || !(std::fabs(g.dir.y) <= kLevelSlant)) return std::nullopt;
  if (vx < g.rect[0] - half || vx > g.rect[2] + half || vy < g.rect[1] - half || vy > g.rect[3] + half)
    return std::nullopt;
  // The nearer upright edge, from its foot to its top.
  const bool left = vx < (g.quad[0].x + g.quad[1].x) / 2;
  const quarn_render::text::Point foot = left ? g.quad[0] : g.quad[1];
  const quarn_render::text::Point top = left ? g.quad[3] : g.quad[2];
  const float length = std::hypot(top.x - foot.x, top.y - foot.y);
  const float box_height = page.bbox[3] - page.bbox[1];
  const double size = std::clamp(length / 2, kSmallestCaret, kLargestCaret) * box_height / page.size[1];
  if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
  const float px = foot.x + (top.x - foot.x) * kCaretRise, py = foot.y + (top.y - foot.y) * kCaretRise;
  const auto [ux, uy] = page.view_to_user(px, py);
  return std::pair{UserPoint{ux, uy}, size};
}

bool tool_gesture(const Gestures& g, canvas::DocView& view, CommentTool tool, bool editable) {
  switch (tool) {
    case CommentTool::Note:
    case CommentTool::TextBox: return g.note_or_box(view, tool, editable);
    case CommentTool::Ink:
    case CommentTool::FreehandHighlight:
    case CommentTool::Line:
    case CommentTool::Arrow:
    case CommentTool::Rectangle:
    case CommentTool::Oval:
    case CommentTool::Eraser: return g.draw_shape(view, tool, editable);
    case CommentTool::Polygon:
    case CommentTool::PolyLine:
    case CommentTool::Cloud: return g.click_points(view, tool, editable);
    case CommentTool::Callout: return g.callout(view, editable);
    case CommentTool::Caret: {
      // The page's text once it has been read; until then the caret goes
      // where the click is.
      const auto held = view.cache.page_text.find(g.cx.page);
      return g.caret(view, editable, held != view.cache.page_text.end() ? held->second.get() : nullptr);
    }
    case CommentTool::Attach: return g.attach(view, editable);
    default: return false;
  }
}

namespace describe {

bool hits(const state::PageCx& cx, tk::Vec2 point, const state::Annotation& record) {
  if (cx.comments_hidden || !cx.candidate(record)) return false;
  const auto rects = cx.screen_rects(record);
  return std::any_of(rects.begin(), rects.end(), [&](const tk::Rect& r) {
    return r.min.x <= point.x && point.x <= r.max.x && r.min.y <= point.y && point.y <= r.max.y;
  });
}

std::optional<std::pair<std::size_t, std::string>> text(bool hide_empty_highlights, const state::Annotation& record) {
  if (record.in_reply_to || record.fill_sign) return std::nullopt;
  const bool has_contents = record.contents && !record.contents->empty();
  if (hide_empty_highlights && record.subtype == "Highlight" && !has_contents) return std::nullopt;
  std::string out = record.author && !record.author->empty() ? *record.author : record.subtype;
  if (has_contents) out += "\n" + *record.contents;
  return std::pair{record.index, std::move(out)};
}

}  // namespace describe

std::optional<quarn_engine::edit::Edit> delete_selected(state::CommentView& view,
                                                        std::span<const state::Annotation> records) {
  std::vector<state::CommentKey> keys = view.selection();
  view.selected.reset();
  view.also_selected.clear();
  // Last first, so deleting one never shifts the place of one still to go.
  std::sort(keys.begin(), keys.end(), std::greater<>());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  namespace edit = quarn_engine::edit;
  auto one = [&](const state::CommentKey& k) {
    edit::Target target{.page = k.first, .index = k.second, .identity = std::nullopt};
    for (const state::Annotation& a : records)
      if (a.page == k.first && a.index == k.second) {
        target = edit::target_of(a);
        break;
      }
    return edit::Edit{edit::DeleteComment{std::move(target)}};
  };
  if (keys.empty()) return std::nullopt;
  if (keys.size() == 1) return one(keys.front());
  std::vector<edit::Edit> edits;
  edits.reserve(keys.size());
  for (const state::CommentKey& k : keys) edits.push_back(one(k));
  return edit::Edit{edit::Batch{i18n::t("Delete comments"), std::move(edits)}};
}

}  // namespace quarn_desktop::tools::comments::input
