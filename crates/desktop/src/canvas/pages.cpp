#include "quarn_desktop/canvas/pages.hpp"

#include <algorithm>
#include <cmath>

#include "area/joins.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/comments/gesture.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::canvas {

using weft_ui::tk::CursorIcon;
using weft_ui::tk::PointerButton;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

namespace pages {

float edge_scroll_step(float t, float b, float y, float dt) {
  if (!std::isfinite(t) || !std::isfinite(b) || !std::isfinite(y) || !std::isfinite(dt)) return 0.0f;
  if (b - t < 120.0f) return 0.0f;
  float e = 0.0f;
  if (y > b - 30.0f)
    e = b - 30.0f;
  else if (y < t + 30.0f)
    e = t + 30.0f;
  else
    return 0.0f;
  float d = std::clamp(y - e, -1'000'000.0f, 1'000'000.0f);
  return -20.0f * d * std::min(std::max(dt, 0.0f), 0.05f);
}

std::size_t next_current_page(std::size_t current, std::optional<std::size_t> pressed, std::size_t best,
                              float best_visible, float current_visible, float current_height) {
  if (pressed) return *pressed;
  if (current_visible >= best_visible - 0.5f || current_visible >= current_height - 0.5f) return current;
  return best;
}

void pick_image(DocView& view, const FrameInputs& in, Vec2 origin, std::optional<Vec2> pointer) {
  auto& selection = view.requests.image_selection;
  if (!pointer || in.visible_pages.empty() || !in.document) {
    selection.reset();
    return;
  }
  const auto& info = in.document->info();
  for (std::size_t page : in.visible_pages) {
    if (page >= in.rects.size() || page >= in.pages.size() || page >= info.pages.size()) continue;
    const Rect R = page_draw::page_rect(origin, in.rects[page], in.pixels_per_point);
    if (!R.contains(*pointer)) continue;
    const auto& listing = cached_edit_images(view.edit_images, *in.document, page);
    if (!listing) continue;
    const std::vector<PageImage>& images = *listing;
    const xform::PageXform xf = xform::PageXform::of(R, in.pages[page], view.rotation);
    // A click on the frame of the image being cropped (or otherwise edited)
    // belongs to that edit.
    if (selection && selection->editing && selection->page == page && selection->image < images.size() &&
        crop_contains_point(images[selection->image], view.image_tool.crop, xf, info, page, *pointer))
      return;
    for (std::size_t i = images.size(); i-- > 0;) {
      const bool hit = image_screen_rect(images[i], xf, info, page).contains(*pointer) ||
                       quad_contains(ImageObb::from_image(images[i], xf, info, page).corners, *pointer);
      if (!hit) continue;
      if (!(selection && selection->page == page && selection->image == i)) {
        selection = ImageSelection{page, i, false};
        view.image_tool.cancel_drag();
      }
      return;
    }
  }
  selection.reset();
}


}  // namespace pages

namespace {

// The pages take clicks and drags; a drag with the secondary button pans
// them, and a secondary click without a drag opens their menu.
constexpr weft_ui::tk::Sense kPagesSense{.click = true, .drag = true, .focusable = true, .secondary_drag = true};

}  // namespace

PagesResult draw_pages(weft_ui::tk::ScrollBody& body, DocView& view, const FrameInputs& in, PageOut& out) {
  weft_ui::tk::Ui& ui = body.ui();
  weft_ui::tk::Context& ctx = ui.ctx();
  DocView& v = view;
  ScrollState& s = view.scroll;
  const auto& input = ctx.input();

  // Inert: no interaction, full opacity.
  if (in.inert) {
    float opacity = ui.opacity();
    ui.set_enabled(false);
    ui.multiply_opacity(opacity / std::max(ui.opacity(), 1e-6f));
  }

  // Immediate scroll; the correction arrives as (vertical, horizontal).
  const FrameMotion& m = in.motion;
  Vec2 sum = m.glide_step + m.drag_pan + m.edge_scroll - Vec2{in.correction.y, in.correction.x};
  if (!in.defer_wheel) sum = sum + m.wheel_scroll + m.precise_scroll;
  if ((sum.x != 0.0f || sum.y != 0.0f) && std::isfinite(sum.x) && std::isfinite(sum.y)) body.scroll_by(sum);

  // The content as one widget.
  weft_ui::tk::Response response =
      ui.allocate_exact(in.content_size, kPagesSense, ui.make_id("pages"));
  s.pages_id = response.id;
  const Vec2 origin = response.rect.min;
  const Rect visible = body.visible().translate(origin);

  // Drag latches and the hand cursor.
  const bool primary_down = input.is_down(PointerButton::Primary);
  if (!(response.dragged && primary_down)) s.drag_select_armed = false;
  if (response.drag_started && input.is_down(PointerButton::Secondary)) s.secondary_pan = true;
  if (response.drag_stopped) s.secondary_pan = false;
  using page_cursor::Layer;
  if (in.hand_tool) {
    if (response.dragged)
      view.hit_hints.claim(Layer::L8, {std::nullopt, CursorIcon::Grabbing});
    else if (response.hovered)
      view.hit_hints.claim(Layer::L0, {std::nullopt, CursorIcon::Grab});
  } else if (s.secondary_pan && response.dragged) {
    view.hit_hints.claim(Layer::L8, {std::nullopt, CursorIcon::Grabbing});
  }

  v.page_frames.clear();
  v.pages_on_screen.clear();

  // Escape during a press on the pages cancels the pointer gestures. The
  // latch ends with a frame whose last primary event is a press (a click
  // made and let go within one frame keeps the cancelled drag cancelled),
  // or once nothing is held and nothing happens.
  const bool any_event = std::any_of(input.events.begin(), input.events.end(), [](const auto& e) {
    return std::holds_alternative<weft_ui::tk::event::PointerButton>(e);
  });
  std::optional<bool> last_primary;
  int primary_seen = 0;
  for (const auto& e : input.events) {
    const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e);
    if (!b || b->button != PointerButton::Primary || !std::isfinite(b->pos.x) || !std::isfinite(b->pos.y)) continue;
    if (++primary_seen > 8) break;
    last_primary = b->pressed;
  }
  if (last_primary.value_or(false) || (!any_event && !input.any_down())) s.escape_latch = false;
  if (!s.escape_latch && primary_down && input.press_origin && response.is_pointer_down_on) {
    int taken = 0;
    ctx.input().remove_if([&taken](const weft_ui::tk::Event& e) {
      const auto* key = std::get_if<weft_ui::tk::event::Key>(&e);
      if (!key || key->key != weft_ui::tk::Key::Escape || !key->pressed || key->modifiers.ctrl) return false;
      ++taken;
      return true;
    });
    if (taken > 0) {
      s.drag_select_armed = false;
      s.escape_latch = true;
      v.cancel_pointer_gestures();
    }
  }

  // A new press is owned by whatever the first page holding it finds
  // under it; the owner lasts while a button is held. A press also takes
  // the keyboard from a focused form check box or radio button, so that
  // the keys reach the pages.
  {
    bool press = false, release = false;
    for (const auto& e : input.events)
      if (const auto* b = std::get_if<weft_ui::tk::event::PointerButton>(&e);
          b && b->button == PointerButton::Primary)
        (b->pressed ? press : release) = true;
    view.gesture_owner.frame_start(press, release, input.any_down());
    if (press && v.form_toggle_focus && ctx.has_focus(v.form_toggle_focus->widget))
      ctx.surrender_focus(v.form_toggle_focus->widget);
  }

  // A secondary click starts from nothing: the page that takes it says
  // again where it landed and which link it is on, so a click beside the
  // pages never brings up the menu of an earlier click. With the
  // text-and-image tool it picks the image it lands on before any page
  // is drawn.
  if (response.secondary_clicked) {
    v.requests.context_point.reset();
    v.requests.selected_link.reset();
    if (std::holds_alternative<state::tool::EditText>(in.tool)) pages::pick_image(v, in, origin, input.pointer_pos);
  }

  const bool pointer_over = in.pointer_tracking && input.pointer_pos && response.hovered;
  PageFrame frame;
  frame.inputs = &in;
  // A secondary drag pans and does nothing else: the page tools, which
  // act on the primary button, do not see it as a drag of theirs.
  weft_ui::tk::Response page_response = response;
  if (ctx.active_id() == response.id && ctx.press_button() == PointerButton::Secondary)
    page_response.drag_started = page_response.dragged = page_response.drag_stopped = false;
  frame.response = &page_response;
  frame.origin = origin;
  frame.visible = visible;
  frame.best_page = v.current_page;
  frame.pointer_present = pointer_over;
  frame.pointer_pos = input.pointer_pos.value_or(Vec2{});
  frame.press_this_frame = in.pointer_tracking && input.pressed(PointerButton::Primary);

  for (std::size_t page : in.visible_pages) draw_page(ui, view, frame, page);
  {
    // Only its own page ends a figure drawn by a drag, or a comment moved,
    // resized or reshaped by one, and a page scrolled well out of sight
    // takes no input, nor does a page whose release came with the pointer
    // outside the window: a drag that ends then ends the gesture here,
    // changing nothing, rather than leave it running with no button held
    // (and scrolling the view whenever the pointer nears an edge). A figure
    // drawn click by click goes on between presses.
    namespace cs = tool_states::comments::state;
    const auto& gesture = v.comments.gesture;
    const bool by_drag = gesture && (std::holds_alternative<cs::gesture::Draw>(*gesture)
                                         ? !cs::clicked_figure(gesture)
                                         : !std::holds_alternative<cs::gesture::Paste>(*gesture));
    if (page_response.drag_stopped && by_drag) v.comments.gesture.reset();
  }

  if (response.secondary_clicked && !frame.context_claimed) {
    // A secondary click that no page took lands between the pages: what
    // was selected there is let go.
    out.secondary_unclaimed = true;
    v.comments.selected.reset();
    v.comments.also_selected.clear();
  }
  if (in.calc_order) {
    // The field under the pointer on the pages is whose reads the line
    // explains (unless a row of the panel is pointed at).
    v.calc_order.pointed = std::move(frame.calc_order_target);
    if (in.tool_layer) in.tool_layer->above_pages(ui, v, in, visible);
  }

  // The frame's cursor and hover text.
  page_cursor::Resolved won = page_cursor::take_winner(view.hit_hints, std::holds_alternative<state::tool::Select>(in.tool), in.link_tool);
  if (won.claimed) ctx.set_cursor(won.cursor);
  if (pointer_over && won.text) out.hover_text = std::move(won.text);

  // Deferred wheel.
  if (in.defer_wheel) {
    Vec2 w = m.wheel_scroll + m.precise_scroll;
    if ((w.x != 0.0f || w.y != 0.0f) && std::isfinite(w.x) && std::isfinite(w.y)) body.scroll_by(w);
  }

  // Dragging a text selection into the top or bottom band scrolls on.
  if (in.edge_scroll_allowed && s.drag_select_armed && !m.paging_took_vertical && pointer_over) {
    float step =
        pages::edge_scroll_step(in.pages_area.min.y, in.pages_area.max.y, frame.pointer_pos.y, input.dt);
    if (step != 0.0f) {
      // Like any other movement of the view, the next find counts from
      // where the view is then.
      if (v.find) find::note_navigation(*v.find);
      body.scroll_by({0.0f, step});
      ctx.request_repaint();
    }
  }

  if (v.continuous && !in.rects.empty()) {
    v.current_page =
        std::min(pages::next_current_page(v.current_page, frame.pressed_page, frame.best_page,
                                          frame.best_visible, frame.current_visible, frame.current_height),
                 in.rects.size() - 1);
  }

  Rect row = Rect::nothing();
  bool any = false;
  for (std::size_t p :
       layout::shown_row(v.layout == PageLayout::TwoUp, v.cover, v.current_page, in.rects.size())) {
    if (p >= in.rects.size()) continue;
    Rect r = in.rects[p].translate(origin);
    row = any ? Rect::from_min_max({std::min(row.min.x, r.min.x), std::min(row.min.y, r.min.y)},
                                   {std::max(row.max.x, r.max.x), std::max(row.max.y, r.max.y)})
              : r;
    any = true;
  }
  if (any) out.row_rect = row;

  // The pages' context menu opens at the pointer on a secondary click.
  weft_ui::tk::Popup menu;
  menu.id = response.id.with("context-menu");
  const weft_ui::tk::Id anchor_id = menu.id.with("anchor");
  if (response.secondary_clicked && input.pointer_pos) {
    ctx.memory().insert(anchor_id, *input.pointer_pos);
    ctx.open_popup(menu.id);
  }
  if (auto at = ctx.memory().read<Vec2>(anchor_id)) menu.anchor = Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = weft_ui::tk::PopupClose::CloseOnClickOutside;
  menu.show(ctx, [&](weft_ui::tk::Ui& body) { page_context_menu(body, view, frame, out); });
  if (!menu.is_open(ctx)) ctx.memory().insert(weft_ui::tk::Id::from("image-menu"), false);
  out.pressed_page = frame.pressed_page;
  if (frame.follow_link) out.follow_link = std::move(frame.follow_link);
  return {std::move(frame.wishes), std::move(frame.on_screen)};
}

}  // namespace quarn_desktop::canvas
