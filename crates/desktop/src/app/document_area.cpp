#include "canvas/area.hpp"

#include <algorithm>
#include <expected>
#include <cmath>
#include <ctime>

#include "../hotbar/room.hpp"
#include "../canvas/area/joins.hpp"
#include "canvas_host.hpp"
#include "hosts.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/canvas/area/bookkeeping.hpp"
#include "quarn_desktop/chrome/rail.hpp"
#include "quarn_desktop/canvas/area/scroll_step.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find.hpp"
#include "quarn_desktop/canvas/launch_raster.hpp"
#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/pages.hpp"
#include "quarn_desktop/canvas/selection_pointer.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/canvas/tool_inputs.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "tools/camera_ui/camera_bar.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::canvas {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

namespace {

std::uint64_t hash_id(std::string_view salt, std::uint64_t doc) {
  std::uint64_t h = weft_ui::tk::Id::from(salt).with(std::to_string(doc)).value();
  return h == 0 ? 1 : h;
}

}  // namespace

namespace {

// What the area's input step settles before anything is laid out.
struct AreaInput {
  Rect area;                          // the page area below the notice bars
  Vec2 keyboard_scroll;               // (vertical, horizontal)
  float zoom_factor = 1;              // the zoom gesture's
  std::optional<bars::BarAction> bar_action;
  std::optional<StepDirection> step_request;
  bool gesture_gate = false;
  bool input_gate = false;
  bool modal = false;
  float bar_room = 0;                 // more left margin, for the hotbar
};

// Where the pages stand this frame.
struct AreaLayout {
  layout::Layout laid;
  FrameMotion motion;
  std::vector<std::size_t> row;
  area::ContentExtent extent;
  area::Targets targets;
  weft_ui::tk::ScrollDrag drag = weft_ui::tk::ScrollDrag::Standard;
  bool hand = false;
  bool engaged = false;
  float scale = 1.0f;
  float ppp = 1.0f;
};

// What drawing the pages asks of the frame.
struct AreaDrawn {
  PageOut page_out;
  bool copy_selection = false;
  bool added_text_done = false;  // ✓ of the added text box was pressed
};

// Input: the close request, the notice bars (which take their height from
// the top), the gates, the zoom gesture and a presentation click. Answers
// nothing when the area shows no pages this frame.
std::optional<AreaInput> area_input(QuarnApp& app, std::size_t index, weft_ui::tk::Ui& ui) {
  weft_ui::tk::Context& ctx = ui.ctx();
  DocView& view = app.view_state.views[index];
  AreaInput in;
  // The keyboard scroll of the frame is taken whatever happens next; the
  // pages take it as (vertical, horizontal).
  const Vec2 keyboard = std::exchange(view.scroll_by, Vec2{});
  in.keyboard_scroll = {keyboard.y, keyboard.x};
  // Scrolling by key is navigation: the next find starts from where the
  // reader is, not from the last match.
  if ((keyboard.x != 0.0f || keyboard.y != 0.0f) && view.find) find::note_navigation(*view.find);

  // A tab whose close was asked for was closed by the frame before drawing.
  if (view.close_requested) return std::nullopt;

  const quarn_engine::document::Document* doc = app.docs.session.get(view.doc);
  if (!doc) return std::nullopt;
  const Rect whole = ui.available_rect();

  if (doc->info().pages.empty()) {
    reset_auto_scroll(view);
    weft_ui::tk::Ui child = ui.child(whole);
    child.label(i18n::t("This document has no pages."));
    ui.advance_past(whole);
    return std::nullopt;
  }

  if (!(app.dialog_state.dialog && app.dialog_state.dialog->kind == state::DialogKind::Print))
    release_print_previews(view);

  const NoticeBarsOut bars = notice_bars(view, *doc, ui);
  in.bar_action = bars.action;

  // Any open dialog holds the page gestures, the floating Text Field Table
  // too: a zoom or a scroll would move the page its preview is drawn on.
  const bool dialog_open = app.dialog_state.dialog.has_value();
  const bool dialog = dialog_open || app.busy();  // a dialog or one of the four prompts
  in.gesture_gate = !dialog && !app.palette.open;
  in.modal = dialog;
  in.input_gate = !dialog_open && !app.parts().save_flow().close_flow.pending && !app.palette.open &&
                  ui.enabled() && ctx.input().window_focused;

  in.area = Rect::from_min_max({whole.min.x, whole.min.y + bars.height}, whole.max);
  // The hotbar floats over the active tab only, outside reading and full
  // screen (as the frame requests draw it).
  if (app.docs.active == index && app.tools.mode != state::Mode::Read && !app.full_screen.on) {
    in.bar_room = hotbar::hotbar_room(ctx, app.prefs.hotbar);
    // A bar that grew or shrank is made room for in the next frame.
    const weft_ui::tk::Id kept = weft_ui::tk::Id::from("hotbar-room").with(static_cast<std::uint64_t>(view.doc.value));
    if (ctx.memory().read<float>(kept).value_or(0.0f) != in.bar_room) {
      ctx.memory().insert(kept, in.bar_room);
      ctx.request_repaint();
    }
  }
  view.last_area_size = in.area.size();
  view.page_count = doc->info().pages.size();
  if (view.current_page >= view.page_count) view.current_page = view.page_count - 1;
  return in;
}

// Shift counts when it is held now or was held as the primary button came
// up: a quick Shift-click may release the key within the same frame.
bool shift_click(const weft_ui::tk::InputState& input) {
  if (input.modifiers.shift) return true;
  for (const auto& e : input.events)
    if (const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e))
      if (b->button == weft_ui::tk::PointerButton::Primary && !b->pressed && b->modifiers.shift) return true;
  return false;
}

// The pointer and zoom input of the pages: the fit, the zoom gesture and,
// in full-screen presentation, the click that asks for a page step (a drag
// that selects nothing, over the page or beside it, turns no page).
void pointer_and_zoom(QuarnApp& app, DocView& view, weft_ui::tk::Ui& ui, const quarn_render::inspect::DocInfo& info,
                AreaInput& in) {
  fit_frame(view, info, {std::max(in.area.width() - in.bar_room, 0.0f), in.area.height()});
  if (in.input_gate) {
    in.zoom_factor = zoom_gesture(view, ui, in.area);
    const auto& input = ui.ctx().input();
    if (view.saved_view && std::holds_alternative<state::tool::Select>(app.tools.quick_tool) &&
        input.pointer_pos && in.area.contains(*input.pointer_pos) && input.primary_clicked())
      in.step_request = shift_click(input) ? StepDirection::Back : StepDirection::Forward;
  }
  view.viewport = in.area;
}

// Layout: the pages' rectangles, this frame's motion, the scroll extent and
// targets, and the render scale.
AreaLayout area_layout(QuarnApp& app, DocView& view, weft_ui::tk::Ui& ui, const quarn_render::inspect::DocInfo& info,
                       const AreaInput& in) {
  weft_ui::tk::Context& ctx = ui.ctx();
  const Rect area = in.area;
  AreaLayout out;
  // Rasters follow the frame's device pixels, so a page stays sharp at any
  // interface size and display scaling.
  out.ppp = weft_ui::shell::pixels_per_point(ctx);
  layout::LayoutParams params{view.zoom,      view.layout == PageLayout::TwoUp,
                              view.continuous, view.page_gaps,
                              view.cover,     view.rotation,
                              view.current_page,
                              in.bar_room};
  out.laid = layout::layout_pages(info.pages, params, area.width(), out.ppp);

  const bool reduced = !platform::motion::enabled(app.prefs.animation_effects, app.hosts().steps.ui_motion);
  MotionInputs motion;
  motion.gesture_gate = in.gesture_gate;
  motion.input_gate = in.input_gate;
  motion.reduced_motion = reduced;
  motion.invert_middle_drag = app.prefs.invert_middle_drag;
  motion.zoom_factor = in.zoom_factor;
  motion.correction = in.keyboard_scroll;
  out.motion = motion_step(view, ui, area, motion);

  // Scroll extent and targets.
  out.row = shown_row(view, info.pages.size());
  out.extent = area::content_extent(out.laid.rects, out.laid.content_width, view.continuous, out.row);
  const bool space = ctx.input().key_down(weft_ui::tk::Key::Space) && !ctx.wants_keyboard_input();
  out.hand = std::holds_alternative<state::tool::Hand>(app.tools.quick_tool) || space;
  out.engaged = auto_scroll_engaged(view);
  out.drag = out.engaged ? weft_ui::tk::ScrollDrag::None
             : out.hand  ? weft_ui::tk::ScrollDrag::Content
                         : weft_ui::tk::ScrollDrag::Standard;
  ScrollState& s = view.scroll;
  area::TargetInputs targets_in;
  targets_in.rects = out.laid.rects;
  targets_in.extent = out.extent;
  targets_in.view_size = area.size();
  targets_in.row = out.row;
  targets_in.page_gaps = view.page_gaps;
  targets_in.first_frame = !view.laid_out;
  view.laid_out = true;
  if (s.pages_id && !out.engaged) {
    const bool dragging_pages = ctx.is_being_dragged(*s.pages_id);
    // The first frame a drag of the pages pans them moves them by all the
    // way the pointer went since the press: the toolkit starts a drag only
    // once the pointer has moved some way, and a secondary drag is known to
    // be a pan only from the frame after the one it started in.
    const weft_ui::tk::Id was_id = s.pages_id->with("pan-dragged");
    const bool pans = (s.secondary_pan && (out.hand || dragging_pages)) || (out.hand && dragging_pages);
    const bool started = pans && !ctx.memory().read<bool>(was_id).value_or(false);
    ctx.memory().insert(was_id, pans);
    if (pans) {
      const auto& input = ctx.input();
      Vec2 d = input.pointer_delta;
      // The press that began the drag: a secondary one is not the primary
      // press the input remembers.
      const std::optional<Vec2> press = ctx.press_button() == weft_ui::tk::PointerButton::Secondary
                                            ? ctx.press_position()
                                            : input.press_origin;
      if (started && input.pointer_pos && press) d = *input.pointer_pos - *press;
      if (d.x != 0.0f || d.y != 0.0f) {
        targets_in.pan = d;
        chrome::abandon_page_field(ctx, view.doc);
      }
    }
  }
  if (auto a = std::exchange(view.zoom_anchor, std::nullopt))
    targets_in.zoom_anchor = area::ZoomAnchorRequest{a->page, a->fraction.x, a->fraction.y, a->screen.x, a->screen.y};
  if (auto t = std::exchange(view.scroll_to, std::nullopt))
    targets_in.scroll_to = area::PageRequest{t->page, t->fraction};
  out.targets = area::scroll_targets(s, targets_in);

  out.scale = page_render_scale(view.zoom, out.ppp);
  if (area::update_render_scale(s, out.scale, ctx.input().time)) ctx.request_repaint_after(0.38);

  if (auto dest = std::exchange(view.dest_anchor, std::nullopt))
    area::apply_destination(out.targets, {dest->page, dest->x, dest->y, dest->offset}, out.laid.rects, out.extent,
                            area.size());
  return out;
}

// Drawing: the pages in their scroll area, the auto-scroll mark, the
// selection bar and the overlays; then what the view records of the frame.
// Nothing here changes the application: what the widgets ask for comes
// back in the result.
AreaDrawn area_draw(QuarnApp& app, std::size_t index, weft_ui::tk::Ui& ui,
                    const quarn_engine::document::Document& doc, const AreaInput& in, AreaLayout& at) {
  weft_ui::tk::Context& ctx = ui.ctx();
  DocView& view = app.view_state.views[index];
  const auto& info = doc.info();
  const Rect area = in.area;
  ScrollState& s = view.scroll;
  const auto& input = ctx.input();
  const bool defer = in.gesture_gate && !at.motion.paging_took_vertical && s.drag_select_armed && in.input_gate &&
                     input.pointer_pos && area.intersect(ui.clip_rect()).contains(*input.pointer_pos) &&
                     ctx.layer_at(*input.pointer_pos) == ui.layer();

  // Selections pointing at pages or links an edit removed are dropped
  // before any page is drawn.
  tool_inputs::keep_selections(
      ctx.memory().get_or_insert<tool_inputs::SelectionUpkeep>(
          weft_ui::tk::Id::from_raw(hash_id("selection-upkeep", view.doc.value))),
      view.selection, view.requests, doc);
  view.objects.prepare(doc, std::holds_alternative<state::tool::EditText>(app.tools.quick_tool), ctx.input(),
                       ctx.wants_keyboard_input());

  // The frame inputs of the pages.
  FrameInputs frame;
  frame.preparing = app.is_preparing() && !view.organize;
  frame.content_editing = state::editing_content(app.tools);
  // While the session hides the document's comments no comment is
  // previewed either: a dragged stamp or a moved comment would show what
  // the page does not.
  frame.annotation_previews_suppressed = doc.render_config().hide_comments;
  frame.camera_review = view.camera_review.has_value();
  {
    const bool placing_pasted =
        view.comments.gesture && std::holds_alternative<tools::comments::state::gesture::Paste>(*view.comments.gesture);
    tool_inputs::FrameTool seen = tool_inputs::frame_tool(app.tools.quick_tool, placing_pasted, frame.preparing);
    frame.tool = std::move(seen.tool);
    frame.select_tool = seen.text_selecting;
  }
  // The calculation-order line shows while its tool is open and preparing
  // is not paused for a preview.
  frame.calc_order = !app.tools.form_preview && app.tools.left_panel_open && app.tools.active_tool &&
                     std::holds_alternative<state::left::CalculationOrder>(*app.tools.active_tool) && !view.organize;
  // The Prepare Form selection follows the fields the last edit left, once
  // the edit waiting in the view has been applied.
  if (doc.fields() && !view.requests.edit_waiting()) tools::prepare::keep_in_step(view.prepare, *doc.fields());
  // Outside form preparation no field is being prepared.
  if (!frame.preparing) view.prepare.primary.reset();
  frame.link_tool = std::holds_alternative<state::tool::Link>(app.tools.quick_tool);
  frame.hand_tool = at.hand;
  frame.rects = at.laid.rects;
  frame.content_size = {at.extent.width, at.extent.height};
  if (view.continuous) {
    frame.visible_pages.resize(info.pages.size());
    for (std::size_t i = 0; i < frame.visible_pages.size(); ++i) frame.visible_pages[i] = i;
  } else {
    frame.visible_pages = at.row;
  }
  frame.pixels_per_point = at.ppp;
  frame.render_scale = at.scale;
  frame.render_key = s.render_key;
  frame.pages_area = area;
  frame.motion = at.motion;
  frame.correction = in.keyboard_scroll;
  frame.defer_wheel = defer;
  frame.inert = at.engaged;
  frame.edge_scroll_allowed = in.input_gate;
  frame.pointer_tracking = in.gesture_gate;
  frame.modal = in.modal;
  {
    // Whether Paste can be offered is worked out on the frame of a secondary
    // press, when a page menu may open, and remembered for the frames after:
    // the system clipboard is not read on every frame.
    const weft_ui::tk::Id asked = weft_ui::tk::Id::from_raw(hash_id("paste-available", view.doc.value));
    const bool secondary_press = std::any_of(input.events.begin(), input.events.end(), [](const auto& e) {
      const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e);
      return b && b->pressed && b->button == weft_ui::tk::PointerButton::Secondary;
    });
    if (secondary_press) ctx.memory().insert(asked, app.parts().images().paste_available());
    frame.paste_available = ctx.memory().read<bool>(asked).value_or(false);
  }
  frame.show_edge_shadows = app.prefs.show_page_edge_shadows;
  frame.now = input.time;
  frame.document = &doc;
  frame.pages = info.pages;
  frame.custom_stamps = app.prefs.custom_stamps;
  {
    const auto& hover = app.parts().redaction().current.hover_fill;
    frame.redact_hover = {hover[0], hover[1], hover[2], 1.0};
  }
  frame.text_box_font = app.parts().file_work().text_box_font;
  frame.author = app.prefs.author;
  frame.max_texture_side = ctx.max_texture_side();
  frame.signature = app.prefs.signature ? &*app.prefs.signature : nullptr;
  frame.initials = app.prefs.initials ? &*app.prefs.initials : nullptr;
  // Only the Date tool writes today's date, so only it asks for the text.
  std::expected<std::string, std::string> fill_date = std::unexpected(std::string());
  if (const auto* fill = std::get_if<state::tool::Fill>(&app.tools.quick_tool); fill && fill->name == "date") {
    // The date language of its own, else the interface's.
    const std::string_view language =
        app.docs.session.date_language ? std::string_view(*app.docs.session.date_language) : i18n::current().code();
    fill_date = app.docs.session.today_text_for_pdf(std::nullopt, language);
    frame.fill_date = &fill_date;
  }
  // Only an armed standard stamp needs the by-line of the moment.
  std::string by_line;
  if (std::holds_alternative<state::tool::Stamp>(app.tools.quick_tool)) {
    by_line = app.docs.session.stamp_by_line(app.prefs.author);
    frame.stamp_by_line = &by_line;
  }
  CanvasHost host(app);
  frame.host = &host;
  frame.tool_layer = &tools::page_layer::layer();
  frame.prefs = &app.prefs;
  s.frame_time = input.time;
  s.panning = at.hand;

  // The page drawing. The layout's rectangles are offset by the content
  // origin, so a row-only extent shifts them up by its origin.
  std::vector<Rect> shifted;
  if (at.extent.origin != 0.0f) {
    shifted.reserve(at.laid.rects.size());
    for (const Rect& r : at.laid.rects) shifted.push_back(r.translate({0.0f, -at.extent.origin}));
    frame.rects = shifted;
  }
  weft_ui::tk::ScrollAreaOptions options;
  options.offset_x = at.targets.x;
  options.offset_y = at.targets.y;
  options.content_size = {at.extent.width, at.extent.height};
  options.drag = at.drag;
  options.wheel = false;
  Rect rounded = Rect::from_min_max({std::round(area.min.x * 32) / 32, std::round(area.min.y * 32) / 32},
                                    {std::round(area.max.x * 32) / 32, std::round(area.max.y * 32) / 32});
  AreaDrawn out;
  PagesResult drawn;
  weft_ui::tk::Id scroll_id = weft_ui::tk::Id::from_raw(hash_id("page-view", view.doc.value));
  weft_ui::tk::ScrollAreaOutput shown = weft_ui::tk::scroll_area(
      ui, scroll_id, rounded, options,
      [&](weft_ui::tk::ScrollBody& body) { drawn = draw_pages(body, view, frame, out.page_out); });

  auto_scroll_paint(view, ui, area);
  out.copy_selection = tools::over_pages::selection_bar(view, doc, app.tools.quick_tool, ui, area, in.gesture_gate, &app.prefs);

  // Paging edge flags and the bookkeeping.
  Vec2 offset = area::settled_offset(shown.offset, shown.target);
  area::EdgeInputs edges{
      offset,
      shown.content_size,
      shown.viewport,
      drawn.on_screen.empty() ? std::nullopt : std::optional<std::size_t>(drawn.on_screen.front()),
      view.continuous,
      view.page_gaps,
      out.page_out.row_rect};
  area::edge_flags(s, edges);
  const FrameMotion& motion = at.motion;
  const bool motion_delta = motion.wheel_scroll.x != 0.0f || motion.wheel_scroll.y != 0.0f ||
                            motion.glide_step.x != 0.0f || motion.glide_step.y != 0.0f ||
                            motion.precise_scroll.x != 0.0f || motion.precise_scroll.y != 0.0f;
  area::BookkeepingOut kept =
      area::bookkeeping(s, {offset, shown.content_size, input.time, motion_delta, shown.bar_interacted});
  if (kept.repaint_after_028) ctx.request_repaint_after(0.28);
  if (kept.stop_glide) stop_glide(view);
  // Moving the view by its scroll bar is navigation: the find bar's next
  // search starts from what is now shown.
  if (kept.moved_by_bar && view.find) find::note_navigation(*view.find);

  plan_renders(view, info.pages, std::move(drawn.wishes), std::move(drawn.on_screen), at.row, at.scale,
               s.render_key, frame.max_texture_side);

  // The overlays above the pages: hover tip, find bar, page-size hint,
  // camera bar and the in-place editors.
  namespace over = tools::over_pages;
  over::OverlayParams params;
  params.canvas = area;
  params.tool = app.tools.quick_tool;
  params.size_hint = true;
  params.units = over::hint_units(app.prefs.units);
  params.info = &doc.info();
  params.engine = &doc;
  params.render_scale = at.scale;
  params.prefs = &app.prefs;
  if (doc.fields()) params.fields = *doc.fields();
  if (doc.has_object_layer())
    params.text_box = [d = &doc](const quarn_forms::Field& field, std::size_t widget) {
      return d->field_text_box(field.name, widget);
    };
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  params.today.year = local.tm_year + 1900;
  params.today.month = static_cast<std::uint32_t>(local.tm_mon + 1);
  params.today.day = static_cast<std::uint32_t>(local.tm_mday);
  // The bar shows the review of this view's page, else, while the sheet's
  // corners are being marked, its start.
  if (view.camera_review)
    params.camera = &view.camera_review->settings;
  else if (view.camera_corners)
    params.camera = &app.parts().camera_bar().marking;
  params.camera_enabled = !app.busy();
  std::optional<over::HoverTip> tip;
  if (out.page_out.hover_text && input.pointer_pos) tip = over::HoverTip{*input.pointer_pos, *out.page_out.hover_text};
  out.added_text_done =
      over::frame_overlays(ctx, view, params, input.is_down(weft_ui::tk::PointerButton::Primary), std::move(tip));
  // The press on ✓ that finished a text box does not also start a new one.
  tools::content_ui::open_asked_box(ctx, view, out.added_text_done);
  return out;
}

// After drawing: the presentation's page step, then what the pages asked
// for; the selection bar's copy, the notice bars' action and the snapshot
// step are asked of the frame, which carries them out once everything is
// drawn (a bar's action may reload the document).
void area_act(QuarnApp& app, std::size_t index, weft_ui::tk::Context& ctx, const AreaInput& in, AreaDrawn drawn) {
  DocView& view = app.view_state.views[index];
  const auto& input = ctx.input();
  // A click that followed a link, ended a text selection or counted towards
  // a multiple click does not also turn the page.
  area::StepTimerInputs step;
  step.request = in.step_request;
  step.link_activated = drawn.page_out.follow_link.has_value();
  step.has_selection = !view.selection.text_selection.is_none() || view.selection.all_pages_selected;
  step.click_count = view.selection.clicks.count;
  step.presenting = view.saved_view.has_value();
  step.now = input.time;
  // The toolkit's own multiple-click delay, so the wait matches what it
  // counts as a double click.
  step.double_click_delay = input.multi_click_delay;
  area::StepTimerOut stepped = area::page_step_timer(view.scroll, step);
  if (stepped.step) step_page(view, *stepped.step == StepDirection::Forward);
  if (stepped.repaint_after) ctx.request_repaint_after(*stepped.repaint_after);

  const DocId doc = view.doc;
  finish_area_frame(app, index, ctx, std::move(drawn.page_out), drawn.added_text_done);
  if (drawn.copy_selection) app.ask("edit.copy");
  // The pages' requests may have changed the views, so the view is found
  // again; only what has something to do is asked, as every ask repaints.
  const auto& views = app.view_state.views;
  const bool snapshot_step = index < views.size() && views[index].doc == doc &&
                             views[index].snapshot.marked.has_value();
  if (in.bar_action || snapshot_step) app.ask(AreaAsk{doc, in.bar_action, snapshot_step});
}

}  // namespace

void carry_out(QuarnApp& app, weft_ui::tk::Context& ctx, const AreaAsk& ask) {
  const auto index = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < app.view_state.views.size(); ++i)
      if (app.view_state.views[i].doc == ask.doc) return i;
    return std::nullopt;
  };
  if (ask.pages) {
    // A marked area (snapshot or marquee zoom) is carried out first.
    if (auto i = index()) snapshot::handle_marked_area(app, *i);
  }
  if (!ask.bar_action) return;
  if (auto i = index()) carry_out_bar_action(app, *i, *ask.bar_action);
}

void document_area(QuarnApp& app, std::size_t index, weft_ui::tk::Ui& ui) {
  if (index >= app.view_state.views.size()) return;
  std::optional<AreaInput> in = area_input(app, index, ui);
  if (!in) return;
  DocView& view = app.view_state.views[index];
  const quarn_engine::document::Document* doc = app.docs.session.get(view.doc);
  if (!doc) return;

  // Organise mode shows the page grid instead of the pages.
  if (view.organize) {
    organize::organize_frame(
        view, *doc,
        {app.prefs.organize_zoom,
         app.busy() || app.palette.open || app.parts().save_flow().close_flow.pending.has_value(),
         app.prefs.show_page_edge_shadows},
        ui, in->area);
    ui.advance_past(in->area);
    if (in->bar_action) app.ask(AreaAsk{view.doc, in->bar_action, false});
    return;
  }

  pointer_and_zoom(app, view, ui, doc->info(), *in);
  AreaLayout laid = area_layout(app, view, ui, doc->info(), *in);
  AreaDrawn drawn = area_draw(app, index, ui, *doc, *in, laid);
  area_act(app, index, ui.ctx(), *in, std::move(drawn));
}

}  // namespace quarn_desktop::canvas
