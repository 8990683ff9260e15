/*
 * Runs one frame of a document tab: it settles the zoom, lays out the pages, works out where to
 * scroll, draws the pages inside a scroll area and then runs the overlays and the page-step timer.
 * Requests left in the view, such as a scroll target or a zoom anchor, are taken once and become
 * scroll targets before drawing. What the drawing reports then feeds the edge flags, the
 * bookkeeping and the render planning. The view is looked up again by index after steps that may
 * change the application, because a pointer into the list of views may no longer hold.
 */
#include "quarn_desktop/canvas/area.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "area/joins.hpp"
#include "../app/canvas_host.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/area/bookkeeping.hpp"
#include "quarn_desktop/canvas/area/scroll_step.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/canvas/overlays.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/pages.hpp"
#include "quarn_desktop/canvas/tool_inputs.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::canvas {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

namespace {

constexpr float kPointsToScreen = 4.0f / 3.0f;

// The salt keeps the ids of one document apart by purpose, while the same salt and document give
// the same id in every frame. A hash of 0 is replaced by 1, so the result is never 0.
std::uint64_t hash_id(std::string_view salt, std::uint64_t doc) {
  std::uint64_t h = weft_ui::tk::Id::from(salt).with(std::to_string(doc)).value();
  return h == 0 ? 1 : h;
}

}  // namespace

// Draws the tab at `index`, or nothing when the index is past the end. Each early return ends the
// whole frame for this tab, so the scroll, overlay and timer steps further down are skipped too.
void document_area(QuarlApp& app, std::size_t index, weft_ui::tk::Ui& ui) {
  if (index >= app.views.size()) return;
  weft_ui::tk::Context& ctx = ui.ctx();
  DocView* view = &app.views[index];
  DocView* v = view;
  // The keyboard scroll of the frame is taken whatever happens next; the
  // pages take it as (vertical, horizontal).
  const Vec2 keyboard = std::exchange(v->scroll_by, Vec2{});
  const Vec2 keyboard_scroll{keyboard.y, keyboard.x};

  // A tab whose close was asked for closes before it is drawn.
  if (v->close_requested) {
    // The flag is cleared before the checks, so a close refused for unsaved work is not tried
    // again in every later frame.
    v->close_requested = false;
    // With unsaved work the tab stays: closing it would lose the work, and
    // the save prompt for one document is not part of this build.
    if (!app.has_unsaved_work(index) && index < app.docs.tabs.size()) {
      // The command carries no index, so the tab has to be made the active one first.
      app.docs.active = index;
      app.run_command("file.close");
    }
    // Both outcomes end the frame here, since the view pointer may be stale once the command has
    // run.
    return;
  }

  const quarn_engine::document::Document* doc = app.docs.session.get(view->doc);
  if (!doc) return;
  const Rect whole = ui.available_rect();

  // A document without pages must leave here: the clamp of the current page below computes the
  // page count minus one, which would wrap round at zero.
  if (doc->info.pages.empty()) {
    reset_auto_scroll(*view);
    weft_ui::tk::Ui child = ui.child(whole);
    child.label(i18n::t("This document has no pages."));
    ui.advance_past(whole);
    return;
  }

  if (!(app.dialog_state.dialog && app.dialog_state.dialog->kind == state::DialogKind::Print))
    release_print_previews(*view);

  // Notice bars take their height from the top; a bar's action may change
  // the application, so the view and document are looked up again.
  float bars = notice_bars(app, index, ui);
  if (index >= app.views.size()) return;
  view = &app.views[index];
  v = view;
  doc = app.docs.session.get(view->doc);
  if (!doc || doc->info.pages.empty()) return;
  const auto& info = doc->info;

  const bool dialog = app.busy();  // a dialog or one of the four prompts
  // The two gates differ: with no dialog or palette open but the window unfocused, gesture_gate is
  // true while input_gate is false.
  const bool gesture_gate = !dialog && !app.palette.open;
  const bool modal = dialog;
  const bool input_gate = !app.dialog_state.dialog && !app.pending_close && !app.palette.open &&
                          ui.enabled() && ctx.input().window_focused;

  Rect area = Rect::from_min_max({whole.min.x, whole.min.y + bars}, whole.max);
  v->last_area_size = area.size();
  v->page_count = info.pages.size();
  // After an edit shortens the document the current page may lie past its end: with 3 pages left,
  // page index 7 becomes 2.
  if (v->current_page >= v->page_count) v->current_page = v->page_count - 1;

  // Organise mode shows the page grid instead of the pages.
  if (v->organize) {
    // This branch returns before the assignment further down, so the viewport has to be stored
    // here as well.
    v->viewport = area;
    organize::organize_frame(app, index, ui, area);
    ui.advance_past(area);
    return;
  }

  // Fitting and the zoom gesture run before the layout parameters are filled in, so a zoom changed
  // in this frame already counts in this layout.
  fit_frame(*view, doc->info, area.size());
  std::optional<StepDirection> step_request;
  if (input_gate) {
    zoom_gesture(*view, ui, area);
    const auto& input = ctx.input();
    // With a saved view present and the Select tool chosen, releasing the primary button over the
    // pages asks for a step forward, or back with Shift. The request is only noted here; the step
    // timer at the end of the frame decides when it happens.
    if (v->saved_view && std::holds_alternative<state::tool::Select>(app.tools.quick_tool) &&
        input.pointer_pos && area.contains(*input.pointer_pos) &&
        input.released(weft_ui::tk::PointerButton::Primary))
      step_request = input.modifiers.shift ? StepDirection::Back : StepDirection::Forward;
  }
  v->viewport = area;

  // The toolkit draws one screen point per device pixel.
  const float ppp = 1.0f;
  layout::LayoutParams params{
      v->zoom,        v->layout == PageLayout::TwoUp, v->continuous, v->page_gaps, v->cover, v->rotation,
      v->current_page};
  layout::Layout laid = layout::layout_pages(info.pages, params, area.width(), ppp);

  const bool reduced = !platform::motion::enabled(app.prefs.animation_effects, app.ui_motion);
  FrameMotion motion = motion_step(*view, ui, area, gesture_gate, input_gate, reduced);

  // Scroll extent and targets.
  std::vector<std::size_t> row = shown_row(*view, info.pages.size());
  area::ContentExtent extent = area::content_extent(laid.rects, laid.content_width, v->continuous, row);
  // Holding Space acts as the Hand tool, except while a text field wants the keyboard, where it
  // has to type a space.
  const bool space = ctx.input().key_down(weft_ui::tk::Key::Space) && !ctx.wants_keyboard_input();
  const bool hand = std::holds_alternative<state::tool::Hand>(app.tools.quick_tool) || space;
  const bool engaged = auto_scroll_engaged(*view);
  // Auto-scroll wins over the Hand tool: while it is engaged the scroll area takes no drag at all.
  weft_ui::tk::ScrollDrag drag = engaged ? weft_ui::tk::ScrollDrag::None
                                 : hand  ? weft_ui::tk::ScrollDrag::Content
                                         : weft_ui::tk::ScrollDrag::Standard;
  ScrollState& s = view->scroll;
  area::TargetInputs targets_in;
  targets_in.rects = laid.rects;
  targets_in.extent = extent;
  targets_in.view_size = area.size();
  targets_in.row = row;
  targets_in.page_gaps = v->page_gaps;
  // The flag must be read before it is set on the next line, or no frame would count as the first.
  targets_in.first_frame = !v->laid_out;
  v->laid_out = true;
  if (s.pages_id && !engaged) {
    const bool dragging_pages = ctx.is_being_dragged(*s.pages_id);
    // A secondary pan needs either the Hand tool or a drag on the pages, and any other pan needs
    // both. A pointer that has not moved leaves the pan unset.
    if ((s.secondary_pan && (hand || dragging_pages)) || (hand && dragging_pages)) {
      Vec2 d = ctx.input().pointer_delta;
      if (d.x != 0.0f || d.y != 0.0f) targets_in.pan = d;
    }
  }
  // Exchanging with an empty value uses the request up, so it does not pull the view back in later
  // frames.
  if (auto a = std::exchange(v->zoom_anchor, std::nullopt))
    targets_in.zoom_anchor = area::ZoomAnchorRequest{a->page, a->fraction.x, a->fraction.y, a->screen.x, a->screen.y};
  if (auto t = std::exchange(v->scroll_to, std::nullopt))
    targets_in.scroll_to = area::PageRequest{t->page, t->fraction};
  area::Targets targets = area::scroll_targets(s, targets_in);

  // At zoom 1.5 the scale is 1.5 * 4/3 * 1 = 2.
  const float scale = v->zoom * kPointsToScreen * ppp;
  // The repaint is scheduled because without input no further frame might come to carry on with
  // the new scale.
  if (area::update_render_scale(s, scale, ctx.input().time)) ctx.request_repaint_after(0.38);

  // Applied after the ordinary targets because it adjusts them in place.
  if (auto dest = std::exchange(v->dest_anchor, std::nullopt))
    area::apply_destination(targets, {dest->page, dest->x, dest->y, dest->offset}, laid.rects, extent,
                            area.size());

  const auto& input = ctx.input();
  // The layer test keeps this false while something on another layer, such as a popup, lies under
  // the pointer.
  const bool defer = gesture_gate && !motion.paging_took_vertical && s.drag_select_armed && input_gate &&
                     input.pointer_pos && area.intersect(ui.clip_rect()).contains(*input.pointer_pos) &&
                     ctx.layer_at(*input.pointer_pos) == ui.layer();

  // Selections pointing at pages or links an edit removed are dropped
  // before any page is drawn.
  tool_inputs::keep_selections(
      ctx.memory().get_or_insert<tool_inputs::SelectionUpkeep>(
          weft_ui::tk::Id::from_raw(hash_id("selection-upkeep", view->doc.value))),
      view->selection, view->requests, *doc);

  // The frame inputs of the pages.
  FrameInputs in;
  in.tool = app.tools.quick_tool;
  // Form preparation is not part of this build, so it is never active.
  in.select_tool = tool_inputs::text_selecting(app.tools.quick_tool, false);
  in.link_tool = std::holds_alternative<state::tool::Link>(app.tools.quick_tool);
  in.hand_tool = hand;
  in.rects = laid.rects;
  in.content_size = {extent.width, extent.height};
  // Continuous layout offers every page to the drawing, paged layout only the current row.
  if (v->continuous) {
    in.visible_pages.resize(info.pages.size());
    for (std::size_t i = 0; i < in.visible_pages.size(); ++i) in.visible_pages[i] = i;
  } else {
    in.visible_pages = row;
  }
  in.pixels_per_point = ppp;
  in.render_scale = scale;
  in.render_key = s.render_key;
  in.pages_area = area;
  in.motion = motion;
  in.correction = keyboard_scroll;
  in.defer_wheel = defer;
  in.inert = engaged;
  in.edge_scroll_allowed = input_gate;
  in.pointer_tracking = gesture_gate;
  in.modal = modal;
  in.now = input.time;
  in.document = doc;
  in.pages = info.pages;
  in.max_texture_side = ctx.max_texture_side();
  CanvasHost host(app);
  in.host = &host;
  s.frame_time = input.time;
  s.panning = hand;

  // The page drawing. The layout's rectangles are offset by the content
  // origin, so a row-only extent shifts them up by its origin.
  std::vector<Rect> shifted;
  // With an origin of 900, a page laid out from 900 to 1700 is drawn from 0 to 800.
  if (extent.origin != 0.0f) {
    shifted.reserve(laid.rects.size());
    for (const Rect& r : laid.rects) shifted.push_back(r.translate({0.0f, -extent.origin}));
    in.rects = shifted;
  }
  weft_ui::tk::ScrollAreaOptions options;
  options.offset_x = targets.x;
  options.offset_y = targets.y;
  options.content_size = {extent.width, extent.height};
  options.drag = drag;
  // Wheel movement reaches the pages through the frame motion, so the scroll area must not apply
  // it a second time.
  options.wheel = false;
  // Edges snap to 1/32 of a point: 10.02 becomes 321/32, or 10.03125.
  Rect rounded = Rect::from_min_max({std::round(area.min.x * 32) / 32, std::round(area.min.y * 32) / 32},
                                    {std::round(area.max.x * 32) / 32, std::round(area.max.y * 32) / 32});
  PageOut page_out;
  PagesResult drawn;
  // The id follows the document and not the tab index, so moving the tab keeps it.
  weft_ui::tk::Id scroll_id = weft_ui::tk::Id::from_raw(hash_id("page-view", view->doc.value));
  weft_ui::tk::ScrollAreaOutput shown = weft_ui::tk::scroll_area(
      ui, scroll_id, rounded, options,
      [&](weft_ui::tk::ScrollBody& body) { drawn = draw_pages(body, *view, in, page_out); });

  auto_scroll_paint(*view, ui, area);
  selection_bar(app, index, ui, area, gesture_gate);
  view = &app.views[index];
  v = view;

  // Paging edge flags and the bookkeeping.
  Vec2 offset = area::settled_offset(shown.offset, shown.target);
  area::EdgeInputs edges{
      offset,
      shown.content_size,
      shown.viewport,
      drawn.on_screen.empty() ? std::nullopt : std::optional<std::size_t>(drawn.on_screen.front()),
      v->continuous,
      v->page_gaps,
      page_out.row_rect};
  area::edge_flags(s, edges);
  const bool motion_delta = motion.wheel_scroll.x != 0.0f || motion.wheel_scroll.y != 0.0f ||
                            motion.glide_step.x != 0.0f || motion.glide_step.y != 0.0f ||
                            motion.precise_scroll.x != 0.0f || motion.precise_scroll.y != 0.0f;
  area::BookkeepingOut kept =
      area::bookkeeping(s, {offset, shown.content_size, input.time, motion_delta, shown.bar_interacted});
  if (kept.repaint_after_028) ctx.request_repaint_after(0.28);
  if (kept.stop_glide) stop_glide(*view);

  // The lists are moved away here, so the edge flags above have to read the first page on screen
  // before this call.
  plan_renders(*view, info.pages, std::move(drawn.wishes), std::move(drawn.on_screen), row, scale, s.render_key,
               in.max_texture_side);

  // The overlays above the pages: hover tip, page-size hint and the
  // in-place form field editors.
  {
    OverlayParams params;
    params.canvas = area;
    params.tool = app.tools.quick_tool;
    params.info = &doc->info;
    if (doc->fields) params.fields = *doc->fields;
    // The callback holds the bare document pointer, so it must not be called after the document
    // closes.
    if (doc->has_object_layer())
      params.text_box = [doc](const quarn_forms::Field& field, std::size_t widget) {
        return doc->field_text_box(field.name, widget);
      };
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C calendar counts years from 1900 and months from 0, so 124 and 0 stand for January
    // 2024.
    params.today.year = local.tm_year + 1900;
    params.today.month = static_cast<std::uint32_t>(local.tm_mon + 1);
    params.today.day = static_cast<std::uint32_t>(local.tm_mday);
    std::optional<HoverTip> tip;
    if (page_out.hover_text && input.pointer_pos) tip = HoverTip{*input.pointer_pos, *page_out.hover_text};
    frame_overlays(ctx, *view, params, input.is_down(weft_ui::tk::PointerButton::Primary), std::move(tip));
  }

  if (index >= app.views.size()) return;
  view = &app.views[index];
  v = view;
  ScrollState& after = view->scroll;
  // The request is passed even when empty, so the timer runs in every frame that gets this far.
  area::StepTimerOut stepped =
      area::page_step_timer(after, {step_request, false, false, 0, v->saved_view.has_value(), input.time, 0.3});
  if (stepped.step) step_page(*view, *stepped.step == StepDirection::Forward);
  if (stepped.repaint_after) ctx.request_repaint_after(*stepped.repaint_after);

  // This comes last because it gives the page output away, and the edge flags and the hover tip
  // read from it earlier.
  finish_area_frame(app, index, ctx, std::move(page_out));
}

}  // namespace quarn_desktop::canvas
