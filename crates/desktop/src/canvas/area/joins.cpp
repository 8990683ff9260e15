/*
 * Packs the view and the frame's inputs into the structs that zoom, motion, the render cache and
 * the menus take, and puts their answers back into the view. No state is held here: what lasts is
 * in the DocView. The zoom factor that zoom_gesture returns can go on to motion_step, which also
 * reads the edge flags of view.scroll to tell motion whether the page is at its top or bottom.
 */
#include "joins.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/canvas/bars.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/canvas_keys.hpp"
#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/field_link_menus.hpp"
#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/canvas/page_menu.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/canvas/selection_bar.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

void fit_frame(DocView& view, const quarn_render::inspect::DocInfo& info, Vec2 area_size) {
  zoom::recompute_fit(view, area_size, info.pages);
}

// The zoom of this frame's Ctrl+wheel: each notch (or 50 points of a
// precise wheel) zooms by 10 %, upwards in, downwards out. The raw-input
// hook has already made a Ctrl+wheel line worth 40 points whatever the
// scroll speed, so a notch is the lines that make 40 points.
float wheel_zoom_factor(const weft_ui::tk::InputState& input) {
  constexpr float kNotchPoints = input::kZoomLinePoints;
  // A line_scroll that is NaN, infinite, zero or negative counts as one notch per line, so the sum
  // stays finite.
  const float line = std::isfinite(input.line_scroll) && input.line_scroll > 0 ? input.line_scroll : kNotchPoints;
  float notches = 0.0f;
  for (const auto& e : input.events) {
    const auto* w = std::get_if<weft_ui::tk::event::Wheel>(&e);
    if (!w || !(w->modifiers.ctrl || w->modifiers.command) || !w->delta.is_finite()) continue;
    switch (w->unit) {
      case weft_ui::tk::WheelUnit::Line: notches += w->delta.y * line / kNotchPoints; break;
      case weft_ui::tk::WheelUnit::Page: notches += 3.0f * w->delta.y; break;
      case weft_ui::tk::WheelUnit::Point: notches += w->delta.y / 50.0f; break;
    }
  }
  if (notches == 0.0f) return 1.0f;
  // A precise wheel delta of 100 points is 2 notches, so the factor is kZoomPerNotch squared, 1.21
  // at 10 % a notch. The clamp keeps a burst of events from giving an extreme factor; negative
  // notches zoom out.
  return std::pow(input::kZoomPerNotch, std::clamp(notches, -20.0f, 20.0f));
}

float frame_zoom(weft_ui::tk::Context& ctx) {
  platform::motion::ZoomInput in;
  in.entry = ctx.memory().read<std::pair<std::uint64_t, float>>(input::wheel_zoom_id());
  in.pass = ctx.pass();
  in.gesture_zoom = std::nullopt;  // the window system reports no pinch of its own
  in.toolkit_zoom = wheel_zoom_factor(ctx.input());
  const float z = platform::motion::zoom_delta(in);
  // Callers get a positive, finite factor whatever zoom_delta answers; 1 means no zoom.
  return std::isfinite(z) && z > 0 ? z : 1.0f;
}

// Applies the factor to the view and returns the same value, so that the caller can hand it to
// motion_step as zoom_factor without reading the wheel again.
float zoom_gesture(DocView& view, weft_ui::tk::Ui& ui, Rect area) {
  const float factor = frame_zoom(ui.ctx());
  zoom::zoom_gesture(view, factor, true, area, ui.clip_rect(), ui.ctx().input().pointer_pos);
  return factor;
}

void step_page(DocView& view, bool forward) { view.step_page(forward); }

bars::NoticeState notice_state(const DocView& view) {
  // The values go in by position, so their order has to match the fields of NoticeState.
  // write_back has to cover the same five, or a change made by the bars is lost.
  return {view.changed_on_disk, view.snapshot_of, view.close_requested, view.hide_notices, view.highlight_fields};
}

void write_back(const bars::NoticeState& state, DocView& to) {
  to.changed_on_disk = state.changed_on_disk;
  to.snapshot_of = state.snapshot_of;
  to.close_requested = state.close_requested;
  to.hide_notices = state.hide_notices;
  to.highlight_fields = state.highlight_fields;
}

NoticeBarsOut notice_bars(DocView& view, const quarn_engine::document::Document& document, weft_ui::tk::Ui& ui) {
  const auto* doc = &document;
  // The bars work on a copy of the view's notice flags; the dismissals
  // they made are the view's at once.
  bars::NoticeState state = notice_state(view);
  const float top = ui.cursor().y;
  std::optional<bars::BarAction> action = bars::notice_bars(ui, state, bars::notes_of(*doc));
  NoticeBarsOut out;
  out.height = std::max(0.0f, ui.cursor().y - top);
  write_back(state, view);
  out.action = action;
  return out;
}

FrameMotion motion_step(DocView& view, weft_ui::tk::Ui& ui, Rect area, const MotionInputs& in) {
  MotionFrame frame;
  frame.reduced_motion = in.reduced_motion;
  frame.rect = area;
  frame.input_gate = in.input_gate;
  frame.gesture_gate = in.gesture_gate;
  frame.invert_middle_drag = in.invert_middle_drag;
  frame.zoom_factor = in.zoom_factor;
  frame.scroll_correction = in.correction;
  // A comment being drawn point by point scrolls the view when the pointer
  // nears the area's edge.
  const auto& gesture = view.comments.gesture;
  frame.point_gesture =
      gesture && std::holds_alternative<tool_states::comments::state::gesture::Draw>(*gesture);
  frame.continuous = view.continuous;
  frame.page_request_pending = view.scroll_to.has_value() || view.dest_anchor.has_value();
  // The flags count only when they are known (not 2) and were measured on the page that is now
  // current. Otherwise the frame keeps its defaults, so that the edge of a page already left
  // cannot turn another one.
  if (view.scroll.at_top != 2 && view.scroll.edge_page == view.current_page) {
    frame.at_top = view.scroll.at_top == 1;
    frame.at_bottom = view.scroll.at_bottom == 1;
  }
  // A step that leaves current_page as it was reports false, so motion can tell that no page was
  // turned. The lambda holds `view` by reference and must not outlive it.
  frame.step_page = [&view](bool forward) {
    const std::size_t before = view.current_page;
    view.step_page(forward);
    return view.current_page != before;
  };
  const DragOutput drag = begin_motion(view.motion, ui, frame);
  const MotionOutput out = apply_motion(view.motion, ui, frame, drag);
  // Fraction 1 is the page's bottom; scroll_targets limits it to the largest offset.
  if (out.open_at_bottom) view.scroll_to = ScrollTo{view.current_page, 1.0f};
  // The stored flags belong to the page just left, so they are marked unknown until edge_flags
  // measures again.
  if (out.page_stepped) view.scroll.at_top = 2;
  if (out.find_reset && view.find) find::note_navigation(*view.find);
  return out;
}

bool auto_scroll_engaged(const DocView& view) { return view.motion.auto_scroll.engaged; }

void stop_glide(DocView& view) { view.motion.stop_glide(); }

// An entry without a texture counts as no raster. The key is returned unchecked: it need not equal
// view.scroll.render_key, so the caller has to compare them if the scale matters.
std::optional<PageTexture> page_raster(const DocView& view, std::size_t page) {
  auto it = view.cache.page_rasters.find(page);
  if (it == view.cache.page_rasters.end() || !it->second.texture) return std::nullopt;
  return PageTexture{it->second.texture, it->second.key, it->second.width, it->second.height};
}

std::optional<std::string> page_error(const DocView& view, std::size_t page) {
  auto it = view.cache.render_errors.find(page);
  if (it == view.cache.render_errors.end()) return std::nullopt;
  return it->second;
}

// try_emplace keeps a time already stored: asked at 5.0 and again at 5.4, it answers 5.0 both
// times. A new wait is timed afresh only once the page's entry has been erased.
double render_wait_since(DocView& view, std::size_t page, double now) {
  return view.cache.render_wait_since.try_emplace(page, now).first->second;
}

void plan_renders(DocView& view, std::span<const quarn_render::inspect::model::PageInfo> pages,
                  std::vector<RenderWish> wishes, std::vector<std::size_t> on_screen, std::vector<std::size_t> row,
                  float scale, std::uint64_t key, std::uint32_t max_side) {
  cache::PlanFrame frame;
  frame.wishes = std::move(wishes);
  frame.on_screen = std::move(on_screen);
  frame.shown_row = std::move(row);
  frame.scale = scale;
  frame.key = key;
  frame.max_side = max_side;
  cache::plan_renders(view, pages, std::move(frame));
}

RenderWish whole_page_wish(const DocView& view, std::size_t page, float w, float h, float scale,
                           std::uint64_t key, std::uint32_t max_side) {
  return cache::page_wish(view.cache, page, w, h, scale, key, max_side);
}

std::vector<RenderWish> tile_wishes(std::size_t page, float w, float h, float scale, std::uint64_t key,
                                    std::uint32_t max_side, Rect f) {
  std::vector<RenderWish> wishes;
  cache::tile_wishes(wishes, page, w, h, scale, key, max_side, cache::VisibleFraction{f.min.x, f.min.y, f.max.x, f.max.y});
  return wishes;
}

std::vector<TileTexture> page_tiles(const DocView& view, std::size_t page) {
  std::vector<TileTexture> out;
  for (const auto& [k, t] : view.cache.tiles) {
    if (k.page != page || !t.texture) continue;
    // Undoes render_key_of: a scale of 1.5 has the key 98304, and 98304 / 65536 is 1.5 again.
    out.push_back({t.texture, k.key, static_cast<float>(k.key) / 65536.0f, k.x, k.y, t.width, t.height});
  }
  // Older scales first, so the current grid paints over them.
  std::sort(out.begin(), out.end(), [&](const TileTexture& a, const TileTexture& b) {
    // With render_key 131072, tiles with the keys 196608, 131072 and 65536 come out as 65536,
    // 196608, 131072: the current key is last even when a larger one exists. Within a key, tiles
    // go by row, then by column.
    const bool a_now = a.key == view.scroll.render_key, b_now = b.key == view.scroll.render_key;
    if (a_now != b_now) return !a_now;
    return std::tie(a.key, a.y, a.x) < std::tie(b.key, b.y, b.x);
  });
  return out;
}

void reset_auto_scroll(DocView& view) { view.motion.auto_scroll = {}; }

void auto_scroll_paint(DocView& view, weft_ui::tk::Ui& ui, Rect area) {
  MotionFrame frame;
  frame.rect = area;
  paint_motion(view.motion, ui, frame);
}

void release_print_previews(DocView& view) {
  // The textures go before the map is cleared, since the map holds the ids needed to release them.
  for (auto& [page, tex] : view.cache.print_previews) view.cache.release(tex.texture);
  view.cache.print_previews.clear();
}

// Offers the click to one owner after another and stops at the first that takes it: the crop, the
// form field menu, the link menu, the tool's own menu, and last the page menu. Moving a step
// changes which menu wins where they overlap. Without a host nothing is drawn.
void page_context_menu(weft_ui::tk::Ui& menu, DocView& view, const PageFrame& frame, PageOut& out) {
  const FrameInputs& in = *frame.inputs;
  if (!in.host) return;
  page_menu::MenuInputs inputs;
  // The last entry is the innermost open popup; a default Id stands for none.
  inputs.popup = menu.ctx().open_popups().empty() ? weft_ui::tk::Id{} : menu.ctx().open_popups().back();
  inputs.document = in.document;
  inputs.host = in.host;
  inputs.current_page = view.current_page;
  if (in.document) {
    inputs.flags.readable = in.document->has_object_layer();
    inputs.flags.editable = inputs.flags.readable && !in.document->read_only_reason();
  }
  inputs.flags.has_selected_text = !view.selection.text_selection.is_none() || view.selection.all_pages_selected;
  inputs.flags.comments_allowed = inputs.flags.editable;
  inputs.flags.comments_copied = in.host->has_copied_comments();
  inputs.flags.paste_available = in.paste_available;
  inputs.flags.has_annotations = in.document && !in.document->info().annotations.empty();
  // A right click on the picture being cropped (or its crop frame) belongs
  // to the crop: no menu stays open over it.
  if (in.document && std::holds_alternative<state::tool::EditText>(in.tool) && frame.pointer_present) {
    const auto& picked = view.requests.image_selection;
    // The end iterator stands both for no crop under way and for a page that is not on screen.
    // Getting past the check below therefore also means that `picked` is set.
    const auto shown = picked && picked->editing
                           ? std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                                          [&](const PageOnScreen& p) { return p.page == picked->page; })
                           : view.pages_on_screen.end();
    // The selection's page and image numbers are each checked against the present document and
    // listing before they index anything.
    if (shown != view.pages_on_screen.end() && picked->page < in.document->info().pages.size()) {
      const auto& listing = cached_edit_images(view.edit_images, *in.document, picked->page);
      const auto xf = xform::PageXform::of(shown->rect, in.document->info().pages[picked->page], shown->rotation);
      if (listing && picked->image < listing->size() &&
          crop_contains_point((*listing)[picked->image], view.image_tool.crop, xf, in.document->info(), picked->page,
                              frame.pointer_pos)) {
        menu.ctx().memory().insert(weft_ui::tk::Id::from("image-menu"), false);
        menu.ctx().close_all_popups();
        return;
      }
    }
  }
  // The Prepare Form selection replaces the page menu with its own, ahead
  // of a selected link, and so does a selected link.
  if (in.preparing && in.document && in.document->fields() &&
      field_link_menus::field_menu(menu, view.requests, view.prepare, *in.document->fields(), inputs.flags.editable,
                                   // the page menu itself, not a submenu opened under it
                                   menu.ctx().open_popups().empty() ? weft_ui::tk::Id{} : menu.ctx().open_popups().front()))
    return;
  if (field_link_menus::link_menu(menu, view.requests, in.document, inputs.flags.editable, inputs.popup)) return;
  // A tool's own menu (the comment menu, the picked image's) takes the
  // place of the page menu.
  const std::optional<weft_ui::tk::Vec2> pointer =
      frame.pointer_present ? std::optional<weft_ui::tk::Vec2>(frame.pointer_pos) : std::nullopt;
  if (in.tool_layer && in.tool_layer->context_menu(menu, view, in, inputs.flags, inputs.popup, pointer, out)) return;
  page_menu::MenuOutput chosen;
  page_menu::page_context_menu(menu, view.requests, inputs, chosen);
  // Copied only when set, so a request already in `out` is not wiped by an empty choice.
  if (chosen.page_menu) out.page_menu = chosen.page_menu;
  if (chosen.canvas_action) out.canvas_action = chosen.canvas_action;
}

}  // namespace quarn_desktop::canvas

namespace quarn_desktop::canvas {

// Answers nothing without a response or a pointer, as both are read below.
std::optional<Vec2> PageFrame::right_click_on(Rect page_rect) {
  if (!response || !pointer_present) return std::nullopt;
  return page_menu::right_click_on(pointer_pos, response->secondary_clicked, context_claimed, page_rect);
}

}  // namespace quarn_desktop::canvas
