#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image_tool.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/image_engine/image_engine.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_platform/numbers.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::edit_text_ui::image {

namespace tk = weft_ui::tk;
using quarn_engine::doc_state::ImageEdit;

namespace {

constexpr Color32 kOutline = Color32::premultiplied(7, 40, 81, 89);
constexpr Color32 kHoverOutline = Color32::premultiplied(14, 81, 161, 179);
constexpr Color32 kFaintFill = Color32::premultiplied(1, 5, 9, 10);
constexpr Color32 kHotFill{210, 235, 255, 255};
constexpr std::size_t kOutlineAll = 250;

// Set while the page menu should be the image menu; the canvas clears it
// when the menu closes.
tk::Id menu_flag() {
  return tk::Id::from("image-menu");
}

float dist(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

Quad quad_of(const ImageObb& obb) {
  return obb.corners;
}
Quad quad_of(Rect r) {
  return {Vec2{r.min.x, r.max.y}, r.max, Vec2{r.max.x, r.min.y}, r.min};
}

// Handle positions in ImageHandle order. The box's corners are the unit
// square's (0,0), (1,0), (1,1), (0,1); its mids the edges from each corner.
std::array<Vec2, 8> handle_points(const ImageObb& obb) {
  const auto& c = obb.corners;
  const auto& m = obb.mids;
  return {c[3], m[2], c[2], m[1], c[1], m[0], c[0], m[3]};
}
std::array<Vec2, 8> handle_points(Rect r) {
  const Vec2 mid = r.center();
  return {r.min, Vec2{mid.x, r.min.y}, Vec2{r.max.x, r.min.y}, Vec2{r.max.x, mid.y},
          r.max, Vec2{mid.x, r.max.y}, Vec2{r.min.x, r.max.y}, Vec2{r.min.x, mid.y}};
}

void outline_box(const tk::Painter& painter, const ImageObb& obb, Rect rect, float width, Color32 colour) {
  if (obb.transformed) {
    for (std::size_t i = 0; i < 4; ++i)
      painter.line_segment(obb.corners[i], obb.corners[(i + 1) % 4], {width, colour});
  } else if (rect.is_positive()) {
    painter.rect_stroke(rect, 0.0f, {width, colour});
  }
}

void draw_handles(const tk::Painter& painter, const std::array<Vec2, 8>& points, std::optional<Vec2> pointer,
                  float shadow) {
  for (const Vec2& p : points) {
    const bool hot = pointer && dist(*pointer, p) <= 10.0f;
    const float r = hot ? 7.7f : 6.5f;
    painter.circle_filled(p, shadow > 0 ? shadow : r + 1.5f, detail::kShadow);
    detail::handle_dot(painter, p, r, hot ? kHotFill : Color32::white(), kAccent, 1.8f);
  }
}

// The rotation handle of the selection: above the top edge of an upright
// box (below the bottom when there is no room above), the box's own handle
// point of a turned one.
Vec2 rotation_point(const ImageObb& obb, Rect rect, Rect visible) {
  if (obb.transformed) return obb.rotate_handle;
  const Vec2 above{rect.center().x, rect.min.y - 22.0f};
  if (above.y - 6.0f < visible.min.y) return {rect.center().x, rect.max.y + 22.0f};
  return above;
}

// The angle from the press to the pointer about the pivot, clockwise on
// screen, in [-180, 180).
double turn_angle(Vec2 pivot, Vec2 press, Vec2 pointer, bool snap) {
  const Vec2 a = press - pivot, b = pointer - pivot;
  if (std::hypot(a.x, a.y) < 4.0f || std::hypot(b.x, b.y) < 4.0f) return 0.0;
  auto direction = [](Vec2 v) { return std::atan2(double(v.x), -double(v.y)) * 180.0 / M_PI; };
  double angle = std::fmod(direction(b) - direction(a) + 180.0, 360.0);
  if (angle < 0) angle += 360.0;
  angle -= 180.0;
  if (snap) angle = std::round(angle / 15.0) * 15.0;
  return angle;
}

Vec2 turned(Vec2 p, Vec2 pivot, double degrees) {
  const double r = degrees * M_PI / 180.0;
  const double s = std::sin(r), c = std::cos(r);
  const double x = p.x - pivot.x, y = p.y - pivot.y;
  return {static_cast<float>(pivot.x + x * c - y * s), static_cast<float>(pivot.y + x * s + y * c)};
}

// A screen rectangle as fractions of the page's screen rectangle, and
// back, so that a stored result survives zooming and scrolling.
Rect to_fractions(const PageXform& xf, Rect r) {
  const Rect s = xf.screen;
  const float w = std::max(s.width(), 0.001f), h = std::max(s.height(), 0.001f);
  return {{(r.min.x - s.min.x) / w, (r.min.y - s.min.y) / h},
          {(r.max.x - s.min.x) / w, (r.max.y - s.min.y) / h}};
}
Rect from_fractions(const PageXform& xf, Rect f) {
  const Rect s = xf.screen;
  return {{s.min.x + f.min.x * s.width(), s.min.y + f.min.y * s.height()},
          {s.min.x + f.max.x * s.width(), s.min.y + f.max.y * s.height()}};
}

Placement placement_of(const PageImage& image) {
  const auto& m = image.matrix;
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

Vec2 pivot_of(const ImageInput& in, const PageImage& image) {
  const UserBox b = detail::shown_box(image);
  return in.xf.user_to_screen(in.info->pages[in.page], (b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
}

void select(canvas::DocView& view, std::size_t page, std::size_t index) {
  view.requests.image_selection = canvas::ImageSelection{page, index, false};
  view.image_tool.cancel_drag();
  view.image_tool.preview = false;
}

void claim_cursor(canvas::DocView& view, tk::CursorIcon icon) {
  view.hit_hints.claim(canvas::page_cursor::Layer::L7, {std::nullopt, icon});
}

// The label of a rotation in progress: the angle and a degree sign, in a
// white box above the turned rotation handle.
void angle_label(tk::Context& ctx, const tk::Painter& painter, Vec2 handle, double angle) {
  const std::string text = quarn_platform::numbers::format_plain(angle) + "°";
  const Vec2 size = ctx.text_size(text, 12.0f);
  const Vec2 centre{handle.x, handle.y - 14.0f};
  const Rect box = Rect::from_min_size({centre.x - (size.x + 8) / 2, centre.y - (size.y + 4) / 2},
                                       {size.x + 8, size.y + 4});
  painter.rect_filled(box, 3.0f, Color32::white());
  painter.rect_stroke(box, 3.0f, {1.0f, kAccent});
  painter.text({box.min.x + 4, box.min.y + 2}, text, 12.0f, kAccent);
}

struct Frame {
  const ImageInput& in;
  std::span<const PageImage> images;
  std::vector<Rect> rects;
  std::vector<ImageObb> boxes;
};

// Whether the precise test puts the screen point on the image.
bool on_image(const Frame& f, std::size_t i, Vec2 p) {
  if (f.in.page >= f.in.info->pages.size() || i >= f.images.size()) return false;
  const auto [x, y] = screen_to_user(f.in.xf, f.in.info->pages, f.in.page, p);
  return f.images[i].contains(x, y);
}

// The drag in progress: its preview every frame and its edit on release.
void drag_frame(tk::Context& ctx, const tk::Painter& painter, Frame& f, std::size_t index,
                canvas::DocView& view) {
  ImageToolState& st = view.image_tool;
  const ImageInput& in = f.in;
  const PageImage& image = f.images[index];
  const Vec2 pointer = in.pointer.value_or(st.press);
  const bool released = (in.response && in.response->drag_stopped) || !in.primary_down;
  const bool shift = ctx.input().modifiers.shift;
  const ImageObb& obb = f.boxes[index];
  const auto texture = canvas::cache::page_raster(view, in.page);
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(in.xf.screen));

  if (st.drag == kDragRotate) {
    const Vec2 pivot = pivot_of(in, image);
    const double angle = turn_angle(pivot, st.press, pointer, shift);
    const Quad from = obb.transformed ? quad_of(obb) : quad_of(f.rects[index]);
    Quad q = from;
    for (Vec2& p : q) p = turned(p, pivot, angle);
    // The page's pixels leave the picture out while it turns: it is drawn
    // turned with the pointer.
    if (texture) mapped_picture(on_page, in.xf, *texture, from, q);
    for (std::size_t i = 0; i < 4; ++i) on_page.line_segment(q[i], q[(i + 1) % 4], {1.5f, kAccent});
    const Vec2 handle = rotation_point(obb, f.rects[index], painter.clip_rect());
    angle_label(ctx, painter, turned(handle, pivot, angle), angle);
    claim_cursor(view, tk::CursorIcon::Grabbing);
    if (released) {
      st.cancel_drag();
      if (std::abs(angle) >= 0.05) detail::queue(view, in.page, index, ImageEdit{ImageEdit::Rotate{angle}});
    }
    return;
  }

  if (obb.transformed) {
    const auto [px, py] = screen_to_user(in.xf, in.info->pages, in.page, st.press);
    const auto [qx, qy] = screen_to_user(in.xf, in.info->pages, in.page, pointer);
    const double dx = qx - px, dy = qy - py;
    Placement next = st.start_matrix;
    if (st.drag == kDragMove) {
      next[4] += dx;
      next[5] += dy;
    } else if (auto m =
                   resize_affine_frame(st.start_matrix, static_cast<ImageHandle>(st.drag), dx, dy, !shift)) {
      next = *m;
    }
    const ImageObb moved = ImageObb::from_matrix(next, in.xf, *in.info, in.page);
    if (texture) mapped_picture(on_page, in.xf, *texture, obb.corners, moved.corners);
    picture_frame(on_page, moved, Rect::nothing(), kFaintFill, {1.5f, kAccent});
    draw_handles(painter, handle_points(moved), std::nullopt, 8.0f);
    claim_cursor(view, st.drag == kDragMove ? tk::CursorIcon::Move : moved.handle_cursor(st.drag));
    if (released) {
      const std::uint8_t drag = st.drag;
      st.cancel_drag();
      if (next == st.start_matrix) return;
      if (drag == kDragMove) {
        const auto& b = image.bbox;
        detail::queue(view, in.page, index,
                      ImageEdit{ImageEdit::Move{{b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy}}});
      } else {
        const quarn_edit::images::Matrix start{st.start_matrix[0], st.start_matrix[1], st.start_matrix[2],
                                               st.start_matrix[3], st.start_matrix[4], st.start_matrix[5]};
        const auto inverse = start.invert();
        if (!inverse) return;
        const quarn_edit::images::Matrix t =
            inverse->then({next[0], next[1], next[2], next[3], next[4], next[5]});
        detail::queue(view, in.page, index, ImageEdit{ImageEdit::Transform{{t.a, t.b, t.c, t.d, t.e, t.f}}});
      }
    }
    return;
  }

  // An upright box is moved and resized on screen.
  const Vec2 delta = pointer - st.press;
  Rect next = st.start_rect;
  if (st.drag == kDragMove) {
    next = st.start_rect.translate(delta);
  } else {
    const auto handle = static_cast<image_engine::Handle>(st.drag);
    next = (st.drag % 2 == 0 && !shift)
               ? image_engine::apply_resize_proportional(st.start_rect, handle, delta)
               : image_engine::apply_resize(st.start_rect, handle, delta);
  }
  if (texture) {
    std::vector<Rect> erase{f.rects[index]};
    if (st.preview) erase.push_back(from_fractions(in.xf, st.preview_new));
    stretched_picture(painter, in.xf, *texture, erase, f.rects[index], next);
  }
  on_page.rect_filled(next, 0.0f, kFaintFill);
  on_page.rect_stroke(next, 0.0f, {1.5f, kAccent});
  draw_handles(painter, handle_points(next), std::nullopt, 8.0f);
  claim_cursor(view, st.drag == kDragMove ? tk::CursorIcon::Grabbing : obb.handle_cursor(st.drag));
  if (!released) return;
  st.cancel_drag();
  if (next == st.start_rect) return;
  // While the page still shows an earlier result's old place, the image's
  // pixels are there, not where the moved image now is.
  const bool waiting = st.preview && texture && canvas::cache::page_out_of_date(view, in.page);
  if (!waiting) st.preview_old = to_fractions(in.xf, st.start_rect);
  st.preview = true;
  st.preview_new = to_fractions(in.xf, next);
  if (auto box = user_box(in.xf, in.info->pages, in.page, next))
    detail::queue(view, in.page, index, ImageEdit{ImageEdit::Move{*box}});
}

}  // namespace

namespace detail {

void handle_dot(const tk::Painter& painter, Vec2 at, float r, Color32 fill, Color32 outline, float width) {
  painter.circle_filled(at, r, fill);
  // The outline as a ring of short segments.
  constexpr int kSteps = 24;
  for (int i = 0; i < kSteps; ++i) {
    const double a0 = 2 * M_PI * i / kSteps, a1 = 2 * M_PI * (i + 1) / kSteps;
    painter.line_segment({at.x + r * float(std::cos(a0)), at.y + r * float(std::sin(a0))},
                         {at.x + r * float(std::cos(a1)), at.y + r * float(std::sin(a1))}, {width, outline});
  }
}

bool key_now(const tk::Context& ctx, const ImageInput& in, tk::Key key) {
  // A field that lets go of focus on this very key still owned it.
  return in.interact && ctx.input().key_pressed(key) && !ctx.wants_keyboard_input() &&
         !ctx.wanted_keyboard_input_at_frame_start();
}

}  // namespace detail

bool take_menu_request(tk::Context& ctx) {
  return ctx.memory().take<bool>(menu_flag()).value_or(false);
}

std::optional<std::size_t> image_at(const ImageInput& in, std::span<const PageImage> images, Vec2 point) {
  if (!in.info || in.page >= in.info->pages.size()) return std::nullopt;
  const Frame f{in, images, {}, {}};
  for (std::size_t i = images.size(); i-- > 0;) {
    const Rect rect = canvas::image_screen_rect(images[i], in.xf, *in.info, in.page);
    if (!rect.is_positive()) continue;
    const bool near =
        rect.contains(point) || quad_contains(quad_of(ImageObb::from_image(images[i], in.xf, *in.info, in.page)), point);
    if (near && on_image(f, i, point)) return i;
  }
  return std::nullopt;
}

std::optional<HandleAt> handle_at(const ImageInput& in, const PageImage& image, Vec2 point, Rect visible) {
  if (!in.info || in.page >= in.info->pages.size()) return std::nullopt;
  const Rect rect = canvas::image_screen_rect(image, in.xf, *in.info, in.page);
  const ImageObb obb = ImageObb::from_image(image, in.xf, *in.info, in.page);
  const Vec2 centre = obb.transformed ? Vec2{obb.center.x, obb.center.y} : rect.center();
  const Vec2 knob = rotation_point(obb, rect, visible);
  if (dist(point, knob) < 8.0f) return HandleAt{kDragRotate, knob - centre};
  const auto handles = obb.transformed ? handle_points(obb) : handle_points(rect);
  for (std::size_t h = 0; h < handles.size(); ++h)
    if (dist(point, handles[h]) < 8.0f) return HandleAt{static_cast<std::uint8_t>(h), handles[h] - centre};
  return std::nullopt;
}

bool image_input(tk::Context& ctx, const tk::Painter& painter, const ImageInput& in,
                 std::span<const PageImage> images, canvas::DocView& view) {
  if (!in.info || in.page >= in.info->pages.size()) return false;
  ImageToolState& st = view.image_tool;
  auto& selection = view.requests.image_selection;
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(in.xf.screen));

  // 1. Where each image is on screen.
  Frame f{in, images, {}, {}};
  f.rects.reserve(images.size());
  f.boxes.reserve(images.size());
  for (const PageImage& image : images) {
    f.rects.push_back(canvas::image_screen_rect(image, in.xf, *in.info, in.page));
    f.boxes.push_back(ImageObb::from_image(image, in.xf, *in.info, in.page));
  }
  std::optional<std::size_t> selected;
  if (selection && selection->page == in.page && selection->image < images.size())
    selected = selection->image;
  const bool dragging = selected && st.drag != kNoDrag;

  // 3. The image under the pointer, topmost first.
  std::optional<std::size_t> hovered;
  if (in.pointer)
    for (std::size_t i = images.size(); i-- > 0;) {
      const bool near = f.rects[i].is_positive() &&
                        (f.rects[i].contains(*in.pointer) || quad_contains(quad_of(f.boxes[i]), *in.pointer));
      if (near && on_image(f, i, *in.pointer)) {
        hovered = i;
        break;
      }
    }

  // 2. Outlines: every image on an ordinary page, only the hovered and the
  // selected one on a page crowded with images.
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (dragging && i == *selected) continue;
    if (images.size() > kOutlineAll && i != hovered && !(i == selected && !dragging)) continue;
    outline_box(on_page, f.boxes[i], f.rects[i], 0.75f, kOutline);
  }

  if (selected && selection->editing)
    return detail::crop_input(ctx, painter, in, images[*selected], *selected, view);

  // Whether a press on one of the selection's handles ended as a click.
  bool handle_clicked = false;

  if (selected) {
    const std::size_t s = *selected;
    const ImageObb& obb = f.boxes[s];
    const Rect rect = f.rects[s];
    const Vec2 rot = rotation_point(obb, rect, painter.clip_rect());
    const auto handles = obb.transformed ? handle_points(obb) : handle_points(rect);

    // 5. The last result, until the page has been drawn again with it.
    if (st.preview && !dragging) {
      const auto texture = canvas::cache::page_raster(view, in.page);
      if (texture && canvas::cache::page_out_of_date(view, in.page)) {
        const Rect old_rect = from_fractions(in.xf, st.preview_old);
        const Rect new_rect = from_fractions(in.xf, st.preview_new);
        const Rect erase[] = {old_rect};
        stretched_picture(painter, in.xf, *texture, erase, old_rect, new_rect);
      } else {
        st.preview = false;
      }
    }

    // 6. The selection frame, its rotation handle and its eight handles.
    if (!dragging) {
      picture_frame(on_page, obb, rect, Color32::transparent(), {1.5f, kAccent});
      const Vec2 stem_from = obb.transformed ? obb.mids[2]
                                             : (rot.y < rect.min.y ? Vec2{rect.center().x, rect.min.y}
                                                                   : Vec2{rect.center().x, rect.max.y});
      painter.line_segment(stem_from, rot, {obb.transformed ? 1.2f : 1.0f, kAccent});
      detail::handle_dot(painter, rot, obb.transformed ? 4.5f : 5.0f, Color32::white(), kAccent, 1.0f);
      draw_handles(painter, handles, in.pointer, 0.0f);
    }

    // Each handle is also a drag widget of its own (18 points square, the
    // rotation handle 12), so a drag that starts on one is reported by it.
    // The last one registered takes an overlapping press: the rotation
    // handle first, then the lower handle number. They stay registered while
    // a drag runs, so the page keeps the pointer for the handle that holds it.
    // A press there that is released without a drag is the page's click,
    // which the handle took from it (step 11).
    std::optional<std::uint8_t> widget_drag;
    Vec2 widget_at;
    {
      const auto grip = [&](Vec2 c, float side, std::uint64_t n) {
        const float h = side / 2;
        const tk::Id id = tk::Id::from("image-handle").with(static_cast<std::uint64_t>(in.page)).with(n);
        const auto r =
            ctx.interact(id, painter.layer(), Rect::from_min_max({c.x - h, c.y - h}, {c.x + h, c.y + h}),
                         painter.clip_rect(), tk::Sense{.click = true, .drag = true}, in.interact);
        handle_clicked = handle_clicked || r.clicked;
        return r;
      };
      for (std::size_t h = 8; h-- > 0;)
        if (grip(handles[h], 18.0f, h).drag_started) {
          widget_drag = static_cast<std::uint8_t>(h);
          widget_at = handles[h];
        }
      if (grip(rot, 12.0f, 8).drag_started) {
        widget_drag = kDragRotate;
        widget_at = rot;
      }
    }

    // 7. The cursor over the handles.
    if (!dragging && in.pointer) {
      if (dist(*in.pointer, rot) <= 8.0f) {
        claim_cursor(view, tk::CursorIcon::Grab);
      } else {
        for (std::size_t h = 0; h < 8; ++h)
          if (dist(*in.pointer, handles[h]) <= 8.0f) {
            claim_cursor(view, obb.handle_cursor(static_cast<int>(h)));
            break;
          }
      }
    }

    // 8. A drag that starts on the rotation handle, a handle or the image.
    // Under the page router the drag goes to the image that owns the press.
    const bool owns = !in.routed || in.router_image == s;
    const bool page_drag = owns && in.response && in.response->drag_started && in.press_origin;
    if (in.interact && in.take_press && !dragging && (widget_drag || page_drag)) {
      const Vec2 p = widget_drag ? in.press_origin.value_or(widget_at) : *in.press_origin;
      std::optional<std::uint8_t> drag = widget_drag;
      if (!drag && dist(p, rot) <= 8.0f) drag = kDragRotate;
      for (std::size_t h = 0; h < 8 && !drag; ++h)
        if (dist(p, handles[h]) <= 8.0f) drag = static_cast<std::uint8_t>(h);
      if (!drag && (on_image(f, s, p) || quad_contains(quad_of(obb), p))) drag = kDragMove;
      if (drag) {
        st.drag = *drag;
        st.press = p;
        st.start_rect = rect;
        st.rotating = *drag == kDragRotate;
        st.start_matrix = (*drag < 8) ? resize_frame(quad_of(obb), in.xf, in.info->pages, in.page)
                                      : placement_of(images[s]);
      }
    }

    // 9. The drag under way.
    if (st.drag != kNoDrag) {
      drag_frame(ctx, painter, f, s, view);
      return true;
    }

    // 10. Delete and Backspace remove the selected image.
    if (detail::key_now(ctx, in, tk::Key::Delete) || detail::key_now(ctx, in, tk::Key::Backspace)) {
      selection.reset();
      detail::queue(view, in.page, s, ImageEdit{ImageEdit::Delete{}});
      return true;
    }
  }
  if (!in.interact) return false;

  // 11. Hover and clicks inside the page.
  if (!in.pointer || !in.xf.screen.contains(*in.pointer)) return false;
  if (selected) on_page.rect_filled(f.rects[*selected], 0.0f, kFaintFill);
  if (hovered && hovered != selected)
    outline_box(on_page, f.boxes[*hovered], f.rects[*hovered], 1.5f, kHoverOutline);
  if (hovered) {
    if (hovered != selected) {
      claim_cursor(view, tk::CursorIcon::PointingHand);
    } else {
      const auto handles =
          f.boxes[*hovered].transformed ? handle_points(f.boxes[*hovered]) : handle_points(f.rects[*hovered]);
      tk::CursorIcon icon = tk::CursorIcon::Grab;
      for (std::size_t h = 0; h < 8; ++h)
        if (dist(*in.pointer, handles[h]) <= 10.0f) {
          icon = f.boxes[*hovered].handle_cursor(static_cast<int>(h));
          break;
        }
      claim_cursor(view, icon);
    }
  }
  if (!in.take_press) return hovered.has_value();
  const bool clicked = (in.response && in.response->clicked) || handle_clicked;
  // The router's image when it names one of this page's, else the one under the pointer.
  std::optional<std::size_t> target = hovered;
  if (in.router_image && *in.router_image < images.size()) target = in.router_image;
  if (clicked && target) {
    select(view, in.page, *target);
  } else if (in.secondary_clicked) {
    // The page loop picked the image under the click before the pages were
    // drawn; the picked image's menu opens.
    if (selection && selection->page == in.page) {
      ctx.memory().insert(menu_flag(), true);
      return true;
    }
    ctx.memory().remove(menu_flag());
    return false;
  } else if (clicked && !hovered) {
    selection.reset();
    ctx.memory().remove(menu_flag());
    return false;
  }
  return hovered.has_value();
}

}  // namespace quarn_desktop::tools::edit_text_ui::image
