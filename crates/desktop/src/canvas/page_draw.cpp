#include "quarn_desktop/canvas/page_draw.hpp"


#include <algorithm>
#include <cmath>
#include <functional>

#include "area/joins.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/selection_pointer.hpp"
#include "quarn_desktop/canvas/area/scroll_step.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/canvas/previews.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::canvas {

using weft_ui::tk::Color32;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

namespace {

// Premultiplied: a translucent blue over the page text, and the outline of
// a column being dragged.
constexpr Color32 kSelectionShade{16, 34, 66, 70};
constexpr Color32 kColumnOutline = Color32::rgb(58, 123, 240);

constexpr Color32 kErrorPaper = Color32::rgb(251, 244, 244);
constexpr Color32 kErrorIcon = Color32::rgb(200, 58, 58);
constexpr Color32 kErrorText = Color32::rgb(106, 42, 42);

float snap(float v, float ppp) {
  return std::round(v * ppp) / ppp;
}

// A soft shadow: the page rectangle moved down, spread over the blur width
// in fading steps.
// Only the band around the page shows (the paper covers the rest), so the
// steps are painted clipped to the four strips beside the page: a software
// rasteriser would otherwise blend every step over the whole page.
void paint_shadow(const weft_ui::tk::Painter& painter, Rect r, Color32 shadow) {
  constexpr int kSteps = 7;
  constexpr float kBlur = 14.0f;
  const Rect base = r.translate({0.0f, 3.0f});
  const Rect outer = base.expand(kBlur * 0.5f);
  const Rect strips[] = {
      Rect::from_min_max(outer.min, {outer.max.x, r.min.y}),
      Rect::from_min_max({outer.min.x, r.max.y}, outer.max),
      Rect::from_min_max({outer.min.x, r.min.y}, {r.min.x, r.max.y}),
      Rect::from_min_max({r.max.x, r.min.y}, {outer.max.x, r.max.y}),
  };
  const auto a = static_cast<std::uint8_t>(shadow.a / kSteps);
  for (const Rect& strip : strips) {
    const Rect clip = strip.intersect(painter.clip_rect());
    if (!clip.is_positive()) continue;
    const weft_ui::tk::Painter band = painter.with_clip(clip);
    for (int i = kSteps; i >= 1; --i) {
      const float spread = kBlur * 0.5f * static_cast<float>(i) / kSteps;
      band.rect_filled(base.expand(spread), spread, Color32::premultiplied(shadow.r / kSteps, shadow.g / kSteps, shadow.b / kSteps, a));
    }
  }
}

void paint_error(weft_ui::tk::Ui& ui, const weft_ui::tk::Painter& painter, Rect r,
                 const std::string& reason) {
  painter.rect_filled(r, 0.0f, kErrorPaper);
  Vec2 c = r.center();
  // The warning sign of the icon set, in a 28-point square above the text.
  const Vec2 icon{c.x, c.y - 26.0f};
  widgets::icons::paint(ui, Rect::from_min_max({icon.x - 14.0f, icon.y - 14.0f}, {icon.x + 14.0f, icon.y + 14.0f}),
                        "triangle-alert", 26.0f, kErrorIcon);

  float wrap = std::max(r.width() - 40.0f, 80.0f);
  weft_ui::tk::TextFormat format{weft_ui::tk::FontId::proportional(12.5f), kErrorText};
  auto job = weft_ui::tk::LayoutJob::simple(page_draw::error_text(reason), format, wrap);
  job.halign = weft_ui::tk::Align::Center;
  auto galley = ui.ctx().fonts().layout(std::move(job));
  painter.galley({c.x - galley->rect.width() / 2, c.y}, *galley);
}

Rect screen_rect(const xform::PageXform& xf, const quarn_render::text::Rect& r) {
  const Vec2 a = xf.view_to_screen({r[0], r[1]});
  const Vec2 b = xf.view_to_screen({r[2], r[3]});
  return Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

// Each rectangle is filled as the page's mapping places it, also where a
// line's box reaches past the page's edge.
void paint_text_highlights(const weft_ui::tk::Painter& painter, const DocView& view,
                           const quarn_render::text::PageText& text, std::size_t page, const xform::PageXform& xf,
                           Rect R, bool dragging) {
  if (view.find) find::paint_matches(painter, *view.find, page, xf, R);
  if (view.selection.all_pages_selected && !text.glyphs.empty())
    for (const auto& r : text.line_rects(0, text.glyphs.size()))
      painter.rect_filled(screen_rect(xf, r), 1.0f, kSelectionShade);
  const selection::Selection& sel = view.selection.text_selection;
  if (sel.is_none() || sel.page != page) return;
  for (const auto& r : sel.rects(text)) painter.rect_filled(screen_rect(xf, r), 1.0f, kSelectionShade);
  if (sel.kind == selection::Kind::Column && dragging) {
    const quarn_render::text::Rect spanned{sel.anchor_point.x, sel.anchor_point.y, sel.focus_point.x,
                                           sel.focus_point.y};
    painter.rect_stroke(screen_rect(xf, spanned), 0.0f, {1.0f, kColumnOutline});
  }
}

// The hole a picture being edited leaves, measured in a given mapping.
using HoleIn = std::function<std::optional<Rect>(const xform::PageXform&)>;

// The size in pixels of a page side at a scale, as the renderer makes it.
float pixel_side(float side, float scale) {
  return static_cast<float>(std::max(1.0, std::ceil(static_cast<double>(side) * scale - 0.01)));
}

// Tiles of a page too large for one texture: older tiles of other scales
// first (farthest scale first), then the current grid, whose wishes are
// recorded nearest the middle of the visible part first.
void paint_tiles(const weft_ui::tk::Painter& painter, DocView& view, PageFrame& frame, std::size_t page,
                 Rect R, const xform::PageXform& xf, const HoleIn& hole_in) {
  const FrameInputs& in = *frame.inputs;
  const float vw = xf.view_size[0], vh = xf.view_size[1];
  std::vector<TileTexture> tiles = page_tiles(view, page);
  std::vector<const TileTexture*> older;
  for (const auto& t : tiles)
    if (t.key != in.render_key && t.scale > 0.0f) older.push_back(&t);
  auto distance = [&](const TileTexture* t) { return std::fabs(std::log(t->scale / in.render_scale)); };
  std::stable_sort(older.begin(), older.end(),
                   [&](const TileTexture* a, const TileTexture* b) { return distance(a) > distance(b); });
  for (const TileTexture* t : older) {
    float W = pixel_side(vw, t->scale), H = pixel_side(vh, t->scale);
    Rect part = Rect::from_min_max({t->x / W, t->y / H}, {(t->x + t->width) / W, (t->y + t->height) / H});
    paint_image_suppressed(xf, painter, t->id, part, hole_in(xf), false);
  }

  Rect seen = R.intersect(frame.visible);
  Rect f = Rect::from_min_max({(seen.min.x - R.min.x) / R.width(), (seen.min.y - R.min.y) / R.height()},
                              {(seen.max.x - R.min.x) / R.width(), (seen.max.y - R.min.y) / R.height()});
  f = page_draw::unrotated_fraction(f, xf.rotation);
  const float W = pixel_side(vw, in.render_scale), H = pixel_side(vh, in.render_scale);
  Vec2 full{W / in.pixels_per_point, H / in.pixels_per_point};
  if (xf.rotation == 90 || xf.rotation == 270) std::swap(full.x, full.y);
  xform::PageXform exact = xf;
  exact.screen = Rect::from_min_size(R.min, full);
  const std::optional<Rect> hole = hole_in(exact);
  for (const RenderWish& wish :
       tile_wishes(page, vw, vh, in.render_scale, in.render_key, in.max_texture_side, f)) {
    frame.wishes.push_back(wish);
    const auto& c = *wish.tile;
    for (const auto& t : tiles) {
      if (t.key != in.render_key || t.x != c.x || t.y != c.y) continue;
      Rect part = Rect::from_min_max({t.x / W, t.y / H}, {(t.x + t.width) / W, (t.y + t.height) / H});
      paint_image_suppressed(exact, painter, t.id, part, hole, false);
      break;
    }
  }
}

}  // namespace

namespace page_draw {

Rect page_rect(Vec2 origin, Rect layout, float ppp) {
  Vec2 m{snap(origin.x + layout.min.x, ppp), snap(origin.y + layout.min.y, ppp)};
  return Rect::from_min_size(m, layout.size());
}

bool near_visible(Rect r, Rect v) {
  return r.max.x >= v.min.x - kCullMargin && r.max.y >= v.min.y - kCullMargin &&
         r.min.x <= v.max.x + kCullMargin && r.min.y <= v.max.y + kCullMargin;
}

std::string placeholder_text(double waited) {
  return waited > kPlaceholderDelay ? i18n::t("Still rendering — this page is unusually complex…")
                                    : i18n::t("Rendering…");
}

std::string error_text(const std::string& reason) {
  return i18n::fmt(i18n::t("This page couldn't be displayed.\n{e}"), {{"e", reason}});
}

Color32 border_colour(Color32 b) {
  auto ch = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * 0.8f + 0.5f, 0.0f, 255.0f));
  };
  return Color32::premultiplied(ch(b.r), ch(b.g), ch(b.b), ch(b.a));
}

PageColours page_colours(const theme::Tokens& tokens) {
  return {tokens.shadow, border_colour(tokens.border), tokens.text_faint};
}

Rect unrotated_fraction(Rect f, std::uint16_t rotation) {
  // A page point (u, v) shows at (1 − v, u) turned 90° clockwise, at
  // (1 − u, 1 − v) turned 180° and at (v, 1 − u) turned 270°.
  switch (rotation) {
    case 90:
      return Rect::from_min_max({f.min.y, 1 - f.max.x}, {f.max.y, 1 - f.min.x});
    case 180:
      return Rect::from_min_max({1 - f.max.x, 1 - f.max.y}, {1 - f.min.x, 1 - f.min.y});
    case 270:
      return Rect::from_min_max({1 - f.max.y, f.min.x}, {1 - f.min.y, f.max.x});
    default:
      return f;
  }
}

bool too_large(float longer_side, float scale, std::uint32_t max_side) {
  return longer_side * scale > static_cast<float>(std::min<std::uint32_t>(max_side, 4096));
}

float reduced_scale(float longer_side, std::uint32_t max_side) {
  return static_cast<float>(std::min<std::uint32_t>(max_side, 2048)) / longer_side;
}

}  // namespace page_draw

std::vector<std::size_t> shown_row(DocView& view, std::size_t page_count) {
  const DocView& v = view;
  return layout::shown_row(v.layout == PageLayout::TwoUp, v.cover, v.current_page, page_count);
}

void draw_page(weft_ui::tk::Ui& ui, DocView& view, PageFrame& frame, std::size_t page) {
  const FrameInputs& in = *frame.inputs;
  if (page >= in.rects.size() || page >= in.pages.size()) return;
  DocView& v = view;
  const float ppp = in.pixels_per_point;
  const Rect R = page_draw::page_rect(frame.origin, in.rects[page], ppp);
  const Rect& V = frame.visible;
  if (!page_draw::near_visible(R, V)) return;

  if (frame.press_this_frame && !frame.pressed_page && frame.pointer_present && R.contains(frame.pointer_pos))
    frame.pressed_page = page;

  const auto& info = in.pages[page];
  const xform::PageXform xf = xform::PageXform::of(R, info, v.rotation);
  const bool meets = R.max.x >= V.min.x && R.max.y >= V.min.y && R.min.x <= V.max.x && R.min.y <= V.max.y;
  if (meets) {
    frame.on_screen.push_back(page);
    v.page_frames.push_back({page, R});
    Vec2 shown{xf.view_size[0], xf.view_size[1]};
    if (v.rotation == 90 || v.rotation == 270) std::swap(shown.x, shown.y);
    v.pages_on_screen.push_back({page, R, shown, v.rotation});
  }

  const float h = std::min(R.max.y, V.max.y) - std::max(R.min.y, V.min.y);
  if (page == v.current_page) {
    frame.current_visible = h;
    frame.current_height = R.height();
  }
  if (h > frame.best_visible + 0.5f) {
    frame.best_page = page;
    frame.best_visible = h;
  }

  weft_ui::tk::Painter painter = ui.painter();
  const page_draw::PageColours colours = page_draw::page_colours(theme::Tokens::get(ui.ctx()));
  if (v.page_gaps && in.show_edge_shadows) paint_shadow(painter, R, colours.shadow);
  painter.rect_filled(R, 0.0f, in.paper);

  if (auto error = page_error(view, page)) {
    paint_error(ui, painter, R, *error);
  } else {
    const float vw = xf.view_size[0], vh = xf.view_size[1];
    const bool large = page_draw::too_large(std::max(vw, vh), in.render_scale, in.max_texture_side);
    RenderWish wish =
        whole_page_wish(view, page, vw, vh, in.render_scale, in.render_key, in.max_texture_side);
    frame.wishes.push_back(wish);
    // The picture being moved, resized, turned or cropped leaves its old
    // place in the page's pixels; the image tool draws it where it goes.
    // The hole is measured in the mapping the texture is painted with, so
    // that it lies exactly over the picture's pixels there.
    HoleIn hole_in = [](const xform::PageXform&) { return std::optional<Rect>(); };
    if (auto picked = v.requests.image_selection; picked && picked->page == page && in.document) {
      picked->editing = picked->editing || v.image_tool.drag != tool_states::image::kNoDrag;
      if (picked->editing)
        if (const auto& listing = cached_edit_images(v.edit_images, *in.document, page))
          hole_in = [picked, page, images = &*listing, &in, ppp](const xform::PageXform& x) {
            return previews::image_hole(picked, page, *images, x, in.document->info(), ppp);
          };
    }
    if (auto texture = page_raster(view, page)) {
      xform::PageXform exact = xf;
      if (!large && texture->key == wish.key) {
        // Pixel-exact: one texel on one device pixel.
        Vec2 size{static_cast<float>(texture->width) / ppp, static_cast<float>(texture->height) / ppp};
        if (v.rotation == 90 || v.rotation == 270) std::swap(size.x, size.y);
        exact.screen = Rect::from_min_size(R.min, size);
      }
      paint_image_suppressed(exact, painter, texture->id, Rect::from_min_max({0, 0}, {1, 1}), hole_in(exact), true);
    } else {
      // The placeholder lies under any tiles painted below.
      const double since = render_wait_since(view, page, in.now);
      std::string text = page_draw::placeholder_text(in.now - since);
      Vec2 size = ui.ctx().text_size(text, 12.0f);
      painter.text({R.center().x - size.x / 2, R.center().y - size.y / 2}, text, 12.0f, colours.placeholder);
    }
    if (large && meets) paint_tiles(painter, view, frame, page, R, xf, hole_in);
  }

  const page_input::PageGeom geom{page, xf};
  // The editing tools' previews over the page's own pixels, under the
  // border, the page's highlights and the tools' marks.
  if (in.tool_layer) in.tool_layer->edit_previews(ui.ctx(), painter, R, view, in, geom);
  if (v.page_gaps) painter.rect_stroke(R.expand(0.25f), 0.0f, {0.5f, colours.border});

  // The page tool input and the overlays, with one context for both. Every
  // drawn page gets it, so the tools' marks show on every page; the pointer
  // parts stay empty in a frame without the pages' interaction.
  page_input::PageToolCx cx;
  cx.tool = in.tool;
  cx.document = in.document;
  cx.right_click = frame.right_click_on(R);
  cx.comment_layer = V;
  cx.preparing = in.preparing;
  cx.added_content = in.content_editing;
  cx.custom_stamps = in.custom_stamps;
  cx.redact_hover = in.redact_hover;
  cx.signature = in.signature;
  cx.initials = in.initials;
  cx.fill_date = in.fill_date;
  cx.stamp_by_line = in.stamp_by_line;
  cx.text_box_font = in.text_box_font;
  cx.author = std::string(in.author);
  cx.prefs = in.prefs;
  cx.now = in.now;
  cx.render_scale = in.render_scale;
  cx.calc_order = in.calc_order;
  cx.camera_review = in.camera_review;
  // What is being placed on this page (a field table's fields).
  if (in.host) cx.field_table = in.host->field_table_preview(view.doc, page);
  if (in.document) {
    if (in.document->fields()) cx.fields = *in.document->fields();
    cx.edit_enabled = in.document->has_object_layer() && !in.document->read_only_reason();
    cx.comments_editable = cx.edit_enabled;
    // Comments the session hides can be neither seen nor hit.
    cx.comments_hidden = in.document->render_config().hide_comments;
    cx.calc_order_key = in.document->changes();
  }
  if (frame.response) {
    cx.response = frame.response;
    page_pointer::PageClaim claim;
    claim.suppressed = !in.pointer_tracking || in.modal || in.inert;
    claim.page_id = frame.response->id;
    claim.layer = frame.response->layer;
    claim.rect = frame.response->rect;
    claim.contains_pointer = frame.response->contains_pointer;
    std::optional<Vec2> interacted;
    if (frame.response->is_pointer_down_on || frame.response->drag_started || frame.response->clicked)
      interacted = ui.ctx().input().press_origin;
    cx.pointer = page_pointer::PagePointer::read(ui.ctx(), claim, interacted);
  }
  // Without the pages' interaction there is no input to hand on: the
  // overlays get what they get while input is held off.
  page_input::PageToolResult tool_result = page_input::suspended_result();
  if (in.document) {
    // After Escape cancelled the gestures the page takes no input until
    // every button is up.
    if (!view.scroll.escape_latch) {
      if (in.tool_layer && frame.response) tool_result = in.tool_layer->input(ui.ctx(), view, cx, geom);
    } else if (cx.right_click) {
      // Only the page menu still listens: it opens where the click landed.
      if (const auto user = page_input::to_user(geom, in.document->info(), *cx.right_click))
        view.requests.context_point = PagePoint{page, user->first, user->second};
      tool_result.claimed = true;
    }
    const bool select_or_fill = std::holds_alternative<state::tool::Select>(in.tool) ||
                                std::holds_alternative<state::tool::Fill>(in.tool);
    // With annotation previews suppressed no stamp layers are made or
    // painted, and the comment layer is not painted.
    const bool previews = !in.annotation_previews_suppressed;
    signature_drag::stamp_drag(ui.ctx(), painter.with_clip(R.intersect(painter.clip_rect())), view, *in.document, page,
                               xf, in.render_scale, select_or_fill && previews);
    signature_drag::comment_drag(ui.ctx(), painter.with_clip(R.intersect(painter.clip_rect())), view, *in.document,
                                 page, xf, in.render_scale, previews);
  }
  // A press on any page ends a document-wide Select All.
  if (frame.pressed_page == page) view.selection.all_pages_selected = false;

  // The highlights over the page text: find matches, a document-wide Select
  // All, then this page's selection; then the pointer selects on the page it
  // is over.
  const auto text_it = view.cache.page_text.find(page);
  const quarn_render::text::PageText* text =
      text_it != view.cache.page_text.end() && text_it->second ? text_it->second.get() : nullptr;
  if (text) paint_text_highlights(painter, view, *text, page, xf, R, frame.response && frame.response->dragged);
  if (text && in.select_tool && frame.response && in.document && !in.modal && !tool_result.claimed) {
    const auto& input = ui.ctx().input();
    selection::PointerFrame pf;
    pf.tool = in.tool;
    if (frame.pointer_present) pf.pointer = frame.pointer_pos;
    pf.press = input.press_origin;
    if (frame.press_this_frame) pf.pressed = input.press_origin;
    pf.time = in.now;
    pf.drag_started = frame.response->drag_started;
    pf.dragged = frame.response->dragged;
    pf.drag_stopped = frame.response->drag_stopped;
    pf.clicked = frame.response->clicked;
    pf.alt = input.modifiers.alt;
    pf.shift = input.modifiers.shift;
    // A target that took the press (a field, a link) keeps it from the text.
    pf.press_free = view.gesture_owner.press_free();
    const selection::PointerOutcome outcome =
        selection::pointer_select(view.selection, *text, xf, in.document->info(), page, R, pf);
    if (outcome.drag_started) view.scroll.drag_select_armed = true;
    if (outcome.cursor)
      view.hit_hints.claim(page_cursor::Layer::L1,
                        {std::nullopt, *outcome.cursor == selection::CursorWant::Crosshair
                                           ? weft_ui::tk::CursorIcon::Crosshair
                                           : weft_ui::tk::CursorIcon::Text});
  }
  // The active tool's marks, last of all over the page.
  if (in.tool_layer) in.tool_layer->overlays(ui.ctx(), painter, R, view, cx, geom, tool_result);
  // The field under the pointer in the calculation order drawn over the
  // prepared fields.
  if (cx.preparing && cx.calc_order && cx.calc_order_hover) frame.calc_order_target = std::move(cx.calc_order_hover);
  if (cx.link_to_follow) frame.follow_link = std::move(cx.link_to_follow);
}

}  // namespace quarn_desktop::canvas
