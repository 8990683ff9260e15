// The organise frame of a document view: the toolbar, the grid's keys, the
// tiles in a vertical scroll area with their buttons and context menu, page
// dragging with its gap line, the insert gaps, files hovering from outside,
// the tile scale and the grid thumbnails.

#include <algorithm>
#include <bit>
#include <cmath>

#include "../area/joins.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "widgets/tooltip.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::canvas::organize {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using Kind = PageCommand::Kind;

namespace {

tk::FontId medium(float size) { return tk::FontId{size, tk::FontFamily::named("medium")}; }

// The "+" badge: an accent disc with a white cross.
void badge(const tk::Painter& painter, Vec2 c, const theme::Tokens& tokens) {
  painter.circle_filled(c, 9.0f, tokens.accent);
  painter.line_segment({c.x - 4.0f, c.y}, {c.x + 4.0f, c.y}, {1.5f, tk::Color32::white()});
  painter.line_segment({c.x, c.y - 4.0f}, {c.x, c.y + 4.0f}, {1.5f, tk::Color32::white()});
}

// The line that marks gap g among the slots drawn.
void gap_line(const tk::Painter& painter, std::span<const TileSlot> slots, std::size_t g,
              const theme::Tokens& tokens) {
  if (slots.empty()) return;
  const TileSlot* at = nullptr;
  for (const auto& s : slots)
    if (s.page == g) at = &s;
  const Rect cell = at ? at->rect : slots.back().rect;
  const float x = at ? cell.min.x + 3.0f : cell.max.x - 3.0f;
  painter.line_segment({x, cell.min.y + 10.0f}, {x, cell.max.y - 10.0f}, {3.0f, tokens.accent});
}

// The frame values of one tile.
struct TileIn {
  std::size_t page = 0;
  Rect cell;
  const PageInfo* info = nullptr;
  bool editable = false;
  bool inert = false;  // autoscroll: the tile ignores the pointer
  bool shadows = false;
  std::optional<tk::TextureId> image;
  tk::Id id;
};

struct GridFrame {
  std::vector<TileSlot> slots;
  std::optional<std::size_t> open_page;
  bool released = false;
  std::optional<std::size_t> menu_page;
};

// An inert tile (autoscroll, a modal question) takes no input but keeps its
// full look: its widgets are switched off without being greyed.
void hold_off(tk::Ui& ui) {
  ui.style_mut().disabled_alpha = 1.0f;
  ui.set_enabled(false);
}

// The label fitted into the band under the image.
void paint_label(tk::Ui& ui, Rect cell, std::string_view label, const theme::Tokens& tokens) {
  const float band = std::max(cell.width() - 12.0f, 0.0f);
  if (band == 0.0f || !std::isfinite(band)) return;
  const tk::FontId font = medium(12.0f);
  const std::string shown = widgets::fit_left(ui.ctx(), label, font, band);
  if (shown.empty()) return;
  const float w = widgets::text_width(ui.ctx(), shown, font);
  const Rect clip = Rect::from_min_max({cell.center().x - band / 2.0f, cell.max.y - 57.0f},
                                       {cell.center().x + band / 2.0f, cell.max.y - 39.0f});
  tk::Ui band_ui = ui.child(clip);
  band_ui.set_clip_rect(clip.intersect(ui.clip_rect()));
  widgets::paint_left(band_ui, {cell.center().x - std::min(w, band) / 2.0f, cell.max.y - 48.0f}, shown, font,
                      tokens.text_muted, band);
}

void tile(tk::Ui& ui, DocView& view, const TileIn& in, const theme::Tokens& tokens, GridFrame& out) {
  tk::Context& ctx = ui.ctx();
  const auto& input = ctx.input();
  const std::size_t p = in.page;
  const Rect cell = in.cell;
  const bool in_selection = view.selected_pages.contains(p);
  const bool highlighted = in_selection || (view.selected_pages.empty() && p == view.current_page);
  const bool over = !in.inert && ui.rect_contains_pointer(cell);
  const std::string label = in.info ? in.info->label : std::to_string(p + 1);
  const tk::Painter painter = ui.painter();

  // Background, page image and label.
  const Rect back = cell.shrink(6.0f);
  if (highlighted)
    painter.rect_filled(back, 8.0f, tokens.selection);
  else if (over)
    painter.rect_filled(back, 8.0f, tokens.hover);
  if (in_selection) painter.rect_stroke(back, 8.0f, {1.5f, tokens.accent});
  const float w = in.info ? in.info->size[0] : 1.0f;
  const float h = in.info ? in.info->size[1] : 1.0f;
  const Rect img = image_rect(cell, w, h);
  if (in.shadows) painter.rect_filled(img.translate({0.0f, 1.5f}), 1.0f, tokens.shadow);
  painter.rect_filled(img, 0.0f, tk::Color32::white());
  if (in.image) painter.image(*in.image, img, tk::Color32::white());
  painter.rect_stroke(img, 0.0f, {1.0f, tokens.border});
  paint_label(ui, cell, label, tokens);

  // The tile itself; the check box and the buttons come after it, so a
  // press on them is theirs (the newest widget under a press takes it).
  tk::Sense sense = tk::Sense::clicks();
  sense.drag = in.editable && !in.inert;
  const tk::Response r = ui.interact(cell, in.id, sense);
  {
    tk::AccessNode& node = ctx.access().node(in.id);
    node.role = tk::Role::ListBoxOption;
    node.label = i18n::fmt(i18n::t("Page {label}"), {{"label", label}});
    node.selected = in_selection;
  }

  {
    tk::Ui box = ui.child_with_id(check_rect(cell), in.id.with("org-check").with(p));
    if (in.inert) hold_off(box);
    const tk::Response r = widgets::toggle(box, widgets::Toggle{widgets::ToggleKind::Check, in_selection, {}});
    widgets::hover_text(box, r, i18n::fmt(i18n::t("Select page {label}"), {{"label", label}}));
    if (r.clicked && !in.inert) {
      if (!view.selected_pages.erase(p)) view.selected_pages.insert(p);
      view.selection_anchor = p;
      view.go_to_page(p);
    }
  }
  const bool focused = ctx.has_focus(in.id);
  if (highlighted || over || focused) {
    const Vec2 c = cell.center();
    tk::Ui row = ui.child_with_id(Rect::from_min_max({c.x - 42.0f, cell.max.y - 37.0f}, {c.x + 42.0f, cell.max.y - 11.0f}),
                                  in.id.with("buttons"));
    if (!in.editable)
      row.set_enabled(false);
    else if (in.inert)
      hold_off(row);
    row.horizontal([&](tk::Ui& line) {
      line.style_mut().spacing.item_spacing.x = 3.0f;
      const std::string ccw = i18n::fmt(i18n::t("Rotate page {label} counterclockwise"), {{"label", label}});
      const std::string cw = i18n::fmt(i18n::t("Rotate page {label} clockwise"), {{"label", label}});
      const std::string del = i18n::fmt(i18n::t("Delete page {label}"), {{"label", label}});
      if (widgets::icons::button(line, "rotate-ccw", 26.0f, false, ccw).clicked)
        view.requests.queue_edit(edit::RotatePages{{p}, -90});
      if (widgets::icons::button(line, "rotate-cw", 26.0f, false, cw).clicked)
        view.requests.queue_edit(edit::RotatePages{{p}, 90});
      tk::Ui bin = line.child(line.available_rect());
      bin.set_enabled(view.page_count > 1);
      const tk::Response d = widgets::icons::button(bin, "trash-2", 26.0f, false, del);
      line.advance_past(d.rect);
      if (d.clicked) view.requests.queue_edit(edit::DeletePages{{p}});
    });
  }

  if (in.inert) return;

  if (r.clicked) {
    view.click_page(p, input.modifiers, false);
    view.go_to_page(p);
    // Each click of a pair also acts as a click; the second one opens the
    // page. A click from the keyboard or the accessibility tree counts none.
    if (input.released_clicks(tk::PointerButton::Primary) == 2) out.open_page = p;
  }
  if (r.secondary_clicked) out.menu_page = p;
  if (r.drag_started) {
    if (!in_selection) {
      view.selected_pages = {p};
      view.selection_anchor = p;
    }
    view.dragged_pages = std::vector<std::size_t>(view.selected_pages.begin(), view.selected_pages.end());
  }
  if (r.drag_stopped && view.dragged_pages) out.released = true;
}

// The entries of the page context menu; each stores its command and closes
// the menu.
void page_menu(tk::Ui& ui, DocView& view, std::size_t p, bool editable, tk::Id popup) {
  if (!view.selected_pages.contains(p)) {
    view.selected_pages = {p};
    view.go_to_page(p);
  }
  struct Entry {
    std::string_view text;
    bool enabled;
    std::optional<PageCommand> command;  // none: a separator
  };
  const Entry entries[] = {
      {"Extract pages", true, PageCommand::of(Kind::ExtractPages)},
      {"Split document…", true, PageCommand::of(Kind::SplitDocument)},
      {"Replace pages…", editable, PageCommand::of(Kind::ReplacePages)},
      {{}, true, std::nullopt},
      {"Cut", editable, PageCommand::copy_pages(true)},
      {"Copy", true, PageCommand::copy_pages(false)},
      {"Paste after", editable, PageCommand::of(Kind::PastePages)},
  };
  for (const Entry& e : entries) {
    if (!e.command) {
      ui.separator();
      continue;
    }
    const tk::Response r = widgets::menu_entry(ui, i18n::t(e.text), e.enabled);
    if (e.enabled && r.clicked) {
      view.page_command = *e.command;
      ui.ctx().close_popup(popup);
    }
  }
}

// The standard thumbnail's width in pixels: the texture held, else the size
// the thumbnail cache makes for the page.
float standard_width(const DocView& view, std::size_t page, const PageInfo& info, float ppp) {
  if (auto it = view.cache.thumbnails.find(page); it != view.cache.thumbnails.end() && it->second.texture)
    return static_cast<float>(it->second.width);
  const float w = std::max(info.size[0], 1.0f);
  const float h = std::max(info.size[1], 1.0f);
  return w * std::min(240.0f / w, 320.0f / h) * std::clamp(ppp, 0.25f, 4.0f);
}

// The grid render of a page handed to the pool whose result has not come
// back: the sent queue keeps what was asked for after it was answered, and
// an answer becomes the page's grid texture under the request's key.
const cache::RenderRequest* grid_render_pending(const DocView& view, std::size_t page) {
  const auto tex = view.cache.grid_thumbnails.find(page);
  for (const cache::RenderRequest& r : view.cache.sent_queue) {
    const cache::ScaleKey key = cache::key_of(r);
    if (r.page != page || r.tile || !(key & cache::kGridBit) || (key & cache::kThumbnailBit)) continue;
    if (tex != view.cache.grid_thumbnails.end() && tex->second.key == key) continue;
    return &r;
  }
  return nullptr;
}

}  // namespace

bool gap_button(tk::Ui& ui, std::size_t gap, Vec2 centre, float height, std::string_view hover,
                const theme::Tokens& tokens) {
  const tk::Id id = ui.id().with("org-gap").with(gap);
  const Rect hit = Rect::from_min_size({centre.x - 11.0f, centre.y - 11.0f}, {22.0f, 22.0f});
  const tk::Response r = ui.interact(hit.intersect(ui.clip_rect()), id, tk::Sense::clicks());
  tk::AccessNode& node = ui.ctx().access().node(id);
  node.role = tk::Role::Button;
  node.label = std::string(hover);
  const tk::Painter painter = ui.painter();
  // While hovered: the line where the insertion would go and an accent
  // disc; otherwise a plain disc in the surface colour.
  if (r.hovered)
    painter.line_segment({centre.x, centre.y - height / 2.0f}, {centre.x, centre.y + height / 2.0f},
                         {3.0f, tokens.accent});
  painter.circle_filled(centre, 9.0f, r.hovered ? tokens.accent : tokens.surface);
  tk::shapes::circle_stroke(painter, centre, 9.0f, {1.0f, r.hovered ? tokens.accent : tokens.border});
  const tk::Color32 cross = r.hovered ? tk::Color32::white() : tokens.text_muted;
  painter.line_segment({centre.x - 4.0f, centre.y}, {centre.x + 4.0f, centre.y}, {1.5f, cross});
  painter.line_segment({centre.x, centre.y - 4.0f}, {centre.x, centre.y + 4.0f}, {1.5f, cross});
  widgets::hover_text(ui, r, hover);
  return r.clicked;
}

float organize_toolbar(tk::Ui& ui, DocView& view, const ToolbarFacts& facts) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  constexpr float kRow = 30.0f;
  const Rect whole = ui.max_rect();
  const Rect bar = Rect::from_min_size(whole.min, {whole.width(), kRow + 16.0f});
  ui.painter().rect_filled(bar, 0.0f, tokens.surface);
  const Rect inner = Rect::from_min_max({bar.min.x + 16.0f, bar.min.y + 8.0f}, {bar.max.x - 16.0f, bar.max.y - 8.0f});
  const std::vector<std::size_t> targets = view.target_pages();

  tk::Ui left = ui.child_with_id(inner, ui.id().with("org-toolbar-left"));
  left.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 4.0f;
    const Rect status = row.allocate_space({150.0f, kRow});
    widgets::paint_left(row, {status.min.x, status.center().y}, status_text(view), medium(13.0f), tokens.text_muted,
                        150.0f);
    row.add_space(8.0f);
    tk::Ui group = row.child(row.available_rect());
    group.set_enabled(facts.editable);
    group.horizontal([&](tk::Ui& g) {
      g.style_mut().spacing.item_spacing.x = 4.0f;
      auto earlier = move_block(targets, facts.page_count, false);
      tk::Ui a = g.child(g.available_rect());
      a.set_enabled(earlier.has_value());
      const tk::Response ra = widgets::icons::button(a, "chevron-left", kRow, false, i18n::t("Move earlier"));
      g.advance_past(ra.rect);
      if (ra.clicked && earlier) view.requests.queue_edit(std::move(*earlier));
      auto later = move_block(targets, facts.page_count, true);
      tk::Ui b = g.child(g.available_rect());
      b.set_enabled(later.has_value());
      const tk::Response rb = widgets::icons::button(b, "chevron-right", kRow, false, i18n::t("Move later"));
      g.advance_past(rb.rect);
      if (rb.clicked && later) view.requests.queue_edit(std::move(*later));
    });
  });

  // The right-hand group ends at the right edge; its width is the one it
  // took in the last frame.
  const tk::Id width_key = ui.id().with("org-toolbar-right-width");
  const float right_width = ui.ctx().memory().read<float>(width_key).value_or(330.0f);
  tk::Ui right = ui.child_with_id(
      Rect::from_min_max({std::max(inner.min.x, inner.max.x - right_width), inner.min.y}, inner.max),
      ui.id().with("org-toolbar-right"));
  right.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 4.0f;
    tk::Ui smaller = row.child(row.available_rect());
    smaller.set_enabled(view.grid_zoom > kMinGridZoom);
    const tk::Response out = widgets::icons::button(smaller, "zoom-out", kRow, false, i18n::t("Smaller pages"));
    row.advance_past(out.rect);
    if (out.clicked) view.grid_zoom_request = view.grid_zoom / 1.25f;

    const tk::Response pct = row.allocate_exact({44.0f, kRow}, tk::Sense::clicks());
    const std::string percent = percent_text(view.grid_zoom);
    const float pw = widgets::text_width(row.ctx(), percent, medium(12.0f));
    widgets::paint_left(row, {pct.rect.center().x - pw / 2.0f, pct.rect.center().y}, percent, medium(12.0f),
                        tokens.text_muted, 44.0f);
    tk::AccessNode& pnode = row.ctx().access().node(pct.id);
    pnode.role = tk::Role::Button;
    pnode.label = i18n::t("Reset page size");
    widgets::hover_text(row, pct, i18n::t("Reset page size"));
    if (pct.clicked) view.grid_zoom_request = 1.0f;

    tk::Ui larger = row.child(row.available_rect());
    larger.set_enabled(view.grid_zoom < kMaxGridZoom);
    const tk::Response in = widgets::icons::button(larger, "zoom-in", kRow, false, i18n::t("Larger pages"));
    row.advance_past(in.rect);
    if (in.clicked) view.grid_zoom_request = view.grid_zoom * 1.25f;
    row.add_space(8.0f);

    tk::Ui save = row.child(row.available_rect());
    save.set_enabled(facts.modified);
    const tk::Response s = widgets::pill_button_marked(save, i18n::t("Save pages"), true, false);
    row.advance_past(s.rect);
    // A disabled button is never hovered; its reason shows while the pointer is on it.
    widgets::hover_text_always(save, s,
                               facts.modified ? i18n::t("Save these pages as one PDF") : i18n::t("No changes to save"));
    if (s.clicked && facts.modified) view.page_command = PageCommand::of(Kind::SavePages);

    const tk::Response close = widgets::ghost_button_sized(row, "x", i18n::t("Close"), kRow);
    widgets::hover_text(row, close, i18n::t("Back to the document"));
    if (close.clicked) view.organize = false;
    ui.ctx().memory().insert(width_key, row.min_rect().width());
  });
  return bar.height();
}

void organize_frame(DocView& view, const quarn_engine::document::Document& document, GridShared shared,
                    tk::Ui& ui, Rect area) {
  const auto* doc = &document;
  tk::Context& ctx = ui.ctx();
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const auto& pages = doc->info().pages;
  const bool editable = doc->has_object_layer();
  view.page_count = pages.size();
  if (view.page_count > 0 && view.current_page >= view.page_count) view.current_page = view.page_count - 1;
  const tk::Id grid_id = tk::Id::from("org-grid").with(view.doc.value);

  // 1–3: the tile scale shared by every tab, the cell, the one-shots.
  if (std::isfinite(shared.zoom))
    view.grid_zoom = std::clamp(shared.zoom, kMinGridZoom, kMaxGridZoom);
  const auto zoom_anchor = std::exchange(view.grid_zoom_anchor, std::nullopt);
  auto scroll_to = std::exchange(view.grid_scroll_to, std::nullopt);

  // 4: the toolbar.
  tk::Ui bar_ui = ui.child_with_id(area, grid_id.with("toolbar"));
  const float bar = organize_toolbar(bar_ui, view, {pages.size(), editable, doc->is_modified()});
  const Rect grid_area = Rect::from_min_max({area.min.x, area.min.y + bar}, area.max);
  // The page area is what the toolbar leaves: zoom, the drop gap and the
  // control channel measure the grid, not the row of buttons above it.
  view.viewport = grid_area;

  // 5: keys, while nothing else has the keyboard.
  const bool modal = shared.modal;
  const bool input_gate = !modal && ui.enabled() && ctx.input().window_focused;
  if (input_gate && !ctx.wants_keyboard_input()) grid_keys(view, ctx.input(), editable);

  // 6: autoscroll with the middle button.
  tk::Ui grid_ui = ui.child_with_id(grid_area, grid_id);
  const Vec2 auto_delta = view.motion.auto_scroll.update(grid_ui, grid_area, false, input_gate);
  const bool engaged = view.motion.auto_scroll.engaged;

  // 7: the grid.
  const auto& input = ctx.input();
  const GridLayout g = grid_layout(pages.size(), grid_area.width(), view.grid_zoom);
  const float content_h = kGridTop + g.height();
  const float view_h = grid_area.height();
  auto clamp_offset = [&](float y) { return std::clamp(y, 0.0f, std::max(0.0f, content_h - view_h)); };
  const tk::Id scroll_id = grid_id.with("scroll");
  std::optional<float> offset;
  if (scroll_to && *scroll_to < pages.size())
    offset = clamp_offset(g.cell_of({0.0f, kGridTop}, *scroll_to).center().y - view_h / 2.0f);
  if (zoom_anchor && zoom_anchor->page < pages.size())
    offset = clamp_offset(g.cell_of({0.0f, kGridTop}, zoom_anchor->page).min.y - zoom_anchor->offset);
  if (engaged && (auto_delta.x != 0.0f || auto_delta.y != 0.0f)) {
    const float now = tk::scroll_area_offset(ctx, scroll_id).value_or(Vec2{}).y;
    offset = clamp_offset(now - auto_delta.y);
  }
  const float wheel_zoom = frame_zoom(ctx);
  const bool pointer_over = input.pointer_pos && grid_area.contains(*input.pointer_pos);

  GridFrame frame;
  frame.released = view.dragged_pages && input.released(tk::PointerButton::Primary);
  const float ppp = weft_ui::shell::pixels_per_point(ctx);
  std::vector<std::pair<std::size_t, float>> wishes;
  std::vector<cache::RenderRequest> grid_requests;

  tk::ScrollAreaOptions options;
  options.offset_y = offset;
  options.offset_x = 0.0f;
  options.content_size = {grid_area.width(), content_h};
  options.drag = engaged ? tk::ScrollDrag::None : tk::ScrollDrag::Standard;
  options.wheel = !(pointer_over && std::abs(wheel_zoom - 1.0f) > 0.001f);
  tk::scroll_area(grid_ui, scroll_id, grid_area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    const Vec2 origin = content.max_rect().min;
    const Vec2 grid_origin{origin.x, origin.y + kGridTop};
    const Rect visible = body.visible();
    const Rect on_screen = visible.translate(origin);
    const auto [first, end] = g.drawn_rows(visible.min.y, visible.max.y);
    for (std::size_t row = first; row < end; ++row) {
      for (std::size_t col = 0; col < g.columns; ++col) {
        const std::size_t p = row * g.columns + col;
        if (p >= pages.size()) break;
        const Rect cell = g.cell_of(grid_origin, p);
        frame.slots.push_back({p, cell});
        const bool shown = cell.intersects(on_screen);
        cache::need_thumbnail(view, p, shown);
        // The image: the standard thumbnail when sharp enough, else the
        // grid texture, else whatever there is.
        std::optional<tk::TextureId> image;
        const auto thumb = view.cache.thumbnails.find(p);
        const bool has_thumb = thumb != view.cache.thumbnails.end() && thumb->second.texture;
        const auto grid_tex = view.cache.grid_thumbnails.find(p);
        const bool has_grid = grid_tex != view.cache.grid_thumbnails.end() && grid_tex->second.texture;
        if (shown) {
          const float want = image_rect(cell, pages[p].size[0], pages[p].size[1]).width() * ppp;
          const bool sharp = has_thumb && static_cast<float>(thumb->second.width) >= 0.9f * want;
          if (!sharp) {
            wishes.emplace_back(p, want);
            const float ratio = has_grid ? static_cast<float>(grid_tex->second.width) / want : 0.0f;
            const bool fits = has_grid && want > 0.0f && ratio >= 0.9f && ratio <= 1.6f;
            if (!fits && !grid_render_pending(view, p)) {
              const float scale = want / std::max(pages[p].size[0], 1.0f);
              grid_requests.push_back(cache::make_request(
                  p, cache::kGridBit | std::bit_cast<std::uint32_t>(scale), std::nullopt, scale, false, false));
            }
          }
          if (sharp)
            image = thumb->second.texture;
          else if (has_grid)
            image = grid_tex->second.texture;
          else if (has_thumb)
            image = thumb->second.texture;
        }
        TileIn in;
        in.page = p;
        in.cell = cell;
        in.info = &pages[p];
        in.editable = editable;
        in.inert = engaged || !input_gate;
        in.shadows = shared.edge_shadows;
        in.image = image;
        in.id = grid_id.with("tile").with(p);
        tile(content, view, in, tokens, frame);
        if (zoom_anchor && zoom_anchor->page == p) {
          // Applied above through the offset; nothing more to do here.
        }
      }
    }

    // Insert gaps, while nothing is dragged; a modal question keeps them
    // on screen but takes their clicks.
    if (!engaged && editable && !view.dragged_pages) {
      for (const auto& [p, cell] : frame.slots) {
        const Vec2 c{cell.min.x, cell.min.y + 16.0f + (cell.height() - 88.0f) / 2.0f};
        const std::string hover =
            i18n::fmt(i18n::t("Insert a file before page {label}"), {{"label", pages[p].label}});
        if (gap_button(content, p, c, cell.height() - 88.0f, hover, tokens) && input_gate)
          view.page_command = PageCommand::insert_file_at(p);
      }
      if (!frame.slots.empty() && frame.slots.back().page + 1 == pages.size()) {
        const Rect cell = frame.slots.back().rect;
        const Vec2 c{cell.max.x, cell.min.y + 16.0f + (cell.height() - 88.0f) / 2.0f};
        if (gap_button(content, pages.size(), c, cell.height() - 88.0f, i18n::t("Insert a file at the end"), tokens) &&
            input_gate)
          view.page_command = PageCommand::insert_file_at(pages.size());
      }
    }
  });

  // Drag feedback and the drop.
  const tk::Painter painter = ui.painter().with_clip(grid_area);
  const bool copy_key = organize::copy_key(input.modifiers, organize::kMacOs);
  if (view.dragged_pages && input.pointer_pos) {
    const std::size_t n = view.dragged_pages->size();
    if (auto gap = drop_gap(frame.slots, *input.pointer_pos)) {
      gap_line(painter, frame.slots, *gap, tokens);
      const Vec2 at = *input.pointer_pos;
      if (copy_key) badge(painter, {at.x + 12.0f, at.y + 12.0f}, tokens);
      const std::string count =
          n == 1 ? i18n::t("1 page") : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
      // The count's top-left corner sits below and right of the pointer,
      // further right when the badge is there.
      auto galley = ctx.fonts().layout(
          tk::LayoutJob::single_row(count, tk::TextFormat{medium(12.0f), tokens.accent_text}, 400.0f));
      painter.galley({at.x + (copy_key ? 32.0f : 14.0f), at.y + 14.0f}, *galley);
    }
    ctx.request_repaint();
  }
  if (frame.released) {
    const auto dragged = std::exchange(view.dragged_pages, std::nullopt);
    if (dragged && input.pointer_pos)
      if (auto gap = drop_gap(frame.slots, *input.pointer_pos))
        if (auto drop = drop_pages(*dragged, *gap, copy_key)) {
          view.requests.queue_edit(std::move(drop->edit));
          view.selected_pages = std::set<std::size_t>(drop->selection.begin(), drop->selection.end());
        }
  }

  // The page context menu of the right-clicked tile.
  tk::Popup menu;
  menu.id = grid_id.with("page-menu");
  const tk::Id anchor_id = menu.id.with("anchor");
  const tk::Id page_id = menu.id.with("page");
  if (frame.menu_page && input.pointer_pos) {
    ctx.memory().insert(anchor_id, *input.pointer_pos);
    ctx.memory().insert(page_id, *frame.menu_page);
    ctx.open_popup(menu.id);
  }
  if (auto at = ctx.memory().read<Vec2>(anchor_id)) menu.anchor = Rect::from_min_size(*at, {0.0f, 0.0f});
  menu.close = tk::PopupClose::CloseOnClickOutside;
  if (auto p = ctx.memory().read<std::size_t>(page_id); p && *p < pages.size())
    menu.show(ctx, [&](tk::Ui& body) { page_menu(body, view, *p, editable, menu.id); });

  // 8: files from outside; the window reports no hovering files, so only
  // the gap they would go to is kept for the drop.
  if (pointer_over && editable && !view.dragged_pages && input.pointer_pos)
    view.file_drop_gap = drop_gap(frame.slots, *input.pointer_pos);
  else
    view.file_drop_gap.reset();
  if (engaged) auto_scroll_paint(view, ui, grid_area);

  // 9: the tile scale.
  const float before = view.grid_zoom;
  if (auto next = next_grid_zoom(view, wheel_zoom, pointer_over && !engaged)) view.grid_zoom = *next;
  if (view.grid_zoom != before) {
    std::optional<TileSlot> keep;
    if (pointer_over)
      for (const auto& s : frame.slots)
        if (s.rect.contains(*input.pointer_pos)) {
          keep = s;
          break;
        }
    if (!keep)
      for (const auto& s : frame.slots)
        if (s.rect.max.y > grid_area.min.y) {
          keep = s;
          break;
        }
    if (keep) view.grid_zoom_anchor = GridZoomAnchor{keep->page, keep->rect.min.y - grid_area.min.y};
    ctx.request_repaint();
  }

  // 10: thumbnails: the wishes the standard thumbnails cannot serve keep
  // their grid textures and renders; every other grid texture goes.
  std::set<std::size_t> wished;
  for (const auto& [p, want] : wishes)
    if (0.9f * want > standard_width(view, p, pages[p], ppp)) wished.insert(p);
  std::erase_if(grid_requests, [&](const cache::RenderRequest& r) { return !wished.contains(r.page); });
  for (auto it = view.cache.grid_thumbnails.begin(); it != view.cache.grid_thumbnails.end();) {
    if (wished.contains(it->first)) {
      ++it;
    } else {
      view.cache.release(it->second.texture);
      it = view.cache.grid_thumbnails.erase(it);
    }
  }
  // A grid render still wanted but already on its way stays in the queue.
  for (std::size_t p : wished)
    if (const cache::RenderRequest* r = grid_render_pending(view, p);
        r && std::none_of(grid_requests.begin(), grid_requests.end(),
                          [&](const cache::RenderRequest& q) { return q.page == p; }))
      grid_requests.push_back(*r);
  view.cache.planned = std::move(grid_requests);
  view.cache.on_screen_set.clear();

  // 11: a double-click opens its page in the normal view.
  if (frame.open_page) {
    view.organize = false;
    view.go_to_page(*frame.open_page);
  }

  // 12: the scale goes back to the shared preference.
  shared.zoom = view.grid_zoom;
}

}  // namespace quarn_desktop::canvas::organize
