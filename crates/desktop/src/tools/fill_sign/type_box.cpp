// Fill & Sign text typed on the page: a field at the clicked place, at the
// page's zoom, with its border previewed; Escape drops it and losing the
// keyboard places it.

#include "quarn_desktop/tools/fill_sign/type_box_ui.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::fill_sign {

namespace tk = weft_ui::tk;

namespace {

tk::Id field_id(quarn_engine::doc_state::DocId doc) { return tk::Id::from("fill-text").with(doc.value); }

std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

tk::Color32 colour(const std::array<double, 3>& c) { return tk::Color32::rgb(channel(c[0]), channel(c[1]), channel(c[2])); }

// An ellipse through the rectangle's edge midpoints, as line segments.
void ellipse(const tk::Painter& painter, tk::Vec2 centre, float rx, float ry, tk::Stroke stroke) {
  constexpr int kSteps = 48;
  tk::Vec2 last{centre.x + rx, centre.y};
  for (int i = 1; i <= kSteps; ++i) {
    const float a = static_cast<float>(2 * std::numbers::pi * i / kSteps);
    const tk::Vec2 next{centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)};
    painter.line_segment(last, next, stroke);
    last = next;
  }
}

bool escaped(tk::Context& ctx) {
  bool found = false;
  ctx.input().remove_if([&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || k->key != tk::Key::Escape || !k->pressed || k->modifiers.any()) return false;
    found = true;
    return true;
  });
  return found;
}

}  // namespace

float field_width(float text_width, double size, float scale) {
  const float wanted = std::max(text_width + 8 + 1, static_cast<float>(size * 8 * 0.6 * scale));
  return std::clamp(wanted, 60.0f, 600.0f);
}

void canvas_frame(tk::Context& ctx, std::optional<TypeBox>& box, std::optional<quarn_engine::edit::Edit>& pending_edit,
                  std::span<const std::pair<std::size_t, canvas::xform::PageXform>> drawn,
                  const canvas::xform::DocInfo* info, tk::Rect viewport, quarn_engine::doc_state::DocId doc) {
  const tk::Id id = field_id(doc);
  // A box placed elsewhere (by saving, say) leaves no hold on the keyboard.
  if (!box) {
    if (ctx.has_focus(id)) ctx.surrender_focus(id);
    return;
  }
  if (!info) return;
  TypeBox& b = *box;
  auto finish = [&](bool commit) {
    std::optional<quarn_engine::edit::Edit> edit;
    if (commit && b.page < info->pages.size()) edit = typed_box(b, info->pages[b.page].rotation);
    box.reset();
    ctx.surrender_focus(id);
    if (edit) pending_edit = std::move(*edit);
  };
  const canvas::xform::PageXform* xf = nullptr;
  for (const auto& [page, x] : drawn)
    if (page == b.page) xf = &x;
  if (!xf || b.page >= info->pages.size()) {  // its page is off screen: the box waits
    if (b.had_focus && (ctx.has_focus(id) || !ctx.focused())) {
      b.away = true;
      b.had_focus = false;
    }
    // A click made meanwhile, anywhere, is the click elsewhere that would
    // have taken the keyboard from the field, and another field taking the
    // keyboard is the field's first loss of it: either places the text.
    if (b.away && (ctx.input().pressed(tk::PointerButton::Primary) || (ctx.focused() && !ctx.has_focus(id))))
      finish(true);
    return;
  }
  if (b.away) {
    b.away = false;
    // Another field took the keyboard meanwhile: that is a real move, and
    // the text is placed.
    if (ctx.focused() && !ctx.has_focus(id)) b.had_focus = true;
    else b.focus_request = true;
  }
  // Escape is looked at before the field sees it, so it drops the text
  // rather than letting go of the keyboard (which would place it).
  if (ctx.has_focus(id) && escaped(ctx)) {
    finish(false);
    return;
  }
  const auto& page = info->pages[b.page];
  const tk::Vec2 at = xf->user_to_screen(page, b.x, b.y);
  const tk::Vec2 step = xf->user_to_screen(page, b.x + 1, b.y) - at;
  const float scale = std::max(std::hypot(step.x, step.y), 0.01f);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;

  const float px = std::max(static_cast<float>(b.size) * scale, 8.0f);
  const tk::FontId font = tk::FontId::proportional(px);
  const tk::Color32 ink = colour(b.style.text_color);
  std::string widest;
  for (std::size_t start = 0; start <= b.text.size();) {
    std::size_t end = b.text.find('\n', start);
    if (end == std::string::npos) end = b.text.size();
    if (end - start > widest.size()) widest = b.text.substr(start, end - start);
    start = end + 1;
  }
  const float text_width = ctx.fonts().layout_simple(widest, font, ink)->size().x;
  const float width = field_width(text_width, b.size, scale);

  bool commit = false;
  tk::Area(tk::Id::from("fill-text-area").with(doc.value), tk::Order::Foreground)
      .fixed_pos(at)
      .constrain_to(viewport)
      .show(ctx, [&](tk::Ui& ui) {
        const tk::Painter painter = ui.painter();
        // The field's own frame is the grey behind it, so every row it has
        // is covered; no outline and no rounding, so only the chosen border
        // is drawn around it.
        tk::Visuals& vis = ui.style_mut().visuals;
        vis.extreme_bg_color = tk::Color32::premultiplied(207, 207, 207, 230);  // (230, 230, 230) at alpha 230
        vis.selection_stroke = {};
        for (tk::WidgetVisuals* w : {&vis.widgets.inactive, &vis.widgets.hovered}) {
          w->bg_stroke = {};
          w->rounding = 0;
        }
        const tk::TextEditOutput out = tk::TextEdit::multiline(b.text)
                                           .id(id)
                                           .font(font)
                                           .text_color(ink)
                                           .desired_width(width)
                                           .margin({4.0f, 2.0f})
                                           .hint_text(i18n::t("Type text"))
                                           .label(i18n::t("Text to place"))
                                           .show(ui);
        const tk::Rect r = out.response.rect;
        if (b.style.border_width > 0) {
          // Without a colour of its own the border takes the text's, as the
          // placed box draws it.
          const tk::Stroke stroke{std::max(static_cast<float>(b.style.border_width) * scale, 1.0f),
                                  b.style.border_color ? colour(*b.style.border_color) : ink};
          if (b.style.border_shape == 1 || b.style.border_shape == 2) {
            // The outline the comment will get: an oval around the field, or
            // a circle around the text as the placed box measures it at
            // the box's size, centred on the text as drawn, which sits at the
            // top of the taller field.
            const bool circle = b.style.border_shape == 2;
            const tk::Rect around = circle && out.galley ? out.galley->rect.translate(out.text_origin) : r;
            const std::array<double, 4> rect{around.min.x, around.min.y, around.max.x, around.max.y};
            std::optional<std::pair<double, double>> extent;
            if (circle) {
              const double measured = quarn_annot::appearance::TextMeasure(b.text).width(b.text, b.size);
              extent = std::pair{(measured + 8 + 2 * b.style.border_width) * scale,
                                 (b.size * 1.2 + 6 + 2 * b.style.border_width) * scale};
            }
            const auto o = quarn_annot::types::around(circle ? quarn_annot::types::BorderShape::Circle
                                                             : quarn_annot::types::BorderShape::Oval,
                                                      rect, stroke.width, extent);
            ellipse(painter, around.center(), static_cast<float>((o[2] - o[0]) / 2),
                    static_cast<float>((o[3] - o[1]) / 2), stroke);
          } else {
            painter.rect_stroke(r, 0, stroke);
          }
        }
        if (b.focus_request) {
          ctx.request_focus(id);
          b.focus_request = false;
        }
        if (ctx.has_focus(id)) {
          b.had_focus = true;
        } else if (b.had_focus) {
          commit = true;
        }
      });
  if (commit) finish(true);
}

}  // namespace quarn_desktop::tools::fill_sign
