#include <algorithm>

#include "quarn_desktop/canvas/area_tools.hpp"
#include "quarn_desktop/canvas/camera_corners.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "quarn_desktop/tools/measure_ui_canvas.hpp"
#include "quarn_desktop/tools/redact_ui_canvas.hpp"
#include "quarn_desktop/tools/comments/composer.hpp"
#include "quarn_desktop/tools/comments/input.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/tools/edit_text_ui/edge_drag.hpp"
#include "quarn_desktop/tools/object_ui/object_input.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::canvas::page_input {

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
  const bool awaiting = false;  // the value preview comes with the form tools' overlay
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
      if (widget.page != geom.page || widget.hidden || widget.read_only) continue;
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
      c && (c->tool == tools::comments::CommentTool::Ink || c->tool == tools::comments::CommentTool::FreehandHighlight ||
            c->tool == tools::comments::CommentTool::Eraser))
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

void page_overlays(tk::Context& ctx, const tk::Painter& painter, DocView& view, PageToolCx& cx,
                   const PageGeom& geom, const PageToolResult& result) {
  // Layers 1 to 14 are the picked image and the tool families' marks; the
  // redaction tool's are its own. The prepared fields and the calculation
  // order over them (13 and 14) are painted by the page right after this.
  if (std::holds_alternative<state::tool::Redact>(cx.tool) && result.area_tool)
    tools::redact_ui::overlay(ctx, painter, view, cx, geom);
  else if (std::holds_alternative<state::tool::Comment>(cx.tool) && result.area_tool)
    tools::redact_ui::area_box(ctx, painter, view, cx, geom);  // the highlight tool's area
  // Layer 6: the redaction mark under the pointer, in the hover colour.
  tools::redact_ui::hover_preview(painter, view, cx, geom);
  // The Link tool shows the page's links also where they cannot be edited.
  if (std::holds_alternative<state::tool::Link>(cx.tool)) tools::link_ui::link_overlay(ctx, painter, view, cx, geom);
  if (std::holds_alternative<state::tool::Measure>(cx.tool)) tools::measure_ui::overlay(ctx, painter, view, cx, geom);
  area_tools::overlay(ctx, painter, view, cx, geom);
  // Layer 10: the camera tool's corners.
  camera_corners::overlay(painter, view, cx, geom);
  // Layer 11: the objects selected with the Edit tool and its marquee.
  if (std::holds_alternative<state::tool::EditText>(cx.tool) && cx.document) {
    tools::object_ui::ObjectInput objects;
    objects.xf = geom.xf;
    objects.document = cx.document;
    objects.page = geom.page;
    tools::object_ui::paint_selection(painter.with_clip(painter.clip_rect().intersect(geom.xf.screen)), objects,
                                      view.objects);
  }
  field_focus_ring(painter, view, cx, geom);
  field_hover(painter, view, cx, geom, result);
  field_highlights(painter, view, cx, geom);
  // A paragraph side being dragged shows the box it will be rewrapped to.
  if (const auto* drag = ctx.memory().get<tools::edit_text_ui::EdgeDrag>(tools::edit_text_ui::edge_drag_id(view.doc));
      drag && drag->page == geom.page && drag->now) {
    const auto& b = *drag->now;
    painter.rect_stroke(tk::Rect::from_min_max({b[0], b[1]}, {b[2], b[3]}), 0.0f, {1.5f, kAccent80});
  }
  follow_link(view, cx, geom, result);
  comment_hover(view, cx, geom);
  // The comment being drawn, the drawings waiting for the page to show
  // them, and the composer of a text comment.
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
    cm::composer::show(ctx, page, view, cx.prefs);
  }
  // Layers 19 and 20 (comparison shading, the flash rectangle) are filled
  // by the comparison screen and the side panels, not part of this build.
}

}  // namespace quarn_desktop::canvas::page_input
