#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/tools/area_tools/area_tools.hpp"
#include "tools/camera_ui/corner_input.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "tools/measure_ui_canvas.hpp"
#include "quarn_desktop/tools/redact_ui_canvas.hpp"
#include "quarn_desktop/tools/comments/input.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/tools/object_ui/object_input.hpp"
#include "quarn_desktop/tools/calc_order_ui/layer.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "tools/prepare/page_input.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::page_layer {

using namespace canvas;
using namespace canvas::page_input;

namespace tk = weft_ui::tk;
namespace model = quarn_render::inspect::model;

namespace {

// The accent blue at 80 %, premultiplied.
constexpr tk::Color32 kAccent80 = tk::Color32::premultiplied(16, 92, 184, 204);

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// Layer 1: a single click of the Select tool on a page image picks it; a
// drag, a double or triple click, or a click where no image lies ends the
// pick, and so does any edit. The pick is boxed in blue on its page.
void pick_image(DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  view.picked_image.reset();
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const auto user = to_user(geom, info, *cx.pointer.pointer);
  if (!user) return;
  const auto found = cx.document->page_image_at(geom.page, user->first, user->second);
  if (!found || !*found) return;
  const auto& listing = cached_edit_images(view.edit_images, *cx.document, geom.page);
  if (!listing || **found >= listing->size()) return;
  const PageImage& image = (*listing)[**found];
  const tk::Rect shown = image_screen_rect(image, geom.xf, info, geom.page);
  const tk::Vec2 p = *cx.pointer.pointer;
  if (!(shown.min.x < shown.max.x && shown.min.y < shown.max.y)) return;
  if (!(shown.min.x <= p.x && p.x <= shown.max.x && shown.min.y <= p.y && p.y <= shown.max.y)) return;
  view.picked_image =
      image_pick::PickedImage{geom.page, **found, image_pick::picked_rect(image), cx.document->changes()};
}

void picked_image(tk::Context& ctx, const tk::Painter& painter, DocView& view, const PageToolCx& cx,
                  const PageGeom& geom, const PageToolResult& result) {
  if (!cx.document) return;
  const tk::Rect& page = geom.xf.screen;
  if (std::holds_alternative<state::tool::Select>(cx.tool) && !result.claimed && cx.response && cx.pointer.pointer) {
    const tk::Vec2 p = *cx.pointer.pointer;
    if (page.min.x <= p.x && p.x <= page.max.x && page.min.y <= p.y && p.y <= page.max.y) {
      if (cx.response->drag_started) {
        view.picked_image.reset();
      } else if (cx.response->clicked) {
        if (ctx.input().released_clicks(tk::PointerButton::Primary) >= 2)
          view.picked_image.reset();  // a double or triple click selects words and lines
        else
          pick_image(view, cx, geom);
      }
    }
  }
  auto& picked = view.picked_image;
  if (!picked) return;
  if (picked->revision != cx.document->changes()) {
    picked.reset();
    return;
  }
  const auto& r = picked->rect;
  const bool finite = std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
  if (!finite || picked->page != geom.page || geom.page >= cx.document->info().pages.size()) return;
  const tk::Rect screen =
      geom.xf.user_rect(cx.document->info(), geom.page,
                        {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                         static_cast<float>(r[3])});
  painter.rect_filled(screen, 0.0f, tk::Color32::premultiplied(11, 24, 47, 50));
  // Outside the image: the 2-wide stroke's middle lies 1 point out.
  painter.rect_stroke(screen.expand(1.0f), 0.0f, {2.0f, tk::Color32::rgb(58, 123, 240)});
}

// Layer 5: the table export's zone while its panel is open. The drag that
// draws the zone shows as a red box from its start to the pointer, cut to
// the page; the chosen zone is outlined in red on its page and filled while
// the pointer is over it. Both strokes lie inside their boxes.
void table_zone(const tk::Painter& painter, const DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  if (!view.table_zone) return;
  const DocView::TableZone& zone = *view.table_zone;
  const tk::Rect& page = geom.xf.screen;
  const tk::Color32 fill = tk::Color32::premultiplied(27, 4, 4, 31);
  const tk::Color32 red = tk::Color32::rgb(227, 34, 34);
  const auto pointer = cx.pointer.pointer;
  if (zone.pick && zone.drag_start && pointer) {
    const tk::Vec2 a{(*zone.drag_start)[0], (*zone.drag_start)[1]};
    const tk::Rect spanned = tk::Rect{{std::min(a.x, pointer->x), std::min(a.y, pointer->y)},
                                             {std::max(a.x, pointer->x), std::max(a.y, pointer->y)}}
                                        .intersect(page);
    if (spanned.min.x <= spanned.max.x && spanned.min.y <= spanned.max.y) {
      painter.rect_filled(spanned, 0.0f, fill);
      painter.rect_stroke(spanned.shrink(0.75f), 0.0f, {1.5f, red});
    }
  }
  if (!zone.zone || zone.page != geom.page || !cx.document || geom.page >= cx.document->info().pages.size()) return;
  const auto& z = *zone.zone;
  if (!(std::isfinite(z[0]) && std::isfinite(z[1]) && std::isfinite(z[2]) && std::isfinite(z[3]))) return;
  // The zone was taken from the screen through this same mapping.
  const tk::Vec2 a = geom.xf.view_to_screen({z[0], z[1]});
  const tk::Vec2 b = geom.xf.view_to_screen({z[2], z[3]});
  const tk::Rect box{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  if (pointer && box.contains(*pointer)) painter.rect_filled(box, 0.0f, fill);
  painter.rect_stroke(box.shrink(0.5f), 0.0f, {1.0f, red});
}

// Layer 15: the outline of the fillable widget under the pointer, and the
// field's tooltip as the hover text.
void field_hover(const tk::Painter& painter, DocView& view, const PageToolCx& cx, const PageGeom& geom,
                 const PageToolResult& result) {
  if (cx.preparing || cx.fields.empty() || !cx.document || !result.pointer_hit) return;
  const auto* hovered = std::get_if<Owner::Field>(&result.pointer_hit->owner.value);
  if (!hovered || hovered->field >= cx.fields.size()) return;
  const quarn_forms::Field& field = cx.fields[hovered->field];
  if (hovered->widget >= field.widgets.size()) return;
  const quarn_forms::Widget& widget = field.widgets[hovered->widget];
  using K = quarn_forms::FieldKind;
  const bool awaiting = view.cache.pending_form_overlays.contains(cache::FormOverlay{field.name, geom.page});
  if (!awaiting && !field.read_only() && field.kind != K::PushButton && field.kind != K::Signature &&
      widget.page == geom.page && !widget.hidden) {
    const auto& r = widget.rect;
    const tk::Rect screen = geom.xf.user_rect(
        cx.document->info(), geom.page,
        {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
    // Outside the widget: the stroke's middle lies half its width out.
    painter.rect_stroke(screen.expand(0.5f), 1.0f, {1.0f, kAccent80});
  }
  if (field.tooltip) {
    std::string tip = trimmed(*field.tooltip);
    if (!tip.empty()) view.hit_hints.hover_text = std::move(tip);
  }
}

// Screen points per page point on this page.
float page_scale(const PageGeom& geom) {
  const bool turned = geom.xf.rotation % 180 == 90;
  const float side = turned ? geom.xf.screen.height() : geom.xf.screen.width();
  return side / std::max(1.0f, geom.xf.view_size[0]);
}

// The rows of a list box shown over the stale page: those the values
// select filled, scrolled so that the selection shows.
void list_preview(tk::Context& ctx, const tk::Painter& painter, const quarn_forms::Field& field,
                  const quarn_forms::Widget& widget, tk::Rect r, float scale) {
  const quarn_forms::appearance::ListRows rows = widget.list_rows.value_or(quarn_forms::appearance::ListRows{});
  const auto& b = widget.rect;
  const bool across = widget.rotation == 90 || widget.rotation == 270;
  const double e = std::max(across ? b[2] - b[0] : b[3] - b[1], 1.0);
  std::size_t visible = 1;
  if (std::isfinite(e) && rows.row_height > 0)
    visible = static_cast<std::size_t>(std::clamp(std::floor((e - rows.pad) / rows.row_height), 1.0, 10000.0));
  std::optional<std::size_t> lo, hi;
  for (const std::string& v : field.values)
    for (std::size_t i = 0; i < field.options.size(); ++i)
      if (field.options[i].first == v) {
        lo = std::min(lo.value_or(i), i);
        hi = std::max(hi.value_or(i), i);
        break;
      }
  std::size_t top = rows.top;
  if (lo && (*lo < top || *hi >= top + visible))
    top = *lo < top || *hi - *lo >= visible ? *lo : (*hi + 1 >= visible ? *hi + 1 - visible : 0);
  const std::size_t n = field.options.size();
  const std::size_t first = std::min(top, n > visible ? n - visible : 0);
  const float height = static_cast<float>(rows.row_height) * scale;
  const float font = std::clamp(static_cast<float>(rows.size) * scale, 6.0f, 64.0f);
  for (std::size_t i = first, k = 0; i < n; ++i, ++k) {
    const float row_top = r.min.y + static_cast<float>(rows.pad) * scale + static_cast<float>(k) * height;
    if (!(row_top + height <= r.max.y)) break;
    const auto& [value, text] = field.options[i];
    if (std::find(field.values.begin(), field.values.end(), value) != field.values.end())
      painter.rect_filled(tk::Rect::from_min_max({r.min.x + 1, row_top}, {r.max.x - 1, row_top + height}), 0.0f,
                          tk::Color32::rgb(153, 192, 220));
    if (const auto g = ctx.fonts().layout_simple(text, tk::FontId::proportional(font), tk::Color32::black()))
      painter.galley({r.min.x + 3, row_top + 0.15f * font}, *g);
  }
}

// Layer 15: a value applied to the form but not yet in the page's render,
// drawn over the stale image in the widget.
void value_preview(tk::Context& ctx, const tk::Painter& painter, const quarn_forms::Field& field, std::size_t index,
                   tk::Rect r, float scale) {
  using K = quarn_forms::FieldKind;
  if (field.kind == K::PushButton || field.kind == K::Signature) return;
  painter.rect_filled(r, 1.0f, tk::Color32::rgb(255, 255, 244));
  painter.rect_stroke(r.shrink(0.5f), 1.0f, {1.0f, tk::Color32::rgb(180, 180, 180)});
  const quarn_forms::Widget& widget = field.widgets[index];
  const std::string value = field.values.empty() ? std::string() : field.values.front();
  switch (field.kind) {
    case K::Text:
    case K::Combo: {
      if (value.empty()) return;
      float size = canvas::field_editors::field_text_size(ctx, field, index, value) * scale;
      size = std::isnan(size) ? 3.0f : std::clamp(size, 3.0f, 256.0f);
      const std::string shown = field.password() ? canvas::field_editors::password_mask(value) : value;
      const float wrap = field.multiline() ? std::max(r.width() - 6 * scale, 1.0f)
                                           : std::numeric_limits<float>::infinity();
      const auto g = ctx.fonts().layout(
          tk::LayoutJob::simple(shown, tk::TextFormat{tk::FontId::proportional(size), tk::Color32::black()}, wrap));
      if (!g) return;
      const float w = g->size().x;
      const float x = field.quadding == 1 ? r.center().x - w / 2 : field.quadding == 2 ? r.max.x - 3 - w : r.min.x + 3;
      painter.galley({x, r.min.y + 1}, *g);
      return;
    }
    case K::CheckBox: {
      if (value.empty() || value == "Off") return;
      const float size = std::clamp(r.height() * 0.75f, 8.0f, 32.0f);
      if (const auto g = ctx.fonts().layout_simple("\u2714", tk::FontId::proportional(size), tk::Color32::black()))
        painter.galley(r.center() - g->size() * 0.5f, *g);
      return;
    }
    case K::Radio:
      if (!value.empty() && (!widget.on_state || *widget.on_state == value))
        painter.circle_filled(r.center(), std::clamp(std::min(r.width(), r.height()) * 0.25f, 2.0f, 16.0f),
                              tk::Color32::black());
      return;
    case K::List: list_preview(ctx, painter, field, widget, r, scale); return;
    default: return;
  }
}

// Layer 15: the new values of fields whose page is still drawn from before.
void field_previews(tk::Context& ctx, const tk::Painter& painter, const DocView& view, const PageToolCx& cx,
                    const PageGeom& geom) {
  const auto& awaiting = view.cache.pending_form_overlays;
  if (cx.preparing || cx.fields.empty() || !cx.document || awaiting.empty()) return;
  const float scale = page_scale(geom);
  for (const quarn_forms::Field& field : cx.fields) {
    if (!awaiting.contains(cache::FormOverlay{field.name, geom.page})) continue;
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      const quarn_forms::Widget& widget = field.widgets[i];
      if (widget.page != geom.page || widget.hidden) continue;
      const auto& b = widget.rect;
      const tk::Rect r = geom.xf.user_rect(
          cx.document->info(), geom.page,
          {static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]), static_cast<float>(b[3])});
      if (r.is_positive()) value_preview(ctx, painter, field, i, r, scale);
    }
  }
}

// Layer 15: the widget being filled, ringed outside its edge.
void field_focus_ring(const tk::Painter& painter, const DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  const auto& focus = view.field_editors.focus;
  if (cx.preparing || !focus || !cx.document) return;
  for (const quarn_forms::Field& field : cx.fields) {
    if (field.name != focus->field_name) continue;
    if (focus->widget >= field.widgets.size()) return;
    const quarn_forms::Widget& widget = field.widgets[focus->widget];
    if (widget.page != geom.page || widget.hidden) return;
    const auto& r = widget.rect;
    const tk::Rect screen = geom.xf.user_rect(
        cx.document->info(), geom.page,
        {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
    // The rectangle grown by 1, the 2-wide stroke wholly outside it.
    painter.rect_stroke(screen.expand(2.0f), 2.0f, {2.0f, tools::comments::paint::kAccent});
    return;
  }
}

// Layer 16: every field's widgets on the page marked, required ones in red,
// while the view highlights fields.
void field_highlights(const tk::Painter& painter, const DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  if (!view.highlight_fields || cx.fields.empty() || !cx.document) return;
  constexpr tk::Color32 kFill = tk::Color32::premultiplied(21, 27, 46, 48);
  for (const quarn_forms::Field& field : cx.fields) {
    const tk::Stroke stroke = field.required() ? tk::Stroke{2.0f, tk::Color32::rgb(227, 34, 34)}
                                               : tk::Stroke{1.0f, tk::Color32::rgb(110, 142, 245)};
    for (const quarn_forms::Widget& widget : field.widgets) {
      if (widget.page != geom.page || widget.hidden || widget.locked) continue;
      const auto& r = widget.rect;
      const tk::Rect screen = geom.xf.user_rect(
          cx.document->info(), geom.page,
          {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
      if (!screen.is_positive()) continue;
      if (widget.circular) {
        const float radius = std::min(screen.width(), screen.height()) * 0.5f;
        painter.circle_filled(screen.center(), radius, kFill);
        tk::shapes::circle_stroke(painter, screen.center(), radius - stroke.width * 0.5f, stroke);
      } else {
        painter.rect_filled(screen, 1.0f, kFill);
        // Inside the widget: the stroke's middle lies half its width in.
        painter.rect_stroke(screen.shrink(stroke.width * 0.5f), 1.0f, stroke);
      }
    }
  }
}

// Layer 17: a click on a link whose press it owned follows it.
void follow_link(DocView& view, PageToolCx& cx, const PageGeom& geom, const PageToolResult& result) {
  if (!cx.link_clicks || !std::holds_alternative<state::tool::Select>(cx.tool) || result.claimed) return;
  if (!cx.response || !cx.response->clicked || !result.pressed_own || !cx.document) return;
  const std::optional<Owner> owner = view.gesture_owner.owner_on(geom.page);
  const auto* link = owner ? std::get_if<Owner::Link>(&owner->value) : nullptr;
  if (!link) return;
  for (const model::Link& l : cx.document->info().links) {
    if (l.page == geom.page && l.index == link->index) {
      cx.link_to_follow = l.target;
      return;
    }
  }
}

// Layer 18: the description of the comment under the pointer, from the
// summary. Not while a comment is being drawn, moved or pasted.
void comment_hover(DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  if (cx.comments_hidden || !cx.document || !cx.pointer.pointer || view.comments.gesture) return;
  if (std::holds_alternative<state::tool::Fill>(cx.tool)) return;
  if (const auto* c = std::get_if<state::tool::Comment>(&cx.tool);
      c && (c->tool == state::comments::CommentTool::Ink || c->tool == state::comments::CommentTool::FreehandHighlight ||
            c->tool == state::comments::CommentTool::Eraser))
    return;
  namespace describe = tools::comments::input::describe;
  const xform::DocInfo& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const tools::comments::state::PageCx page{geom.page, geom.xf, info, cx.comments_hidden};
  const bool hide_empty = cx.prefs && cx.prefs->hide_empty_highlight_hover;
  std::optional<std::pair<std::size_t, std::string>> won;
  for (const model::Annotation& a : info.annotations) {
    if (!describe::hits(page, *cx.pointer.pointer, a)) continue;
    // The greatest comment index wins; on equal index the later one.
    if (auto d = describe::text(hide_empty, a); d && (!won || d->first >= won->first)) won = std::move(d);
  }
  if (won) view.hit_hints.hover_text = std::move(won->second);
}

// The comment of the page the drag preview shows.
std::optional<tools::comments::state::CommentKey> previewed_comment(const DocView& view, std::size_t page) {
  return signature_drag::previewed(view, page);
}

}  // namespace

void page_overlays(tk::Context& ctx, const tk::Painter& outer, DocView& view, PageToolCx& cx, const PageGeom& geom,
                   const PageToolResult& result) {
  // Later marks cover earlier ones: the picked image and the drag boxes at
  // the bottom, then the comments, the tool families' boxes, the fields, and
  // the hover reports (which paint nothing). The comparison shading and the
  // flash lie over all of these (page_top_overlays).
  const tk::Painter painter = outer.with_clip(geom.xf.screen.intersect(outer.clip_rect()));
  picked_image(ctx, painter, view, cx, geom, result);
  if (std::holds_alternative<state::tool::Redact>(cx.tool) && result.area_tool)
    tools::redact_ui::overlay(ctx, painter, view, cx, geom);
  else if (std::holds_alternative<state::tool::Comment>(cx.tool) && result.area_tool)
    tools::redact_ui::area_box(ctx, painter, view, cx, geom);  // the highlight tool's area
  // The crop box and the marquee of the area tools, dimming the rest.
  area_tools::overlay(ctx, painter, view, cx, geom);
  table_zone(painter, view, cx, geom);
  // Layer 6: the redaction mark under the pointer, in the hover colour.
  tools::redact_ui::hover_preview(painter, view, cx, geom);
  if (std::holds_alternative<state::tool::Measure>(cx.tool)) tools::measure_ui::overlay(ctx, painter, view, cx, geom);
  // The comment under the pointer, the selection and the comment being
  // drawn.
  if (cx.document && geom.page < cx.document->info().pages.size()) {
    namespace cm = tools::comments;
    const cm::state::PageCx page{geom.page, geom.xf, cx.document->info(), cx.comments_hidden};
    // Layer 7: the comment under the pointer, under Select and Fill.
    if (result.pointer_hit && (std::holds_alternative<state::tool::Select>(cx.tool) ||
                               std::holds_alternative<state::tool::Fill>(cx.tool)))
      if (const auto* hit = std::get_if<Owner::Comment>(&result.pointer_hit->owner.value);
          hit && std::holds_alternative<page_router::CommentPart::Body>(hit->part.value))
        cm::paint::paint_hover(painter, page, view.comments, hit->index);
    // Layer 8: the selected comments and the gesture; the vertices of a
    // line or polygon stand for its gesture.
    cm::paint::SelectionLook look;
    look.editable = cx.comments_editable;
    if (const auto* c = std::get_if<state::tool::Comment>(&cx.tool)) {
      const auto n = static_cast<int>(c->tool);
      look.points = !(n >= static_cast<int>(cm::CommentTool::Ink) && n <= static_cast<int>(cm::CommentTool::Cloud)) &&
                    c->tool != cm::CommentTool::Eraser;
    }
    look.previewed = previewed_comment(view, geom.page);
    if (cm::paint::paint_selection(painter, page, view.comments, look, cx.pointer.pointer, ctx.input().modifiers.shift,
                                   view.requests.pending_edit ? &*view.requests.pending_edit : nullptr) &&
        !cx.comments_hidden)
      cm::paint::paint_gesture(painter, page, view.comments, cx.prefs, cx.now, cx.pointer.pointer,
                               ctx.input().modifiers.shift);
  }
  // Layer 9: the added text boxes (and pictures, but with Edit text, where
  // they are page images), over the comments.
  if (cx.added_content && cx.document) {
    tools::content_ui::ContentInput items;
    items.xf = geom.xf;
    items.info = &cx.document->info();
    items.page = geom.page;
    items.pointer = cx.pointer.pointer;
    items.items = &cx.document->added().items;
    items.pictures = !std::holds_alternative<state::tool::EditText>(cx.tool);
    tools::content_ui::paint_items(ctx, painter, items, view);
  }
  // Layer 10: the camera tool's corners.
  camera_ui::corner_input::overlay(painter, view, cx, geom);
  // Layer 11: the objects selected with the Edit tool and its marquee.
  if (std::holds_alternative<state::tool::EditText>(cx.tool) && cx.document) {
    tools::object_ui::ObjectInput objects;
    objects.xf = geom.xf;
    objects.document = cx.document;
    objects.page = geom.page;
    tools::object_ui::paint_selection(painter, objects, view.objects);
  }
  // The Link tool shows the page's links also where they cannot be edited.
  if (std::holds_alternative<state::tool::Link>(cx.tool)) tools::link_ui::link_overlay(ctx, painter, view, cx, geom);
  if (cx.preparing) {
    // Like every mark, the widgets' handles stay on the page.
    prepare::paint(ctx, painter, view, cx, geom, ctx.input().pointer_pos);
    // A field table being placed on this page shows where its fields go.
    if (cx.field_table)
      field_table_ui::paint_preview(ctx, painter, geom.xf, prepare::tag_font_size(geom.xf), *cx.field_table);
    // Over the prepared fields, the calculation order.
    if (cx.calc_order) calc_order_ui::layer::paint(ctx, painter, view, cx, geom);
  }
  field_focus_ring(painter, view, cx, geom);
  field_previews(ctx, painter, view, cx, geom);
  field_hover(painter, view, cx, geom, result);
  field_highlights(painter, view, cx, geom);
  follow_link(view, cx, geom, result);
  comment_hover(view, cx, geom);
}

}  // namespace quarn_desktop::tools::page_layer
