// The signature pad's tabs, its drawing area and its buttons, and the
// reading of a picked signature picture.

#include "quarn_desktop/tools/fill_sign/pad.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "tools/fill_sign/ghost.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::fill_sign {

namespace tk = weft_ui::tk;
namespace si = quarn_engine::signature_image;
using prefs::SavedSig;
using quarn_platform::utf8::trim_white_space;

namespace {

// Three of the tabs use this size, and stroke points are stored as fractions of its width, so y
// runs from 0 to 150 / 460, about 0.326, rather than to 1. Changing the proportions changes the
// range that newly drawn strokes can cover.
constexpr tk::Vec2 kPadSize{460, 150};

// Counts decoded code points instead of bytes, so an accented letter stored in two bytes counts
// once against the length limit.
std::size_t chars(std::string_view s) { return quarn_platform::utf8::decode_lossy(s).size(); }

// A stroke needs two points before a line can be painted between them. A drawing made of single
// clicks therefore counts as empty.
bool drawn_ready(const prefs::Strokes& strokes) {
  return std::any_of(strokes.begin(), strokes.end(), [](const auto& s) { return s.size() >= 2; });
}

// A typed text's picture as a texture, made again only when the text
// changes; `name` names the texture for the renderer.
void paint_typed(tk::Ui& ui, tk::Rect area, std::string_view text, std::string_view name, std::uint32_t width,
                 std::uint32_t height) {
  tk::Context& ctx = ui.ctx();
  struct Cached {
    std::string text;
    tk::TextureId texture = 0;
  };
  // The cache lives in the context's memory under an id made from `name`. Size is not part of the
  // comparison below, so each name has to keep one width and height for as long as it is used.
  Cached& cached = ctx.memory().get_or_insert<Cached>(ui.make_id(name));
  if (!cached.texture || cached.text != text) {
    if (cached.texture) ctx.free_texture(cached.texture);
    // A text over the limit gets a blank picture of the same size in place of an outline, so
    // nothing is shaped or filled for it.
    const ScriptPicture picture =
        chars(text) <= kMaxTypedChars ? script_preview(text, width, height) : script_fill({}, {}, width, height);
    tk::ColorImage pixels;
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.pixels.reserve(std::size_t(picture.width) * picture.height);
    // Only the alpha byte is read, because script_fill leaves red, green and blue at zero.
    // Premultiplied black with that alpha gives black script on a transparent ground.
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
      pixels.pixels.push_back(tk::Color32::premultiplied(0, 0, 0, picture.rgba[i + 3]));
    cached.texture = ctx.load_texture(std::string(name), pixels);
    cached.text = std::string(text);
  }
  ui.painter().image(cached.texture, area, tk::Color32::white());
}

void draw_area(tk::Ui& ui, SigDraft& draft, const theme::Tokens& tokens) {
  tk::Context& ctx = ui.ctx();
  const tk::Response r = ui.allocate_exact(kPadSize, tk::Sense::drags(), ui.make_id("signature-draw"));
  const tk::Rect rect = r.rect;
  ui.painter().rect_filled(rect, 6, tk::Color32::white());
  ui.painter().rect_stroke(rect, 6, {1.0f, tokens.border});
  const float base = rect.max.y - 34;
  ui.painter().line_segment({rect.min.x + 24, base}, {rect.max.x - 24, base}, {1.0f, tokens.divider});
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::Image;
  node.label = i18n::t("Draw your signature here");
  // Pad coordinates: x from the left edge, y up from the bottom edge, both
  // in pad widths.
  auto to_pad = [&](tk::Vec2 p) -> std::array<float, 2> {
    // Both axes are divided by the width so that a shape keeps its proportions at another size. On
    // the 460 by 150 pad, a pointer 115 from the left and 46 above the bottom becomes (0.25, 0.1).
    return {(p.x - rect.min.x) / rect.width(), (rect.max.y - p.y) / rect.width()};
  };
  const auto pointer = ctx.input().pointer_pos;
  if (r.drag_started && pointer) {
    // The first point is taken as it is, without the distance test, since there is no earlier
    // point to compare with. Until a second one follows, the stroke is neither painted nor counted
    // by drawn_ready.
    draft.strokes.emplace_back().push_back(to_pad(*pointer));
    // This flag ties the following drag events to the stroke just begun. Clear lowers it, so the
    // rest of a drag that was under way adds nothing.
    draft.drawing = true;
  } else if (draft.drawing && r.dragged && pointer && !draft.strokes.empty()) {
    // A drag may leave the pad while the button is held. Clamping keeps its points on the edge, so
    // stored coordinates stay within the pad.
    const tk::Vec2 inside{std::clamp(pointer->x, rect.min.x, rect.max.x), std::clamp(pointer->y, rect.min.y, rect.max.y)};
    const auto p = to_pad(inside);
    auto& stroke = draft.strokes.back();
    // Points too close to the last one are dropped to keep strokes short, and a stroke that has
    // reached the limit simply stops growing while the drag goes on.
    if ((stroke.empty() || far_enough(stroke.back(), p)) && stroke.size() < prefs::kMaxSignaturePoints)
      stroke.push_back(p);
  }
  if (r.drag_stopped) draft.drawing = false;
  // Painting comes after the input handling, so a point added in this pass is already visible. The
  // clip keeps the line's thickness inside the pad at its edges.
  tk::Painter painter = ui.painter().with_clip(rect);
  for (const auto& stroke : draft.strokes)
    for (std::size_t i = 1; i < stroke.size(); ++i)
      painter.line_segment({rect.min.x + stroke[i - 1][0] * rect.width(), rect.max.y - stroke[i - 1][1] * rect.width()},
                           {rect.min.x + stroke[i][0] * rect.width(), rect.max.y - stroke[i][1] * rect.width()},
                           {2.0f, tk::Color32::black()});
  if (r.hovered) ctx.set_cursor(tk::CursorIcon::Crosshair);
}

void image_preview(tk::Ui& ui, const si::SignatureImage& image, tk::Rect area) {
  tk::Context& ctx = ui.ctx();
  // The texture follows the picture: one per pixel buffer, freed when it changes.
  const tk::Id id = ui.make_id("signature-image");
  struct Cached {
    const void* pixels = nullptr;
    tk::TextureId texture = 0;
  };
  Cached& cached = ctx.memory().get_or_insert<Cached>(id);
  if (cached.pixels != image.pixels.get()) {
    if (cached.texture) ctx.free_texture(cached.texture);
    cached.texture = ctx.load_texture("signature-image", image_texture(image));
    cached.pixels = image.pixels.get();
  }
  const tk::Rect inner = area.shrink(8);
  // The smaller of the two ratios fits the whole picture without distortion, enlarging small ones
  // too. A 1000 by 400 picture in the 460 by 150 box has 444 by 134 to fill, so the scale is
  // min(0.444, 0.335) and it shows as 335 by 134. The floor of 1 avoids dividing by zero.
  const float scale = std::min(inner.width() / float(std::max(image.width, 1u)),
                               inner.height() / float(std::max(image.height, 1u)));
  const tk::Vec2 size{image.width * scale, image.height * scale};
  ui.painter().image(cached.texture, tk::Rect::from_min_size(inner.center() - size * 0.5f, size),
                     tk::Color32::white());
}

// A saved value's preview inside the area: the typed name in the script
// face, the strokes fitted and centred, or the picture.
void paint_saved(tk::Ui& ui, tk::Rect area, const SavedSig& saved, tk::Color32 ink, std::string_view name) {
  if (const auto* typed = std::get_if<SavedSig::Typed>(&saved.value)) {
    // Fitted into the area less 8 on every side, as wide and tall as it allows.
    const tk::Rect inner = area.shrink(8);
    // 480 by 104 is the size of the picture requested below, so scaling by these numbers keeps the
    // script's proportions. A preview of 180 by 52 leaves 164 by 36, giving a scale of about 0.342
    // and a picture of 164 by 35.5.
    const float scale = std::min(inner.width() / 480.0f, inner.height() / 104.0f);
    const tk::Vec2 size{480.0f * scale, 104.0f * scale};
    paint_typed(ui, tk::Rect::from_min_size(inner.center() - size * 0.5f, size), typed->text, name, 480, 104);
  } else if (const auto* drawn = std::get_if<SavedSig::Drawn>(&saved.value)) {
    // The bounds start inverted so that the first finite point sets all four. Points with a NaN or
    // infinite coordinate are left out, as one of them would spoil the scale for the whole
    // drawing.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& stroke : drawn->strokes)
      for (const auto& p : stroke)
        if (std::isfinite(p[0]) && std::isfinite(p[1]))
          x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]), x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
    // With no finite point the bounds are still inverted and there is nothing to fit.
    if (!(x0 <= x1)) return;
    const tk::Rect inner = area.shrink(8);
    // The floor keeps a perfectly horizontal or vertical line from dividing by zero. With points
    // spanning 0.5 by 0.1 and 164 by 36 to fill, the scale is min(328, 360) = 328 and the drawing
    // takes 164 by 32.8.
    const float w = std::max(x1 - x0, 0.01f), h = std::max(y1 - y0, 0.01f);
    const float scale = std::min(inner.width() / w, inner.height() / h);
    // The origin is the drawing's lower left corner on screen. Stored y grows upwards and screen y
    // downwards, which is why half the height is added here and y is subtracted for each point.
    const tk::Vec2 origin{inner.center().x - w * scale / 2, inner.center().y + h * scale / 2};
    tk::Painter painter = ui.painter().with_clip(area);
    for (const auto& stroke : drawn->strokes)
      for (std::size_t i = 1; i < stroke.size(); ++i) {
        const auto& a = stroke[i - 1];
        const auto& b = stroke[i];
        // One sum tests all four coordinates, since a NaN or an infinity in any of them makes it
        // non-finite. Only the segments touching such a point are skipped, and the rest of the
        // stroke is still painted.
        if (!std::isfinite(a[0] + a[1] + b[0] + b[1])) continue;
        painter.line_segment({origin.x + (a[0] - x0) * scale, origin.y - (a[1] - y0) * scale},
                             {origin.x + (b[0] - x0) * scale, origin.y - (b[1] - y0) * scale}, {1.5f, ink});
      }
  } else {
    // The picture is decoded once for its bytes, not every frame.
    struct Decoded {
      std::vector<std::uint8_t> bytes;
      std::optional<si::SignatureImage> image;
      // Tells bytes that failed to decode from bytes not yet decoded. Without it a picture that
      // can't be read would be decoded again on every frame.
      bool tried = false;
    };
    const auto& bytes = std::get<SavedSig::Image>(saved.value).bytes;
    Decoded& decoded = ui.ctx().memory().get_or_insert<Decoded>(ui.make_id(name).with("picture"));
    // Comparing the bytes themselves notices a replaced signature even though the entry keeps its
    // name and thus its cache slot.
    if (!decoded.tried || decoded.bytes != bytes) {
      decoded.tried = true;
      decoded.bytes = bytes;
      auto image = si::SignatureImage::from_bytes(bytes);
      decoded.image = image ? std::optional(std::move(*image)) : std::nullopt;
    }
    if (decoded.image) image_preview(ui, *decoded.image, area);
  }
}

// Where the photo lies on screen: its rectangle and screen pixels per photo pixel.
struct PhotoPlace {
  tk::Rect shown;
  // Frame positions are kept in photo pixels and pointer positions in screen points. Multiplying
  // by this goes from photo to screen, and dividing goes back.
  float scale = 1;
};

// The frame's corners on screen: top-left, top-right, bottom-left, bottom-right.
std::array<tk::Vec2, 4> frame_corners(const PhotoPlace& place, const quarn_engine::signature_scan::PhotoRect& f) {
  const float x0 = place.shown.min.x + f.x * place.scale, y0 = place.shown.min.y + f.y * place.scale;
  const float x1 = x0 + f.width * place.scale, y1 = y0 + f.height * place.scale;
  // The order matters to edit_frame, which picks the resize cursor by index: 0 and 3 lie on one
  // diagonal, 1 and 2 on the other.
  return {tk::Vec2{x0, y0}, tk::Vec2{x1, y0}, tk::Vec2{x0, y1}, tk::Vec2{x1, y1}};
}

// Measured on screen, so a corner is equally easy to catch however far the photo is scaled down.
constexpr float kCornerReach = 10;

// The photo's texture, made again only when the photo number changes.
PhotoPlace paint_photo(tk::Ui& ui, const SigDraft& draft, tk::Rect area, const theme::Tokens& tokens) {
  tk::Context& ctx = ui.ctx();
  struct Cached {
    // next_photo_number starts at 1, so 0 can't match a numbered photo and the first one shown
    // gets its texture.
    std::uint64_t number = 0;
    tk::TextureId texture = 0;
    std::size_t width = 0, height = 0;
  };
  Cached& cached = ctx.memory().get_or_insert<Cached>(ui.make_id("signature-photo"));
  if (cached.number != draft.photo_number) {
    if (cached.texture) ctx.free_texture(cached.texture);
    // The texture is made from a reduced copy, while the scale below uses the photo's full size.
    // That lets frame coordinates stay in full photo pixels whatever size the copy has.
    const auto rgba = draft.photo->thumbnail(1024);
    tk::ColorImage pixels;
    pixels.width = rgba.width;
    pixels.height = rgba.height;
    for (std::size_t i = 0; i + 3 < rgba.data.size(); i += 4)
      pixels.pixels.push_back(tk::Color32::rgb(rgba.data[i], rgba.data[i + 1], rgba.data[i + 2]));
    cached = {draft.photo_number, ctx.load_texture("signature-photo", pixels), rgba.width, rgba.height};
  }
  const tk::Rect inner = area.shrink(8);
  // For a 4000 by 3000 photo in the 460 by 230 area, 444 by 214 is left, so the scale is
  // min(0.111, 0.0713) and the photo shows as about 285 by 214. A frame starting at x = 1000 then
  // lies about 71 points from the photo's left edge.
  const float scale = std::min(inner.width() / float(std::max<std::size_t>(draft.photo->width(), 1)),
                               inner.height() / float(std::max<std::size_t>(draft.photo->height(), 1)));
  const tk::Vec2 size{draft.photo->width() * scale, draft.photo->height() * scale};
  const tk::Rect shown = tk::Rect::from_min_size(inner.center() - size * 0.5f, size);
  ui.painter().image(cached.texture, shown, tk::Color32::white());
  const auto& f = draft.scan->frame;
  const tk::Rect frame = tk::Rect::from_min_size({shown.min.x + f.x * scale, shown.min.y + f.y * scale},
                                                 {f.width * scale, f.height * scale});
  const tk::Color32 shade = tk::Color32::premultiplied(0, 0, 0, 120);
  // The shade outside the frame is four pieces: full-width bands above and below, and side pieces
  // only as tall as the frame. Since the pieces don't overlap, the translucent colour isn't
  // applied twice and stays even.
  ui.painter().rect_filled(tk::Rect::from_min_max(shown.min, {shown.max.x, frame.min.y}), 0, shade);
  ui.painter().rect_filled(tk::Rect::from_min_max({shown.min.x, frame.max.y}, shown.max), 0, shade);
  ui.painter().rect_filled(tk::Rect::from_min_max({shown.min.x, frame.min.y}, {frame.min.x, frame.max.y}), 0, shade);
  ui.painter().rect_filled(tk::Rect::from_min_max({frame.max.x, frame.min.y}, {shown.max.x, frame.max.y}), 0, shade);
  ui.painter().rect_stroke(frame, 0, {2.0f, tokens.accent});
  const PhotoPlace place{shown, scale};
  for (const tk::Vec2 corner : frame_corners(place, f)) {
    // Half of 9 is taken off both coordinates so that the handle is centred on its corner.
    const tk::Rect handle = tk::Rect::from_min_size({corner.x - 4.5f, corner.y - 4.5f}, {9, 9});
    ui.painter().rect_filled(handle, 2, tk::Color32::white());
    ui.painter().rect_stroke(handle, 2, {1.5f, tokens.accent});
  }
  return place;
}

// Moving or redrawing the frame with the pointer: previews while it drags,
// a final scan when the drag ends.
void edit_frame(tk::Ui& ui, SigDraft& draft, const tk::Response& area, const PhotoPlace& place) {
  tk::Context& ctx = ui.ctx();
  scan::ScanDraft& s = *draft.scan;
  const auto pointer = ctx.input().pointer_pos;
  // The scale is a divisor in this function, so a zero, negative or non-finite one from a
  // degenerate layout is replaced by 1.
  const float scale = place.scale > 0 && std::isfinite(place.scale) ? place.scale : 1.0f;
  auto in_photo = [&](tk::Vec2 p) {
    return std::array<float, 2>{(p.x - place.shown.min.x) / scale, (p.y - place.shown.min.y) / scale};
  };
  if (area.hovered && pointer) {
    const auto corners = frame_corners(place, s.frame);
    std::optional<std::size_t> near;
    // The search stops at the first corner within reach. When the frame is so small that several
    // are, the earlier one in frame_corners' order decides the cursor.
    for (std::size_t i = 0; i < corners.size() && !near; ++i)
      if (std::hypot(corners[i].x - pointer->x, corners[i].y - pointer->y) <= kCornerReach) near = i;
    const auto at = in_photo(*pointer);
    const bool inside = at[0] >= s.frame.x && at[0] <= float(s.frame.x) + s.frame.width && at[1] >= s.frame.y &&
                        at[1] <= float(s.frame.y) + s.frame.height;
    if (near)
      ctx.set_cursor(*near == 0 || *near == 3 ? tk::CursorIcon::ResizeNwSe : tk::CursorIcon::ResizeNeSw);
    else
      ctx.set_cursor(inside ? tk::CursorIcon::Grab : tk::CursorIcon::Crosshair);
  }
  const std::size_t width = draft.photo->width(), height = draft.photo->height();
  if (area.drag_started && pointer) {
    auto at = in_photo(*pointer);
    // The press can land on the margin around the photo, where the converted position is negative
    // or past the far side. Clamping makes such a drag start on the photo's edge.
    at[0] = std::clamp(at[0], 0.0f, float(width));
    at[1] = std::clamp(at[1], 0.0f, float(height));
    // Dividing by the scale turns the reach on screen into photo pixels, the unit of the frame. At
    // a scale of 0.0713, 10 points become about 140 pixels.
    s.drag = scan::start_frame_drag(s.frame, at[0], at[1], kCornerReach / scale);
  } else if (s.drag && area.dragged && pointer) {
    const auto at = in_photo(*pointer);
    const auto next = scan::dragged_frame(*s.drag, s.frame, at[0], at[1], width, height, 12.0f / scale);
    // Pointer moves that leave the frame as it was don't start another scan. The frame is stored
    // before the scan is asked for, as the scan should use the new one.
    if (next.x != s.frame.x || next.y != s.frame.y || next.width != s.frame.width || next.height != s.frame.height) {
      s.frame = next;
      s.rescan_in_background(draft.image, false, draft.repaint);
    }
  }
  if (area.drag_stopped && s.drag) {
    // Ending the drag clears this state, which SigDraft::ready waits for. The final scan is
    // requested even if the last move changed nothing, because the scans before it were only
    // previews.
    s.drag.reset();
    s.rescan_in_background(draft.image, true, draft.repaint);
  }
}

void scan_tab(tk::Ui& ui, SigDraft& draft, const theme::Tokens& tokens, PadResult& out) {
  tk::Context& ctx = ui.ctx();
  // Polling comes first so that the result box and the Apply button of this pass work with the
  // latest picture the scan has delivered.
  if (draft.scan) draft.scan->poll(draft.image, draft.repaint);
  widgets::wrapped_text(ui,
                        i18n::t("Sign a sheet of white paper and take a photo of it in bright, even light (use the flash). Choose the photo or drop it here: QUARN finds the signature and removes the paper."),
                        tk::FontId::proportional(12), tokens.text_muted, false);
  ui.add_space(4);
  ui.horizontal([&](tk::Ui& row) {
    if (widgets::ghost_button_sized(row, "camera", i18n::t("Choose photo\u2026"), 30).clicked) out.open_picker = true;
    if (!draft.scan || !draft.photo) return;
    row.add_space(8);
    if (widgets::icons::button(row, "rotate-ccw", 28, false, i18n::t("Rotate counterclockwise")).clicked)
      draft.turn_photo(true);
    if (widgets::icons::button(row, "rotate-cw", 28, false, i18n::t("Rotate clockwise")).clicked)
      draft.turn_photo(false);
  });
  ui.add_space(4);
  const tk::Response area =
      ui.allocate_exact({kPadSize.x, 230}, tk::Sense::drags(), ui.make_id("signature-photo-area"));
  ui.painter().rect_filled(area.rect, 6, tokens.sunken);
  ui.painter().rect_stroke(area.rect, 6, {1.0f, tokens.border});
  // The area is allocated before this test, so the empty tab keeps its box. The code after it
  // dereferences both the scan and the photo, so it must not run without them.
  if (!draft.scan || !draft.photo) {
    auto text = ctx.fonts().layout_simple(i18n::t("No photo chosen"), tk::FontId::proportional(13), tokens.text_muted);
    ui.painter().galley(area.rect.center() - text->size() * 0.5f, *text);
    return;
  }
  // paint_photo runs first, as its result is an argument. The frame it paints is thus the one from
  // before this pass's pointer move, and edit_frame maps the pointer with exactly the placement on
  // screen.
  edit_frame(ui, draft, area, paint_photo(ui, draft, area.rect, tokens));
  ui.add_space(6);
  // Ink sensitivity: previews while the handle is dragged, a final scan
  // when it is let go or the value changes without a drag.
  ui.horizontal([&](tk::Ui& row) {
    widgets::wrapped_text(row, i18n::t("Ink sensitivity"), tk::FontId::proportional(12), tokens.text, true);
    const tk::Response track = row.allocate_exact({260, 20}, tk::Sense::click_and_drag(), row.make_id("ink-sensitivity"));
    const tk::Rect r = track.rect;
    row.painter().rect_filled(tk::Rect::from_min_max({r.min.x, r.center().y - 2}, {r.max.x, r.center().y + 2}), 2,
                              tokens.border);
    const float at = r.min.x + r.width() * draft.scan->sensitivity / 100.0f;
    row.painter().circle_filled({at, r.center().y}, 7, tokens.accent);
    tk::AccessNode& node = ctx.access().node(track.id);
    node.role = tk::Role::ScrollBar;
    node.label = i18n::t("Ink sensitivity");
    node.numeric_value = draft.scan->sensitivity;
    node.min_value = 0;
    node.max_value = 100;
    if ((track.dragged || track.clicked || track.drag_started) && ctx.input().pointer_pos) {
      // The position along the track becomes a whole number from 0 to 100: 65 points into a track
      // of 260 gives 0.25, hence 25. Clamping covers a pointer dragged past either end, and the
      // floor of 1 avoids dividing by zero.
      const float t = std::clamp((ctx.input().pointer_pos->x - r.min.x) / std::max(r.width(), 1.0f), 0.0f, 1.0f);
      const auto value = static_cast<std::uint8_t>(std::lround(t * 100));
      // While this is set, ready() refuses the draft, so a preview can't be applied. A plain click
      // leaves it false and so goes straight to a final scan.
      draft.sliding = track.dragged && !track.drag_stopped;
      if (value != draft.scan->sensitivity) {
        draft.scan->sensitivity = value;
        draft.scan->rescan_in_background(draft.image, !draft.sliding, draft.repaint);
      }
    }
    // The value may not have changed in this last pass, in which case the block above started no
    // scan. The final one is therefore requested here regardless.
    if (track.drag_stopped) {
      draft.sliding = false;
      draft.scan->rescan_in_background(draft.image, true, draft.repaint);
    }
  });
  ui.add_space(4);
  const tk::Response result = ui.allocate_exact({kPadSize.x, 110}, tk::Sense::hover());
  ui.painter().rect_filled(result.rect, 6, tk::Color32::white());
  ui.painter().rect_stroke(result.rect, 6, {1.0f, tokens.border});
  if (draft.image) image_preview(ui, *draft.image, result.rect);
  // The message is laid over the result box, so it can appear together with a picture that is
  // still held by the draft.
  if (draft.scan->error) {
    tk::Ui text = ui.child(result.rect.shrink(12));
    widgets::wrapped_text(text, *draft.scan->error, tk::FontId::proportional(12), tk::Color32::rgb(138, 90, 0), false);
  }
}

// Turns an image error into a sentence for the user. Read and Decode append the error's own
// detail, and a kind without a case here falls back to the error's message.
std::string image_message(const si::SignatureImageError& e) {
  using K = si::SignatureImageError::Kind;
  switch (e.kind()) {
    case K::Unsupported: return "Choose a PNG or JPEG image.";
    case K::TooLarge: return "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).";
    case K::TooLargeToPreview:
      return "This signature image is larger than 4 megapixels (or 4096 pixels per side), so it can't be previewed.";
    case K::Read: return "Couldn't read the signature image: " + e.detail();
    case K::Decode: return "Couldn't decode the signature image: " + e.detail();
  }
  return e.message();
}

}  // namespace

// Fills outlines into a picture whose colour bytes stay zero and whose alpha is either 0 or 255.
// The box is given as left, bottom, right, top with y upwards, while the rows run downwards from
// the top.
ScriptPicture script_fill(const std::vector<std::vector<std::pair<double, double>>>& contours,
                          const std::array<double, 4>& box, std::uint32_t width, std::uint32_t height) {
  ScriptPicture out;
  out.width = width;
  out.height = height;
  out.rgba.assign(std::size_t(width) * height * 4, 0);
  // The result has its full size and is transparent before this point, so callers get a usable
  // blank picture for empty text or a refused one.
  if (contours.empty() || width == 0 || height == 0) return out;
  const auto [left, bottom, right, top] = box;
  // The floors stop an outline with no width or height from dividing by zero in the scale.
  const double sw = std::max(right - left, 0.01), sh = std::max(top - bottom, 0.1);
  // The outline fills at most 95% of the width or 90% of the height, whichever limit comes first.
  // A box 1000 wide from -200 to 600 in a 480 by 104 picture gives min(0.456, 0.117) = 0.117.
  const double s = std::min(0.95 * width / sw, 0.9 * height / sh);
  if (!std::isfinite(s) || !(s > 0)) return out;
  // These centre the box. With s = 0.117, dx is (480 - 117) / 2 = 181.5 and c is 200 * 0.117 + 52
  // = 75.4. The top at 600 then lands on row 5.2 and the bottom at -200 on 98.8, which leaves 5.2
  // on both sides.
  const double dx = (width - s * sw) / 2, c = (top + bottom) / 2 * s + height / 2.0;
  std::vector<std::vector<std::pair<double, double>>> paths;
  paths.reserve(contours.size());
  for (const auto& contour : contours) {
    auto& path = paths.emplace_back();
    path.reserve(contour.size());
    for (const auto& [x, y] : contour) path.emplace_back((x - left) * s + dx, c - y * s);
  }
  // Scan lines through the pixel centres, non-zero winding, no smoothing.
  std::vector<std::pair<double, int>> crossings;
  for (std::uint32_t row = 0; row < height; ++row) {
    const double line = row + 0.5;
    crossings.clear();
    for (const auto& path : paths) {
      for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& [x0, y0] = path[i];
        // The modulo joins the last point to the first, so contours are treated as closed whether
        // or not they repeat their starting point.
        const auto& [x1, y1] = path[(i + 1) % path.size()];
        // Both ends are tested with the same `>=`, so a vertex lying exactly on the line is
        // counted once where an outline passes through it. Horizontal edges are skipped as well,
        // which keeps y1 - y0 below from being zero.
        if ((y0 >= line) == (y1 >= line)) continue;
        const double x = x0 + (line - y0) / (y1 - y0) * (x1 - x0);
        crossings.emplace_back(x, y1 > y0 ? 1 : -1);
      }
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Counts how many outlines, with their direction, enclose the current position. Crossings at 2
    // (+1), 5 (+1), 8 (-1) and 12 (-1) give 1, 2, 1, 0, so overlapping letters fill one run from 2
    // to 12 with no hole where they meet.
    int sum = 0;
    double start = 0;
    for (const auto& [x, direction] : crossings) {
      if (sum == 0) start = x;
      sum += direction;
      if (sum != 0) continue;
      const auto clamp = [&](double v) {
        // Rounding fills the pixels whose centres lie in the run: 3.2 to 7.6 becomes 3 to 8 and
        // fills pixels 3 to 7, while 3.6 to 4.4 fills none. The clamp keeps a run that passes the
        // sides from writing into a neighbouring row.
        return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, static_cast<double>(width)));
      };
      for (std::uint32_t px = clamp(start), end = clamp(x); px < end; ++px)
        out.rgba[(std::size_t(row) * width + px) * 4 + 3] = 255;
    }
  }
  return out;
}

ScriptPicture script_preview(std::string_view text, std::uint32_t width, std::uint32_t height) {
  const auto outline = quarn_fonts::script::script_outline(text);
  return script_fill(outline.contours, outline.bounds(), width, height);
}

// Takes the first code point of each word and leaves its case alone, so "north  sea" gives "ns".
// Repeated, leading and trailing blanks add nothing, and a blank name gives an empty string.
std::string initials_of(std::string_view name) {
  std::string out;
  bool in_word = false;
  for (std::size_t pos = 0; pos < name.size();) {
    // This call moves `pos` past the code point it reads, which is why the loop has no step of its
    // own.
    const char32_t cp = quarn_platform::utf8::next_lossy(name, pos);
    const bool space = quarn_platform::utf8::is_white_space(cp);
    if (!space && !in_word) quarn_platform::utf8::append(out, cp);
    in_word = !space;
  }
  return out;
}

// Removes the last visible stroke together with the single-point ones after it, which would
// otherwise make an undo seem to do nothing. Strokes of 5, 3 and 1 points become just the one of
// 5.
void undo_stroke(prefs::Strokes& strokes) {
  while (!strokes.empty()) {
    const bool drawn = strokes.back().size() >= 2;
    strokes.pop_back();
    if (drawn) break;
  }
}

// Adds the horizontal and vertical steps, in pad widths, instead of taking the true distance. From
// (0.25, 0.10) to (0.26, 0.08) the sum is 0.03, and it has to exceed the minimum, not merely equal
// it.
bool far_enough(const std::array<float, 2>& last, const std::array<float, 2>& point) {
  return std::abs(point[0] - last[0]) + std::abs(point[1] - last[1]) > kMinPointStep;
}

// Starts a draft from the author's name, so the Type tab can be ready without any typing. A blank
// author leaves the text empty and the draft not ready.
SigDraft SigDraft::fresh(bool initials, std::string_view author) {
  SigDraft d;
  d.initials = initials;
  d.typed = initials ? initials_of(author) : std::string(trim_white_space(author));
  return d;
}

void SigDraft::show_tab(PadTab shown) {
  // Coming back to Scan scans again: a picture imported meanwhile is
  // replaced by the scan's, which is what Apply then takes.
  if (shown == PadTab::Scan && tab != PadTab::Scan && scan && photo)
    scan->rescan_in_background(image, true, repaint);
  // The assignment has to come last, because the test above compares with the tab being left.
  // Choosing Scan while already on it therefore starts no scan.
  tab = shown;
}

// Opens a saved value for changing, on the tab that made it. A scanned signature is stored as a
// picture, so it comes back on the Image tab without its photo or frame.
SigDraft SigDraft::of(const SavedSig& saved, bool initials) {
  SigDraft d;
  d.initials = initials;
  d.changing = true;
  if (const auto* drawn = std::get_if<SavedSig::Drawn>(&saved.value)) {
    d.tab = PadTab::Draw;
    d.strokes = drawn->strokes;
  } else if (const auto* typed = std::get_if<SavedSig::Typed>(&saved.value)) {
    d.typed = typed->text;
  } else if (auto image = si::SignatureImage::from_bytes(std::get<SavedSig::Image>(saved.value).bytes)) {
    d.tab = PadTab::Image;
    // If the stored bytes can't be decoded, neither the tab nor the picture is set, and the draft
    // opens on its default tab.
    d.image = std::move(*image);
  }
  return d;
}

// Decides whether Apply is enabled, judging only the tab in view. Contents left on the other tabs
// neither help nor hinder.
bool SigDraft::ready() const {
  switch (tab) {
    case PadTab::Type: {
      // Blank text is not a signature; the length limit holds for the
      // whole text, the blanks around it included.
      return !trim_white_space(typed).empty() && chars(typed) <= kMaxTypedChars;
    }
    case PadTab::Draw: return drawn_ready(strokes);
    case PadTab::Image: return image.has_value();
    // The scan has to be finished and no adjustment may be under way. Each drag of the frame or
    // the slider brings previews first, and only the final scan after it should be taken.
    case PadTab::Scan: return scan && scan->idle() && scan->done && !sliding && !scan->drag && image.has_value();
  }
  return false;
}

namespace {

// Numbers the photos (and each turn of one), keying the photo's texture.
std::uint64_t next_photo_number() {
  // One counter serves all drafts, so a new draft's photo can't be mistaken for the earlier one
  // whose texture is still cached under the same id.
  static std::atomic<std::uint64_t> numbers{0};
  return ++numbers;
}

}  // namespace

void SigDraft::turn_photo(bool counterclockwise) {
  if (!scan || !photo) return;
  // The order matters here. Turning changes the photo and yields the same frame in the turned
  // photo's coordinates, and only after that can the scanner be built from the turned pixels.
  scan->frame = photo->turn(counterclockwise, scan->frame);
  scan->photo = scan::engine_scanner(*photo);
  // A new number makes paint_photo replace its texture, since a turned photo needs a new picture
  // on screen.
  photo_number = next_photo_number();
  scan->rescan_in_background(image, true, repaint);
}

void SigDraft::use_photo(quarn_engine::signature_scan::SignaturePhoto chosen) {
  // The frame and the scanner are both taken from `chosen` before it is moved into the draft.
  const quarn_engine::signature_scan::PhotoRect frame = chosen.auto_frame();
  scan::ScanDraft fresh;
  fresh.photo = scan::engine_scanner(chosen);
  fresh.frame = frame;
  photo = std::move(chosen);
  photo_number = next_photo_number();
  // Replacing the whole scan state also returns the sensitivity to its starting value and drops a
  // frame drag still under way.
  scan = std::move(fresh);  // a running scan of the photo before finishes unheard
  // The picture from the photo before, or an imported one, must not pass for this photo's result
  // while the first scan runs.
  image.reset();
  scan->rescan_in_background(image, true, repaint);
}

// Builds the value to store from the tab in view. Type and Draw return one even for blank input,
// so callers should ask ready() first, as the Apply button does.
std::optional<SavedSig> SigDraft::saved() const {
  switch (tab) {
    // The blanks are trimmed here, though ready() counts them against the limit. A text accepted
    // there can only get shorter.
    case PadTab::Type: return SavedSig{SavedSig::Typed{std::string(trim_white_space(typed))}};
    case PadTab::Draw: return SavedSig{SavedSig::Drawn{strokes}};
    case PadTab::Image:
      if (!image) return std::nullopt;
      return SavedSig{SavedSig::Image{image->png->copy()}};
    case PadTab::Scan:
      // A scan still running or a frame still moving is not yet the picture.
      if (!ready()) return std::nullopt;
      return SavedSig{SavedSig::Image{image->png->copy()}};
  }
  return std::nullopt;
}

// Lays out the whole pad for one frame and edits the draft in place. Requests to apply, cancel or
// pick a file only come back as flags, and acting on them is left to the caller.
PadResult signature_pad(tk::Ui& ui, SigDraft& draft, const theme::Tokens& tokens) {
  PadResult out;
  // Set before anything else, because choosing a tab, turning the photo or moving the slider
  // further down can start a background scan that is handed this signal.
  draft.repaint = ui.ctx().repaint_signal();
  const std::string what = draft.initials ? i18n::t("initials") : i18n::t("signature");
  widgets::wrapped_text(
      ui, i18n::fmt(draft.changing ? i18n::t("Change {what}") : i18n::t("Create {what}"), {{"what", what}}),
      dialogs::family_font(ui.ctx(), "semibold", 18.0f), tokens.text, false);
  ui.add_space(6);
  ui.horizontal([&](tk::Ui& row) {
    // "Type" alone needs its own context: elsewhere the same word names a
    // kind of thing, here it asks the user to type.
    const std::pair<PadTab, i18n::Text> tabs[] = {{PadTab::Type, i18n::tc("signature pad", "Type")},
                                                  {PadTab::Draw, i18n::t("Draw")},
                                                  {PadTab::Image, i18n::t("Image")},
                                                  {PadTab::Scan, i18n::t("Scan")}};
    for (const auto& [tab, label] : tabs)
      if (widgets::pill_button_marked(row, label, draft.tab == tab, false).clicked)
        draft.show_tab(tab);
  });
  ui.add_space(6);
  switch (draft.tab) {
    case PadTab::Type: {
      const std::string label = i18n::fmt(i18n::t("Type your {what}."), {{"what", what}});
      ui.label(label);
      // The edit box keeps to the same limit that ready() checks. The check is still needed there,
      // as a draft can be filled from an author's name or a saved text without passing through
      // this box.
      tk::TextEdit::single_line(draft.typed)
          .id(ui.make_id("signature-typed"))
          .hint_text(draft.initials ? i18n::t("Initials") : i18n::t("Your name"))
          .label(label)
          .char_limit(kMaxTypedChars)
          .desired_width(kPadSize.x)
          .show(ui);
      ui.add_space(6);
      const tk::Response area = ui.allocate_exact(kPadSize, tk::Sense::hover());
      ui.painter().rect_filled(area.rect, 6, tk::Color32::white());
      ui.painter().rect_stroke(area.rect, 6, {1.0f, tokens.border});
      // The picture is made at twice the pad's size in both directions, 920 by 300, and scaled
      // down into the area when painted.
      paint_typed(ui, area.rect.shrink(4), draft.typed, "typed-signature", 920, 300);
      break;
    }
    case PadTab::Draw:
      ui.label(i18n::fmt(i18n::t("Draw your {what} below."), {{"what", what}}));
      // Handled before draw_area, so the removed stroke is gone in this same frame. The key can
      // arrive in the middle of a drag and empty the list, which draw_area tests for before it
      // reaches for the last stroke.
      if (ui.ctx().input().consume_key(tk::Modifiers::CTRL(), tk::Key::Z) > 0) undo_stroke(draft.strokes);
      draw_area(ui, draft, tokens);
      break;
    case PadTab::Image: {
      ui.horizontal([&](tk::Ui& row) {
        row.label(i18n::t("Choose a PNG or JPEG image (up to 4 MiB). Transparency is preserved."));
        if (widgets::ghost_button_sized(row, "folder", i18n::t("Browse\u2026"), 30).clicked) out.open_picker = true;
      });
      ui.add_space(4);
      const tk::Response area = ui.allocate_exact(kPadSize, tk::Sense::hover());
      ui.painter().rect_filled(area.rect, 6, tk::Color32::white());
      ui.painter().rect_stroke(area.rect, 6, {1.0f, tokens.border});
      if (draft.image) image_preview(ui, *draft.image, area.rect);
      break;
    }
    case PadTab::Scan:
      scan_tab(ui, draft, tokens, out);
      break;
  }
  ui.add_space(10);
  ui.horizontal([&](tk::Ui& row) {
    if (draft.tab == PadTab::Draw) {
      // The button gets a child of its own so that disabling it doesn't disable the rest of the
      // row. The row is then moved past it by hand, and the Apply button below works the same way.
      tk::Ui undo = row.child(row.available_rect());
      undo.set_enabled(!draft.strokes.empty());
      const tk::Response u = widgets::pill_button_marked(undo, i18n::t("Undo"), false, false);
      row.advance_past(u.rect);
      row.add_space(8);
      if (u.clicked && !draft.strokes.empty()) undo_stroke(draft.strokes);
    }
    if (widgets::pill_button_marked(row, i18n::t("Clear"), false, false).clicked) {
      // Clear empties the drawing, the text and the picture whichever tab is in view.
      draft.strokes.clear();
      draft.drawing = false;
      draft.typed.clear();
      draft.image.reset();
      // The photo goes only when Clear is pressed on its own tab. Pressed elsewhere, it removes
      // the picture but keeps the photo, and show_tab scans that again on the return to Scan.
      if (draft.tab == PadTab::Scan) {
        draft.scan.reset();
        draft.photo.reset();
        draft.sliding = false;
      }
    }
    // Pushes Apply and Cancel to the right by leaving 170 points for them: with 300 left the gap
    // is 130. In a narrow row the gap is zero, never negative.
    row.add_space(std::max(0.0f, row.available_rect().width() - 170.0f));
    tk::Ui apply = row.child(row.available_rect());
    apply.set_enabled(draft.ready());
    const tk::Response a = widgets::pill_button_marked(apply, i18n::t("Apply"), true, false);
    row.advance_past(a.rect);
    row.add_space(8);
    if (a.clicked && draft.ready()) out.apply = true;
    if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked) out.cancel = true;
  });
  return out;
}

// Shows the two entries and returns the id of the command chosen in this frame, or nothing. A null
// pointer means that nothing is saved, and that entry shows a button for adding one.
std::optional<std::string> signature_entries(tk::Ui& ui, const SavedSig* signature, const SavedSig* initials,
                                             const state::QuickTool& tool, const theme::Tokens& tokens) {
  std::optional<std::string> out;
  const auto* fill = std::get_if<state::tool::Fill>(&tool);
  struct Entry {
    const SavedSig* saved;
    std::string_view word, use, change, remove, tool;
  };
  const Entry entries[] = {
      {signature, "signature", "sign.fill.signature", "sign.fill.signature.change", "sign.fill.signature.remove",
       "signature"},
      {initials, "initials", "sign.fill.initials", "sign.fill.initials.change", "sign.fill.initials.remove",
       "initials"},
  };
  // One column width wherever the entries are shown: the available width,
  // kept between 240 and 248 points.
  const tk::Rect free = ui.available_rect();
  // A panel 200 wide gives a column of 240, one of 245 gives 245, and one of 400 gives 248.
  const float column_width = std::min(std::max(240.0f, free.width()), 248.0f);
  tk::Ui column = ui.child_with_id(tk::Rect::from_min_size(free.min, {column_width, free.height()}),
                                   ui.make_id("signature-entries"));
  // The entries are 4 points apart, that and nothing of the column's own spacing.
  column.style_mut().spacing.item_spacing.y = 0;
  for (const Entry& e : entries) {
    const std::string what = i18n::t(e.word);
    if (!e.saved) {
      if (widgets::ghost_button_sized(column, "plus", i18n::fmt(i18n::t("Add {what}"), {{"what", what}}), 30)
              .clicked)
        out = std::string(e.use);
      column.add_space(4);
      continue;
    }
    column.horizontal([&](tk::Ui& row) {
      // The 68 points set aside hold the two 26-point buttons and 16 more for the gaps. The
      // preview keeps at least 140 even when the row is narrower than that needs.
      const float width = std::max(row.available_size().x - 68, 140.0f);
      // The highlight sits behind the whole row, the two buttons included, so
      // it is painted before them over the room the row is about to take.
      if (fill && fill->name == e.tool) {
        // The preview plus, for each button, its width of 26 and the gap before it. This has to
        // follow the sizes used for the buttons below, or the highlight no longer ends with the
        // row.
        const float row_width = width + 2 * (row.spacing().item_spacing.x + 26);
        // It reaches 3 points past the column's sides, where the panel's
        // clip starts, so its painter's clip is as much wider.
        row.painter()
            .with_clip(row.clip_rect().expand2({3, 0}))
            .rect_filled(tk::Rect::from_min_size(row.cursor(), {row_width, 52}).expand(3), 6, tokens.selection);
      }
      const tk::Response preview =
          row.allocate_exact({width, 52}, tk::Sense::clicks(), row.make_id("saved-sig").with(e.word));
      row.painter().rect_filled(preview.rect, 6, tk::Color32::white());
      row.painter().rect_stroke(preview.rect, 6, {1.0f, tokens.border});
      // The entry's index goes into the name, giving "saved-0" and "saved-1", so the signature and
      // the initials don't share a cached picture. `e` must stay a reference into the array for
      // the subtraction to hold.
      paint_saved(row, preview.rect, *e.saved, tk::Color32::black(), fmt::format("saved-{}", &e - entries));
      tk::AccessNode& node = row.ctx().access().node(preview.id);
      // The preview is a bare clickable area, so its role and label have to be set by hand for
      // assistive technology to present it as a button.
      node.role = tk::Role::Button;
      node.label = i18n::fmt(i18n::t("Use {what}"), {{"what", what}});
      widgets::hover_text(row, preview, i18n::fmt(i18n::t("Place saved {what}"), {{"what", what}}));
      if (preview.hovered) row.ctx().set_cursor(tk::CursorIcon::PointingHand);
      if (preview.clicked) out = std::string(e.use);
      if (widgets::icons::button(row, "pencil", 26, false,
                                 i18n::fmt(i18n::t("Change {what}"), {{"what", what}}))
              .clicked)
        out = std::string(e.change);
      if (widgets::icons::button(row, "x", 26, false,
                                 i18n::fmt(i18n::t("Remove saved {what}"), {{"what", what}}))
              .clicked)
        out = std::string(e.remove);
    });
    column.add_space(4);
  }
  // Laying out the child doesn't move its parent, so the space the column really used is claimed
  // here. Without it, whatever follows would be placed over the entries.
  ui.advance_past(column.min_rect());
  ui.add_space(4);  // the space after the last entry
  return out;
}

// Reads and decodes a picked photo, and each failure comes back as a sentence to show. The size
// limit is applied while reading, before any decoding is tried.
std::expected<quarn_engine::signature_scan::SignaturePhoto, std::string> read_signature_photo(
    const std::filesystem::path& path) {
  using quarn_engine::signature_scan::ScanError;
  using quarn_engine::signature_scan::SignaturePhoto;
  using quarn_platform::files::FileError;
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxPickBytes});
  if (!bytes) {
    // A file over the read limit is reported with the scanner's own wording for photos that are
    // too large, so the user sees one message for that case.
    if (bytes.error().kind() == FileError::Kind::TooLarge) return std::unexpected(ScanError::of(ScanError::Kind::TooLarge).message());
    return std::unexpected("Couldn't read the photo: " + bytes.error().message());
  }
  auto photo = SignaturePhoto::from_bytes(*bytes);
  if (!photo) return std::unexpected(photo.error().message());
  return std::move(*photo);
}

// The counterpart for the Image tab. Its failures all pass through image_message, so reading and
// decoding errors are worded alike.
std::expected<si::SignatureImage, std::string> read_signature_image(const std::filesystem::path& path) {
  using quarn_platform::files::FileError;
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxPickBytes});
  if (!bytes) {
    if (bytes.error().kind() == FileError::Kind::TooLarge) return std::unexpected(image_message(si::SignatureImageError::too_large()));
    return std::unexpected(image_message(si::SignatureImageError::read(bytes.error().message())));
  }
  auto image = si::SignatureImage::from_bytes(*bytes);
  if (!image) return std::unexpected(image_message(image.error()));
  return std::move(*image);
}

// Returns a new picture and leaves the one passed in as it was, so a caller still has the original
// if this fails.
std::expected<si::SignatureImage, std::string> without_paper(const si::SignatureImage& picture) {
  auto cleared = picture.remove_white_background(kPaperWhite, kPaperRamp);
  if (!cleared) return std::unexpected(image_message(cleared.error()));
  return std::move(*cleared);
}

}  // namespace quarn_desktop::tools::fill_sign
