/*
 * Runs the on-page crop mode of an image: it draws the picture with its crop marks and buttons,
 * then applies drags, clicks and keys. The working crop lives in the view's image tool state in
 * page units and is mapped to the screen on every call, so it keeps its place when the page is
 * zoomed. Dragging and Remove Crop change only that working crop; Done queues an edit when one is
 * needed, and Cancel leaves the mode without one.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "image_tool.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/image_engine/image_engine.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::edit_text_ui::image::detail {

namespace tk = weft_ui::tk;
using quarn_engine::doc_state::ImageEdit;

namespace {

constexpr Color32 kFrameLine = Color32::premultiplied(63, 63, 63, 80);
constexpr Color32 kDim = Color32::premultiplied(0, 0, 0, 96);
constexpr Color32 kHotFill{255, 230, 150, 255};
constexpr float kPillFont = 12.5f;
constexpr float kPillHeight = 22.0f;
// Crop handles in screen order (corners top-left, top-right, bottom-left,
// bottom-right, then the top, right, bottom and left midpoints) and the
// frame handle each one moves.
constexpr std::uint8_t kToFrameHandle[8] = {0, 2, 6, 4, 1, 3, 5, 7};

canvas::xform::UserRect narrow(const UserBox& b) {
  return {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
          static_cast<float>(b[3])};
}

// The order has to match kToFrameHandle, since an index into this array is what gets stored as the
// held handle.
std::array<Vec2, 8> crop_handles(Rect r) {
  const Vec2 c = r.center();
  return {r.min,
          Vec2{r.max.x, r.min.y},
          Vec2{r.min.x, r.max.y},
          r.max,
          Vec2{c.x, r.min.y},
          Vec2{r.max.x, c.y},
          Vec2{c.x, r.max.y},
          Vec2{r.min.x, c.y}};
}

// The first handle in reach wins, so on a small crop the corners take precedence over the
// midpoints.
std::optional<std::size_t> handle_near(const std::array<Vec2, 8>& handles, Vec2 p, float radius) {
  for (std::size_t i = 0; i < 8; ++i)
    if (std::hypot(p.x - handles[i].x, p.y - handles[i].y) <= radius) return i;
  return std::nullopt;
}

bool near_box(const UserBox& a, const UserBox& b, double tolerance) {
  for (std::size_t i = 0; i < 4; ++i)
    if (!(std::abs(a[i] - b[i]) < tolerance)) return false;
  return true;
}

// Frame handles run clockwise from the top left, so opposite ones differ by 4 and share a cursor.
tk::CursorIcon crop_cursor(std::uint8_t frame_handle) {
  switch (frame_handle) {
    case 0:
    case 4:
      return tk::CursorIcon::ResizeNwSe;
    case 2:
    case 6:
      return tk::CursorIcon::ResizeNeSw;
    case 1:
    case 5:
      return tk::CursorIcon::ResizeVertical;
    default:
      return tk::CursorIcon::ResizeHorizontal;
  }
}

struct Pill {
  const char* name;
  std::string label;
  // Filled in only once the whole row has been measured.
  Rect rect;
  bool primary = false;
};

// One pill button: drawn, reported to accessibility, and whether this
// frame's click hits it (its own widget, or the page's click pressed inside).
bool pill(tk::Context& ctx, const tk::Painter& painter, const ImageInput& in, const Pill& p,
          std::size_t index) {
  // Page and image index are part of the id, so the same button on two images stays distinct.
  const tk::Id id =
      tk::Id::from(p.name).with(static_cast<std::uint64_t>(in.page)).with(static_cast<std::uint64_t>(index));
  const auto hit =
      ctx.interact(id, painter.layer(), p.rect, painter.clip_rect(), tk::Sense::clicks(), in.interact);
  const bool pressed = hit.is_pointer_down_on;
  Color32 fill, outline, text;
  if (p.primary) {
    fill = pressed       ? Color32::premultiplied(16, 92, 184, 204)
           : hit.hovered ? Color32{40, 145, 255, 255}
                         : kAccent;
    outline = fill;
    text = Color32::white();
  } else {
    // The secondary pills follow the theme, so they read on a dark page
    // background too; hovered, the outline and the label take the accent.
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    fill = pressed ? tokens.pressed : hit.hovered ? tokens.hover : tokens.raised;
    outline = hit.hovered ? kAccent : tokens.border;
    text = hit.hovered ? kAccent : tokens.text;
  }
  painter.rect_filled(p.rect, 11.0f, fill);
  painter.rect_stroke(p.rect, 11.0f, {1.0f, outline});
  const Vec2 size = ctx.text_size(p.label, kPillFont);
  painter.text({p.rect.center().x - size.x / 2, p.rect.center().y - size.y / 2}, p.label, kPillFont, text);
  tk::AccessNode& node = ctx.access().node(id);
  node.role = tk::Role::Button;
  node.label = p.label;
  node.bounds = p.rect;
  node.focusable = true;
  // The button is drawn and reported even when input is off, but then never counts as clicked.
  if (!in.interact) return false;
  if (hit.clicked) return true;
  // A click that went to the page itself is judged by where the press began, not by where it was
  // released.
  return in.response && in.response->clicked && in.press_origin && p.rect.contains(*in.press_origin);
}

}  // namespace

// Returns whether the pointer belongs to the crop mode: true during a drag, otherwise when it is
// over the picture's frame or, with input on, over a button. Done and Cancel write through
// view.requests.image_selection, which must be set by then.
bool crop_input(tk::Context& ctx, const tk::Painter& painter, const ImageInput& in, const PageImage& image,
                std::size_t index, canvas::DocView& view) {
  ImageToolState& st = view.image_tool;
  const auto& info = *in.info;
  const tk::Painter on_page = painter.with_clip(painter.clip_rect().intersect(in.xf.screen));

  // The frame is the uncropped picture; if that has no positive size on screen, the shown part
  // stands in for it.
  Rect frame = in.xf.user_rect(info, in.page, narrow(full_box(image)));
  if (!frame.is_positive()) frame = in.xf.user_rect(info, in.page, narrow(shown_box(image)));
  // Cut to the frame, so the marks and handles cannot lie outside the picture.
  auto to_screen = [&](const UserBox& b) {
    return in.xf.user_rect(info, in.page, narrow(b)).intersect(frame);
  };
  const Rect crop = to_screen(st.crop);
  const auto handles = crop_handles(crop);
  const std::optional<Vec2> pointer = in.pointer;

  // The page's pixels leave the picture out while it is cropped: it is
  // drawn here, under the crop's marks.
  if (const auto texture = canvas::cache::page_raster(view, in.page)) {
    const ImageObb box = ImageObb::from_image(image, in.xf, info, in.page);
    mapped_picture(on_page, in.xf, *texture, box.corners, box.corners);
  }

  // The frame, the dimmed parts outside the crop, the thirds, the border.
  on_page.rect_stroke(frame, 0.0f, {1.0f, kFrameLine});
  // The top and bottom strips span the full width and the side strips only the crop's height, so
  // the translucent strips do not overlap and darken twice.
  if (crop.min.y > frame.min.y) on_page.rect_filled({frame.min, {frame.max.x, crop.min.y}}, 0.0f, kDim);
  if (crop.max.y < frame.max.y) on_page.rect_filled({{frame.min.x, crop.max.y}, frame.max}, 0.0f, kDim);
  if (crop.min.x > frame.min.x)
    on_page.rect_filled({{frame.min.x, crop.min.y}, {crop.min.x, crop.max.y}}, 0.0f, kDim);
  if (crop.max.x < frame.max.x)
    on_page.rect_filled({{crop.max.x, crop.min.y}, {frame.max.x, crop.max.y}}, 0.0f, kDim);
  image_engine::draw_rule_of_thirds(on_page, crop);
  on_page.rect_stroke(crop, 0.0f, {1.5f, kCropColour});
  for (std::size_t i = 0; i < 8; ++i) {
    const bool held = st.crop_dragging && st.crop_handle == i;
    const bool hot = pointer && std::hypot(pointer->x - handles[i].x, pointer->y - handles[i].y) <= 10.0f;
    const float r = held ? 8.5f : hot ? 7.7f : 6.5f;
    painter.circle_filled(handles[i], r + 1.5f, kShadow);
    handle_dot(painter, handles[i], r, held || hot ? kHotFill : Color32::white(), kCropColour, 1.8f);
  }

  // The button row: Done, Cancel and, when there is a crop to undo,
  // Remove Crop, from right to left.
  const UserBox shown = shown_box(image);
  // True when a crop is already stored, or when the working crop has moved away from what is
  // shown.
  const bool resettable = image.has_editor_crop() || !near_box(st.crop, shown, 0.001);
  std::vector<Pill> pills{{"crop_pill_done", i18n::t("Done"), {}, true},
                          {"crop_pill_cancel", i18n::t("Cancel"), {}}};
  // Added last so that it is always index 2; without it hit[2] stays false.
  if (resettable) pills.push_back({"crop_pill_reset", i18n::t("Remove Crop"), {}});
  float row_width = 0;
  for (const Pill& p : pills) row_width += ctx.text_size(p.label, kPillFont).x + 22.0f;
  row_width += 6.0f * static_cast<float>(pills.size() - 1);
  const Rect page_rect = in.xf.screen;
  // The row goes below the crop unless 32 or less is left there and it fits above. With the page
  // from 0 to 800 and the crop from 300 to 780, only 20 is left, so the row goes to 272: its
  // height of 22 plus a gap of 6.
  float top = crop.max.y + 6.0f;
  if (!(page_rect.max.y - crop.max.y > 32.0f) && crop.min.y - 28.0f > page_rect.min.y)
    top = crop.min.y - 28.0f;
  float right = std::min(crop.max.x, page_rect.max.x - 8.0f);
  // A row that would cross the left margin is moved right, but no further than the right margin.
  if (right - row_width < page_rect.min.x + 8.0f)
    right = std::min(page_rect.min.x + 8.0f + row_width, page_rect.max.x - 8.0f);
  float x = right;
  for (Pill& p : pills) {
    const float w = ctx.text_size(p.label, kPillFont).x + 22.0f;
    p.rect = Rect::from_min_size({x - w, top}, {w, kPillHeight});
    x -= w + 6.0f;
  }
  bool over_pill = false;
  std::array<bool, 3> hit{};
  for (std::size_t i = 0; i < pills.size(); ++i) {
    hit[i] = pill(ctx, painter, in, pills[i], index);
    over_pill |= pointer && pills[i].rect.contains(*pointer);
  }

  // The cursor.
  if (pointer) {
    const auto h = handle_near(handles, *pointer, 8.0f);
    if (over_pill)
      view.hit_hints.claim(canvas::page_cursor::Layer::L7, {std::nullopt, tk::CursorIcon::PointingHand});
    else if (h)
      view.hit_hints.claim(canvas::page_cursor::Layer::L7, {std::nullopt, crop_cursor(kToFrameHandle[*h])});
    else if (crop.contains(*pointer))
      view.hit_hints.claim(
          canvas::page_cursor::Layer::L7,
          {std::nullopt, st.crop_dragging ? tk::CursorIcon::Grabbing : tk::CursorIcon::Grab});
  }
  // Without input the marks and the cursor are still kept up, but nothing below may change the
  // crop.
  if (!in.interact) return pointer && frame.contains(*pointer);

  // A drag of a handle or of the whole crop.
  if (!st.crop_dragging && in.response && in.response->drag_started && in.press_origin) {
    // A drag is tested where the press began, since the pointer may already have left the handle
    // when the drag is recognised.
    const Vec2 p = *in.press_origin;
    if (const auto h = handle_near(handles, p, 10.0f)) {
      st.crop_dragging = true;
      st.crop_handle = static_cast<std::uint8_t>(*h);
    } else if (crop.contains(p)) {
      st.crop_dragging = true;
      // One past the eight handles: the whole crop is held.
      st.crop_handle = 8;
    }
    if (st.crop_dragging) {
      st.crop_press = p;
      st.crop_start = st.crop;
    }
  }
  if (st.crop_dragging) {
    if (pointer) {
      // Each frame works from the box and press point saved at the start, so rounding errors do
      // not build up over the drag.
      const Vec2 d = *pointer - st.crop_press;
      const Rect start = to_screen(st.crop_start);
      Rect next = start;
      if (st.crop_handle == 8) {
        // Moving the whole crop stops at the frame and keeps its size: in a frame from 0 to 200, a
        // crop from 50 to 150 can move by at most 50 either way.
        const Vec2 clamped{std::clamp(d.x, frame.min.x - start.min.x, frame.max.x - start.max.x),
                           std::clamp(d.y, frame.min.y - start.min.y, frame.max.y - start.max.y)};
        next = start.translate(clamped);
      } else {
        // The starting crop as fractions of the frame; a frame without area keeps the full 0 to 1
        // range, which avoids dividing by zero.
        Rect fractions{{0, 0}, {1, 1}};
        if (frame.is_positive())
          fractions = {{std::clamp((start.min.x - frame.min.x) / frame.width(), 0.0f, 1.0f),
                        std::clamp((start.min.y - frame.min.y) / frame.height(), 0.0f, 1.0f)},
                       {std::clamp((start.max.x - frame.min.x) / frame.width(), 0.0f, 1.0f),
                        std::clamp((start.max.y - frame.min.y) / frame.height(), 0.0f, 1.0f)}};
        const auto handle = static_cast<image_engine::Handle>(kToFrameHandle[st.crop_handle]);
        next = clamp_crop(frame, image_engine::apply_crop(start, fractions, handle, d).first);
      }
      // An empty or non-finite result is ignored and the last good crop stays.
      if (next.is_finite() && next.is_positive())
        if (auto box = user_box(in.xf, info.pages, in.page, next)) st.crop = *box;
    }
    // The button being up also ends the drag, so it cannot stick when no drag_stopped arrives.
    if ((in.response && in.response->drag_stopped) || !in.primary_down) st.crop_dragging = false;
    return true;
  }

  // The buttons and their keys.
  const bool reset = resettable && hit[2];
  const bool done = hit[0] || key_now(ctx, in, tk::Key::Enter);
  const bool cancel = hit[1] || key_now(ctx, in, tk::Key::Escape);
  if (reset) {
    // Crop mode stays open: a stored crop opens up to the full picture, otherwise the box returns
    // to what is shown. Nothing is queued until Done.
    st.crop = image.has_editor_crop() ? full_box(image) : shown;
  } else if (done) {
    view.requests.image_selection->editing = false;
    // A crop within 0.001 of the full picture counts as none, so it removes a stored crop or does
    // nothing.
    if (near_box(st.crop, full_box(image), 0.001)) {
      if (image.has_editor_crop()) queue(view, in.page, index, ImageEdit{ImageEdit::RemoveCrop{}});
    } else if (!(image.visible && st.crop == shown)) {
      // An unchanged box is queued too when the image is not marked visible.
      queue(view, in.page, index, ImageEdit{ImageEdit::Crop{st.crop}});
    }
  } else if (cancel) {
    view.requests.image_selection->editing = false;
  }
  return pointer && (frame.contains(*pointer) || over_pill);
}

}  // namespace quarn_desktop::tools::edit_text_ui::image::detail
