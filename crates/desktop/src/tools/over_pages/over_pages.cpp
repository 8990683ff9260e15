#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/fill_sign/type_box_ui.hpp"
#include "tools/comments/composer.hpp"
#include "weft_ui/tk/area.hpp"

namespace quarn_desktop::tools::over_pages {

using namespace canvas;

namespace tk = weft_ui::tk;

namespace {

constexpr float kTipWidth = 320.0f;

void hover_tip(tk::Context& ctx, const HoverTip& tip) {
  const tk::Visuals& visuals = ctx.style().visuals;
  const tk::Vec2 at = tip.point + tk::Vec2{14, 16};
  tk::Area(tk::Id::from(kHoverTipArea), tk::Order::Tooltip)
      .fixed_pos(at)
      .fill(visuals.window_fill, visuals.window_stroke, ctx.style().spacing.menu_margin, visuals.menu_rounding)
      .show(ctx, [&](tk::Ui& ui) {
        const float size = ui.style().body_size;
        auto galley = ctx.fonts().layout(
            tk::LayoutJob::simple(tip.text, tk::TextFormat{tk::FontId::proportional(size), visuals.text_color()},
                                  kTipWidth));
        const tk::Rect room = ui.allocate_space({kTipWidth, galley->size().y});
        const tk::Vec2 pos{std::round(room.min.x * 32) / 32, std::round(room.min.y * 32) / 32};
        ctx.draw_galley(ui.layer(), ui.clip_rect(), pos, *galley, std::nullopt, 1.0f);
        const tk::Response r = ui.interact(room, ui.make_id("tip"), tk::Sense::hover());
        tk::AccessNode& node = ctx.access().node(r.id);
        node.role = tk::Role::Label;
        node.label = tip.text;
      });
}

// The camera bar: placed and framed like the find bar, pinned by its
// top-right corner to the page area. Its size is the last frame's; the
// first frame guesses.
constexpr tk::Vec2 kCameraBarMargin{12.0f, 8.0f};
constexpr tk::Vec2 kCameraBarFirstSize{760.0f, 44.0f};
void camera_bar(tk::Context& ctx, const OverlayParams& params, OverlayOutcome& out) {
  if (!params.camera) return;
  const tk::Id id = tk::Id::from(kCameraBarArea);
  const tk::AreaState* last = ctx.area_state(id);
  const tk::Vec2 size = last && last->size ? *last->size : kCameraBarFirstSize;
  const tk::Vec2 pos{params.canvas.max.x - 18.0f - size.x, params.canvas.min.y + 12.0f};
  find::bar_area(ctx, id, pos, kCameraBarMargin).show(ctx, [&](tk::Ui& ui) {
    tools::camera_ui::Inputs inputs{*params.camera, params.camera_enabled, params.info != nullptr, out.camera};
    tools::camera_ui::bar(ui, inputs);
  });
}
// The transform of `page` when it is drawn this frame.
const xform::PageXform* drawn_page(const OverlayView& view, std::size_t page) {
  for (const auto& [drawn, xf] : view.pages_on_screen)
    if (drawn == page) return &xf;
  return nullptr;
}

// The composer of a text comment, next to where the comment goes. One whose
// page is not drawn this frame waits, and takes the focus again when its
// page is back on screen.
void comment_composer(tk::Context& ctx, OverlayView& view, const OverlayParams& params) {
  if (!view.tab || !params.info) return;
  auto& composer = view.tab->comments.composer;
  if (!composer) return;
  const xform::PageXform* xf = drawn_page(view, composer->page);
  if (!xf) {
    composer->focus_request = true;
    return;
  }
  const tools::comments::state::PageCx page{composer->page, *xf, *params.info};
  tools::comments::composer::show(ctx, page, *view.tab, params.prefs);
}
void page_text_editor(tk::Context& ctx, OverlayView& view, const OverlayParams& params, OverlayOutcome& out) {
  if (!view.line_editor || !view.committed_editor) return;
  // Leaving the tool finishes the edit as a click elsewhere would.
  const bool tool = std::holds_alternative<state::tool::EditText>(params.tool) ||
                    std::holds_alternative<state::tool::AddText>(params.tool);
  // Without the tab's view the editor keeps no page picture beyond the frame.
  std::shared_ptr<void> none;
  std::shared_ptr<void>& kept = view.tab ? view.tab->edit_text_background : none;
  const bool objects_moved =
      view.tab && view.tab->objects.gesture == tools::object_ui::kMoveDrag && view.tab->objects.press;
  out.cancelled_paragraph = tools::edit_text_ui::overlay::canvas_frame(
      ctx, *view.line_editor, *view.committed_editor, view.pending_edit, view.pages_on_screen, params.info,
      params.canvas, view.doc, kept, !tool, params.engine, params.render_scale, objects_moved);
}

// A paragraph whose editing was cancelled stays selected as an object of
// its page.
void keep_paragraph_selected(DocView& view, const quarn_engine::document::Document* engine, std::size_t page,
                             std::size_t block) {
  if (!engine) return;
  auto& objects = view.objects;
  const tools::object_ui::Inventory listed = objects.inventory(*engine, page);
  if (!listed) return;
  for (const auto& o : *listed)
    if (o.kind == tools::object_ui::ObjectKind::Text && o.index == block) {
      objects.clear();
      objects.page = page;
      objects.objects = {o};
      return;
    }
}
void fill_sign_box(tk::Context& ctx, OverlayView& view, const OverlayParams& params) {
  if (!view.type_box) return;
  tools::fill_sign::canvas_frame(ctx, *view.type_box, view.pending_edit, view.pages_on_screen, params.info,
                                 view.viewport, view.doc);
}
// The added text box being typed, over its page when that is drawn.
bool added_text_editor(tk::Context& ctx, OverlayView& view, const OverlayParams& params) {
  if (!view.tab || !view.tab->content.draft || !params.engine) return false;
  const xform::PageXform* xf = drawn_page(view, view.tab->content.draft->page);
  if (!xf) return false;
  tools::content_ui::DraftFrame frame;
  frame.xf = *xf;
  frame.info = params.info;
  frame.items = &params.engine->added().items;
  frame.document = params.engine;
  frame.render_scale = params.render_scale;
  frame.viewport = view.viewport;
  return tools::content_ui::draft_editor(ctx, *view.tab, frame);
}

void size_hint(tk::Context& ctx, const OverlayView& view, const OverlayParams& params) {
  if (!params.size_hint || !view.current_page || !params.info) return;
  if (*view.current_page >= params.info->pages.size()) return;
  if (!in_hint_quarter(params.canvas, ctx.input().pointer_pos)) return;
  const auto& page = params.info->pages[*view.current_page];
  const std::string text = page_size_hint(page.size[0], page.size[1], params.units);
  const tk::Visuals& visuals = ctx.style().visuals;
  const tk::Vec2 margin{8, 4};
  const tk::Id id = tk::Id::from(kSizeHintArea);
  // The area is placed by its top-left corner: its height comes from the
  // last frame, or from the text the first time.
  const tk::AreaState* last = ctx.area_state(id);
  const float height =
      last && last->size ? last->size->y : ctx.text_size(text, ctx.style().body_size).y + 2 * margin.y;
  tk::Area(id, tk::Order::Foreground)
      .fixed_pos({params.canvas.min.x + 14, params.canvas.max.y - 14 - height})
      .fill(visuals.window_fill, visuals.window_stroke, margin, 6)
      .show(ctx, [&](tk::Ui& ui) { ui.label(text); });
}

}  // namespace

canvas::PageCommand camera_command(const tools::camera_ui::Action& action) {
  namespace a = tools::camera_ui::action;
  using Kind = canvas::PageCommand::Kind;
  if (std::holds_alternative<a::Enhance>(action)) return canvas::PageCommand::of(Kind::EnhanceCameraPage);
  if (std::holds_alternative<a::Apply>(action)) return canvas::PageCommand::of(Kind::LevelCameraPage);
  if (const auto* r = std::get_if<a::Rotate>(&action)) return canvas::PageCommand::rotate_camera_page(r->clockwise);
  if (const auto* c = std::get_if<a::RunCommand>(&action)) return canvas::PageCommand::run_command(c->id);
  return canvas::PageCommand::of(Kind::CloseCameraReview);
}

HintUnits hint_units(prefs::Unit unit) {
  switch (unit) {
    case prefs::Unit::Millimetres: return HintUnits::Millimetres;
    case prefs::Unit::Centimetres: return HintUnits::Centimetres;
    case prefs::Unit::Points: return HintUnits::Points;
    case prefs::Unit::Inches: break;
  }
  return HintUnits::Inches;
}

bool in_hint_quarter(xform::Rect canvas, std::optional<xform::Vec2> pointer) {
  if (!pointer) return false;
  const xform::Vec2 mid = canvas.center();
  return pointer->x >= canvas.min.x && pointer->x < mid.x && pointer->y > mid.y && pointer->y <= canvas.max.y;
}

std::string page_size_hint(float width, float height, HintUnits units) {
  double factor = 1;
  int decimals = 1;
  std::string unit;
  switch (units) {
    case HintUnits::Millimetres:
      factor = 25.4 / 72;
      unit = i18n::t("mm");
      break;
    case HintUnits::Centimetres:
      factor = 2.54 / 72;
      decimals = 2;
      unit = i18n::t("cm");
      break;
    case HintUnits::Points: unit = i18n::t("pt"); break;
    case HintUnits::Inches:
      factor = 1.0 / 72;
      decimals = 2;
      unit = i18n::t("in");
      break;
  }
  return fmt::format("{:.{}f} \u00D7 {:.{}f} {}", width * factor, decimals, height * factor, decimals, unit);
}

OverlayOutcome overlay_pass(tk::Context& ctx, OverlayView& view, const OverlayParams& params, bool primary_down,
                            const std::optional<HoverTip>& tip) {
  OverlayOutcome out;
  if (tip) hover_tip(ctx, *tip);
  size_hint(ctx, view, params);
  if (std::holds_alternative<state::tool::EnhanceCamera>(params.tool)) camera_bar(ctx, params, out);
  comment_composer(ctx, view, params);
  page_text_editor(ctx, view, params, out);
  const field_editors::FormFrame form{view.doc,        params.fields, view.pages_on_screen, params.info,
                                      params.text_box, view.viewport, params.today,         primary_down};
  out.go_to_page = field_editors::overlay(ctx, view.editors, view.pending_edit, form);
  fill_sign_box(ctx, view, params);
  out.added_text_done = added_text_editor(ctx, view, params);
  return out;
}

void pages_received(tk::Context& ctx, DocView& view, std::span<const cache::PageReceipt> receipts) {
  for (const cache::PageReceipt& r : receipts) {
    if (r.raster) content_ui::page_received(ctx, view, r.page);
    // A picture taken while the edit still waits is of the page without it.
    if (r.up_to_date && !view.requests.edit_waiting())
      edit_text_ui::overlay::page_rendered(ctx, view.edit_text_background, r.page);
  }
}

bool frame_overlays(tk::Context& ctx, DocView& view, const OverlayParams& params, bool primary_down,
                    const std::optional<HoverTip>& tip) {
  // The transforms of the pages drawn this frame, for placing editors.
  std::vector<std::pair<std::size_t, xform::PageXform>> drawn;
  if (params.info) {
    drawn.reserve(view.pages_on_screen.size());
    for (const PageOnScreen& entry : view.pages_on_screen) {
      if (entry.page >= params.info->pages.size()) continue;
      drawn.emplace_back(entry.page, xform::PageXform::of(entry.rect, params.info->pages[entry.page], entry.rotation));
    }
  }
  // A committed paragraph stays painted over the page without it until the
  // page's fresh rendering is there: once the edit is applied and neither
  // the page's raster nor any of its tiles is out of date. The arriving
  // picture lets it go (pages_received); an applied edit that left the
  // page's picture as it was brings none, and lets it go here.
  namespace eo = tools::edit_text_ui::overlay;
  if (const auto* bg = eo::editor_background(view.edit_text_background);
      bg && bg->waiting_page && bg->target && params.engine && params.engine->changes() != bg->target->generation)
    if (view.cache.page_rasters.contains(*bg->waiting_page) && !cache::page_out_of_date(view, *bg->waiting_page))
      eo::page_rendered(ctx, view.edit_text_background, *bg->waiting_page);
  // The tip comes first, then the find bar, which needs the whole view (its
  // record, page count and progress); the rest of the pass follows.
  if (tip) hover_tip(ctx, *tip);
  find::bar_frame(ctx, view, params.canvas);
  field_editors::FieldEditors& editors = view.field_editors;
  OverlayView parts{view.doc,    view.current_page, view.viewport,        drawn, editors, view.requests.pending_edit,
                    &view.line_editor, &view.committed_editor, &view.type_box, &view};
  const OverlayOutcome out = overlay_pass(ctx, parts, params, primary_down, std::nullopt);
  // The keyboard shortcuts read the focused toggle from the view.
  view.form_toggle_focus.reset();
  if (editors.focused_toggle)
    view.form_toggle_focus = FormToggleFocus{editors.focused_toggle->id, editors.focused_toggle->radio};
  if (out.go_to_page) view.go_to_page(*out.go_to_page);
  if (out.camera) view.page_command = camera_command(*out.camera);
  if (out.cancelled_paragraph)
    keep_paragraph_selected(view, params.engine, out.cancelled_paragraph->first, out.cancelled_paragraph->second);
  return out.added_text_done;
}

}  // namespace quarn_desktop::tools::over_pages
