// The Pages view of the side pane: the thumbnail size control and the list
// of page thumbnails with its keys, clicks, page dragging, files dragged in
// from outside and the page context menu. The list draws only the cells
// near its visible part; their thumbnails come from the view's render cache.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "widgets/slider.hpp"
#include "menus.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/pages.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/keyboard_target.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::panels::pages {

namespace {

// Each frame, pages handles keys first, then lays out and scrolls the list, draws the cells, and
// last settles drags, file drops and the context menu. The order matters, because a deletion can
// change the current page that the scroll follows. A cell writes selection changes and jumps
// straight to the view and ctx.out, but reports a finished drag or a right click through
// ListFrame, for pages to act on after the list is drawn. size_row changes the stored zoom and
// clears thumbs_seen_page, which makes pages scroll the current page back into view.
tk::FontId medium(float size) { return tk::FontId{size, tk::FontFamily::named("medium")}; }

// The scale the list draws with: a stored value out of range or not a
// number never reaches the geometry.
float list_scale(float stored) { return std::isfinite(stored) ? std::clamp(stored, kMinScale, kMaxScale) : 1.0f; }

// The horizontal insertion line of gap `gap` among `n` cells; after the
// last cell it lies `after_last` below it.
void insertion_line(const tk::Painter& painter, const ListLayout& layout, Vec2 origin, std::size_t gap,
                    float after_last, tk::Color32 colour) {
  // An empty list has no cell to take the line's width from, and n - 1 would wrap around.
  const std::size_t n = layout.size();
  if (n == 0) return;
  const Rect first = layout.cell(0).translate(origin);
  // Gap g lies before cell g. With 3 cells, gap 1 draws 3 points above the top of cell 1, and gap
  // 3 draws `after_last` below the bottom of cell 2.
  const float y = gap < n ? layout.tops[gap] + origin.y - 3.0f : layout.cell(n - 1).max.y + origin.y + after_last;
  painter.line_segment({first.min.x, y}, {first.max.x, y}, {3.0f, colour});
}

// What the cells report back to pages within one frame; it starts empty each time.
struct ListFrame {
  bool dropped = false;
  std::optional<std::size_t> menu_page;
};

// `i` must be below the page count, as it indexes the page infos unchecked. `shown` is false for a
// cell drawn only because it lies near the visible part; such a cell gets no thumbnail image.
void cell(tk::Ui& ui, InspectorContext& ctx, std::size_t i, Rect rect, bool shown, ListFrame& frame) {
  canvas::DocView& view = ctx.view;
  tk::Context& tc = ui.ctx();
  const auto& input = tc.input();
  const theme::Tokens& tokens = ctx.tokens;
  const auto& info = ctx.info.pages[i];
  const std::size_t count = ctx.info.pages.size();
  const tk::Id kid = keyboard_id(view.doc);
  const tk::Id id = kid.with("cell").with(i);

  // Dragging is sensed only while the document takes edits, so no page drag can start in a
  // read-only one.
  tk::Sense sense = tk::Sense::clicks();
  sense.drag = ctx.editable;
  const tk::Response r = ui.interact(rect, id, sense);
  const bool selected = view.selected_pages.contains(i);
  const bool current = i == view.current_page;
  const bool highlighted = current || selected;

  // A drag that starts on a target page takes all targets along; from any other page it takes that
  // page alone. With 1 and 4 as targets, dragging 4 moves both, dragging 6 moves only 6.
  if (r.drag_started && input.is_down(tk::PointerButton::Primary)) {
    std::vector<std::size_t> targets = view.target_pages();
    if (std::find(targets.begin(), targets.end(), i) == targets.end() && i < count) {
      view.selected_pages = {i};
      view.selection_anchor = i;
      targets = view.target_pages();
    }
    view.dragged_pages = std::move(targets);
  }
  // The drop is settled in pages, where the layout and the list's origin are at hand to find the
  // gap.
  if (r.drag_stopped) frame.dropped = true;

  {
    tk::AccessNode& node = tc.access().node(id);
    node.role = tk::Role::ListBoxOption;
    node.label = i18n::fmt(i18n::t("Page {label}"), {{"label", info.label}});
    node.selected = selected;
  }

  const tk::Painter painter = ui.painter();
  auto [hover, press] = theme::Press::track(ui, r);
  theme::Press::wash(hover, press, ui, rect, 8, highlighted);
  if (selected) painter.rect_stroke(rect, 8.0f, {1.5f, tokens.accent});
  // list_layout added kCellPad on each side of the page, and shrinking takes it off again. The
  // press offset moves the page but not the cell's own rectangle.
  const Rect page = rect.shrink(kCellPad).translate({0.0f, press});
  // White paper goes down first, so a page whose thumbnail is not ready shows as a blank sheet.
  painter.rect_filled(page, 0.0f, tk::Color32::white());
  if (shown)
    if (auto it = view.cache.thumbnails.find(i); it != view.cache.thumbnails.end() && it->second.texture)
      painter.image(it->second.texture, page, tk::Color32::white());
  if (current)
    painter.rect_stroke(page.expand(1.0f), 0.0f, {2.0f, tokens.accent});
  else
    painter.rect_stroke(page.expand(0.5f), 0.0f, {1.0f, tokens.border});

  // The label under the cell, centred and shortened to the cell's width.
  const tk::FontId font = medium(12.0f);
  const std::string shown_label = widgets::fit_left(tc, info.label, font, rect.width());
  const float lw = std::min(widgets::text_width(tc, shown_label, font), rect.width());
  widgets::paint_left(ui, {rect.center().x - lw / 2.0f, rect.max.y + kLabelHeight / 2.0f}, shown_label, font,
                      highlighted ? tokens.accent_text : tokens.text_muted, rect.width());

  if (r.hovered) tc.set_cursor(tk::CursorIcon::PointingHand);
  if (r.clicked) {
    // Focus goes to the list's shared keyboard id, not to the cell, because pages reads Escape,
    // Delete and Backspace under that id.
    tc.request_focus(kid);
    const tk::Modifiers mods = input.modifiers;
    if (mods.shift || mods.command || mods.ctrl) {
      tk::Modifiers held = mods;
      // Ctrl counts as the command modifier, so click_page has just one of the two to look at.
      held.command = held.command || held.ctrl;
      view.click_page(i, held, true);
    } else {
      view.selected_pages.clear();
      view.selection_anchor = i < count ? std::optional<std::size_t>(i) : std::nullopt;
      // pages has already stored this frame's current page here, so this value lasts until the
      // next frame. If the jump has made page `i` current by then, the two match and the list does
      // not scroll under the pointer.
      view.thumbs_seen_page = i;
      ctx.out.jump = jump::Page{i};
    }
  }
  if (r.secondary_clicked) frame.menu_page = i;
}

}  // namespace

// The buttons and the slider change only a local copy of the scale; settle_scale then decides
// whether anything is stored.
void size_row(tk::Ui& ui, InspectorContext& ctx) {
  canvas::DocView& view = ctx.view;
  const theme::Tokens& tokens = ctx.tokens;
  const bool enabled = !ctx.input_blocked && !view.dragged_pages;
  const tk::FontId font = medium(12.0f);
  const std::string title = i18n::t("Thumbnail size");
  const float stored = view.thumbnail_zoom;

  tk::Id title_id;
  ui.horizontal([&](tk::Ui& row) {
    const float h = 20.0f;
    const float tw = widgets::text_width(row.ctx(), title, font);
    const tk::Response t = row.allocate_exact({tw, h}, tk::Sense::hover(), row.id().with("title"));
    widgets::paint_left(row, {t.rect.min.x, t.rect.center().y}, title, font, tokens.text_muted, tw + 1.0f);
    title_id = t.id;
    tk::AccessNode& node = row.ctx().access().node(t.id);
    node.role = tk::Role::Label;
    node.label = title;
    // A scale of 1.25 reads "125%". One that is not finite gets a dash, since it has no whole
    // number to convert to.
    const std::string percent = std::isfinite(stored)
                                    ? std::to_string(static_cast<long long>(std::round(stored * 100.0f))) + "%"
                                    : std::string("–");
    const float pw = widgets::text_width(row.ctx(), percent, font);
    const Rect p = row.allocate_space({pw, h});
    widgets::paint_left(row, {p.min.x, p.center().y}, percent, font, tokens.text_muted, pw + 1.0f);
  });

  float s = stored;
  tk::Ui second = ui.child(ui.available_rect());
  second.set_enabled(enabled);
  second.horizontal([&](tk::Ui& row) {
    {
      tk::Ui b = row.child(row.available_rect());
      // A comparison with a value that is not a number is false, so such a scale disables both
      // buttons.
      b.set_enabled(s > kMinScale);
      const tk::Response out = widgets::icons::button(b, "zoom-out", 26.0f, false, i18n::t("Smaller thumbnails"));
      row.advance_past(out.rect);
      // A step may go past the end of the range, because settle_scale clamps the result.
      if (out.clicked && s > kMinScale) s -= 0.25f;
    }
    {
      // The slider gets what is left after the zoom-in button and the two gaps beside it, but
      // never less than 40 points.
      const float spare = row.available_size().x - 26.0f - 2.0f * row.spacing().item_spacing.x;
      const float width = std::max(40.0f, spare);
      tk::Ui track = row.child(row.available_rect());
      track.style_mut().visuals.widgets.inactive.bg_fill = tokens.border;
      const tk::Id slider_id = row.id().with("thumb-size-slider");
      // A stored value that is not a number stays as it is: the slider
      // would turn it into its low end.
      if (std::isfinite(s)) {
        float p = s * 100.0f;
        const widgets::SliderOut moved = widgets::slider(track, slider_id, p, 50.0f, 150.0f, width, title);
        // The slider works in percent and the result is rounded to a whole one: 112.4 becomes
        // 1.12.
        if (moved.changed) s = std::round(p) / 100.0f;
      } else {
        float p = 100.0f;
        widgets::slider(track, slider_id, p, 50.0f, 150.0f, width, title);
      }
      row.advance_past(track.min_rect());
      tk::AccessNode& node = row.ctx().access().node(slider_id);
      node.labelled_by = title_id;
    }
    {
      tk::Ui b = row.child(row.available_rect());
      b.set_enabled(s < kMaxScale);
      const tk::Response in = widgets::icons::button(b, "zoom-in", 26.0f, false, i18n::t("Larger thumbnails"));
      row.advance_past(in.rect);
      if (in.clicked && s < kMaxScale) s += 0.25f;
    }
  });
  ui.advance_past(second.min_rect());
  // An empty result means nothing changed, so the list is not scrolled back to the current page on
  // every frame.
  if (auto next = settle_scale(stored, s)) {
    view.thumbnail_zoom = *next;
    view.thumbs_seen_page.reset();  // the list brings the current page back into view
  }
  ui.add_space(6.0f);
}

// Gives the scale to store, or nothing when the stored one should stay. From 1.0, a proposal of
// 1.25 gives 1.25. At kMaxScale, a further step up is clamped back to the stored value and gives
// nothing. A stored value outside the range also stays until a control proposes another.
std::optional<float> settle_scale(float stored, float proposed) {
  if (!std::isfinite(proposed) || proposed == stored) return std::nullopt;
  const float clamped = std::clamp(proposed, kMinScale, kMaxScale);
  if (clamped == stored) return std::nullopt;
  return clamped;
}

void pages(tk::Ui& ui, InspectorContext& ctx) {
  canvas::DocView& view = ctx.view;
  tk::Context& tc = ui.ctx();
  auto& input = tc.input();
  const auto& infos = ctx.info.pages;
  const std::size_t count = infos.size();
  const theme::Tokens& tokens = ctx.tokens;
  const Rect area = ui.available_rect();
  const tk::Id kid = keyboard_id(view.doc);
  // Recorded afresh each frame, only while the list takes dropped files.
  view.file_drop_gap.reset();
  view.thumbs_rect.reset();

  // 1. Keys, before the list.
  const tk::KeyboardTarget keys = tk::keyboard_target(ui, kid, area, i18n::t("Page thumbnails"));
  if (!ctx.input_blocked && keys.has_keyboard) {
    const tk::Modifiers none{};
    // The selection is tested first, so with nothing selected Escape is not consumed and stays
    // available to others.
    if (!view.selected_pages.empty() && input.consume_key(none, tk::Key::Escape) > 0) {
      view.selected_pages.clear();
      // The anchor falls back to the current page, or to none when that index is past the last
      // page.
      view.selection_anchor =
          view.current_page < count ? std::optional<std::size_t>(view.current_page) : std::nullopt;
    }
    if (ctx.editable &&
        (input.consume_key(none, tk::Key::Delete) > 0 || input.consume_key(none, tk::Key::Backspace) > 0))
      delete_pages(view, count);
  }

  // 2–3. The layout and the scroll that follows the current page once.
  const ListLayout layout = list_layout(infos, area.width(), list_scale(view.thumbnail_zoom));
  // Following waits while pages are dragged, so that the list does not jump away from the drop
  // place.
  const bool follow = (!view.thumbs_seen_page || *view.thumbs_seen_page != view.current_page) && !view.dragged_pages;
  // Stored even when following was held back, so a change of page during a drag is not caught up
  // with afterwards.
  view.thumbs_seen_page = view.current_page;
  const tk::Id list_id = kid.with("list");
  const float now = tk::scroll_area_offset(tc, list_id).value_or(Vec2{}).y;
  std::optional<float> offset;
  if (follow && view.current_page < count) {
    // A cell already in full view leaves `offset` empty and the list where it is. In a list 400
    // high at offset 0, a cell from 500 to 700 scrolls to 300, which shows its bottom. One from
    // 450 to 950 is too tall to fit and scrolls to 450, which shows its top.
    const Rect want = layout.cell_with_label(view.current_page);
    if (want.min.y < now)
      offset = want.min.y;
    else if (want.max.y > now + area.height())
      offset = std::min(want.min.y, want.max.y - area.height());
  }
  if (view.dragged_pages && input.pointer_pos) {
    // Near an edge the list scrolls under the dragged pages.
    const float y = input.pointer_pos->y;
    // The step is 10 points a frame; the repaint requested while dragging keeps it going when the
    // pointer rests.
    if (y < area.min.y + 40.0f)
      offset = offset.value_or(now) - 10.0f;
    else if (y > area.max.y - 40.0f)
      offset = offset.value_or(now) + 10.0f;
  }

  // 4. The cells near the visible part.
  ListFrame frame;
  // Replaced inside the scroll area by the content's own corner, which moves with scrolling. The
  // gap lookups below need it to turn a pointer position into list coordinates.
  Vec2 origin = area.min;
  tk::ScrollAreaOptions options;
  options.offset_x = 0.0f;
  options.offset_y = offset;
  options.content_size = {area.width(), layout.height};
  tk::scroll_area(ui, list_id, area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    origin = content.max_rect().min;
    const Rect visible = body.visible();
    const Rect on_screen = visible.translate(origin);
    // The range is asked in list coordinates, while the cells and `on_screen` are in screen
    // coordinates. Cells within kPrefetch of the view are included, so their thumbnails are
    // requested before they scroll in.
    const auto [first, end] = layout.range(visible.min.y - kPrefetch, visible.max.y + kPrefetch);
    for (std::size_t i = first; i < end; ++i) {
      const Rect rect = layout.cell(i).translate(origin);
      const bool shown = rect.intersects(on_screen);
      canvas::cache::need_thumbnail(view, i, shown);
      cell(content, ctx, i, rect, shown, frame);
    }
  });

  // 5. Dragging pages: the gap line, the count badge and the drop.
  const tk::Painter painter = ui.painter().with_clip(area.intersect(ui.clip_rect()));
  if (view.dragged_pages) {
    // Two signs count as a release: the dragged cell's own report, and the button itself. The
    // second is needed because a cell that has scrolled out of the drawn range is not there to
    // report.
    const bool inside = input.pointer_pos && area.contains(*input.pointer_pos);
    // A release away from the list is no drop.
    const bool dropped = (frame.dropped || input.released(tk::PointerButton::Primary)) && inside;
    // The button is up and there was no drop, so the drag ends without an edit.
    if (!dropped && !input.is_down(tk::PointerButton::Primary)) {
      view.dragged_pages.reset();
    } else {
      std::optional<std::size_t> gap;
      if (input.pointer_pos) gap = layout.gap_at(input.pointer_pos->y - origin.y);
      if (!dropped && input.pointer_pos) {
        if (gap) insertion_line(painter, layout, origin, *gap, 20.0f, tokens.accent);
        const std::size_t n = view.dragged_pages->size();
        const std::string badge =
            n == 1 ? i18n::t("1 page") : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
        const Vec2 at = *input.pointer_pos;
        widgets::paint_left(ui, {at.x + 14.0f, at.y + 14.0f + 7.0f}, badge, medium(12.0f), tokens.accent_text, 400.0f);
        tc.request_repaint();
      }
      if (dropped) {
        // The drag is cleared before the drop is worked out, so it ends even when drop_pages
        // refuses the move.
        const auto dragged = std::exchange(view.dragged_pages, std::nullopt);
        if (gap && dragged)
          if (auto drop = drop_pages(*dragged, *gap, view.current_page)) {
            // The page view follows: left where it was, it would make the
            // page it shows current again.
            if (drop->current != view.current_page) view.scroll_to = canvas::ScrollTo{drop->current, 0.0f};
            // Set only after the comparison above, which needs the old page.
            view.current_page = drop->current;
            view.selected_pages = std::set<std::size_t>(drop->selection.begin(), drop->selection.end());
            view.requests.queue_edit(std::move(drop->edit));
          }
      }
    }
  }

  // 6. Files dragged in from outside: the place they would go. The window
  // system tells this shell of no files hovering, so no frame is drawn for
  // them; the drop itself reads the gap.
  if (ctx.editable && !ctx.input_blocked) {
    view.thumbs_rect = area;
    if (input.pointer_pos && area.contains(*input.pointer_pos) && !view.dragged_pages)
      view.file_drop_gap = layout.gap_at(input.pointer_pos->y - origin.y);
  }

  // The page context menu of the right-clicked cell.
  tk::Popup menu;
  menu.id = kid.with("page-menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  const tk::Id page_id = menu.id.with("page");
  // The right click is seen in one frame but the menu stays open over many, so its place and page
  // are kept in the context's memory.
  if (frame.menu_page && input.pointer_pos) {
    tc.memory().insert(anchor_id, *input.pointer_pos);
    tc.memory().insert(page_id, *frame.menu_page);
    tc.open_popup(menu.id);
  }
  if (auto at = tc.memory().read<Vec2>(anchor_id)) menu.anchor = Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  // The remembered page may be gone once pages have been deleted; an open menu for it is closed,
  // not drawn.
  if (auto p = tc.memory().read<std::size_t>(page_id); p && *p < count)
    menu.show(tc, [&](tk::Ui& body) { page_menu(body, view, *p, ctx.editable, count, menu.id); });
  else if (tc.is_popup_open(menu.id))
    tc.close_popup(menu.id);
}

}  // namespace quarn_desktop::panels::pages
