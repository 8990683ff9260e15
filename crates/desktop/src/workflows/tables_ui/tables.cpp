// The scanned-table screen: the command that shows it, its place in the
// tools panel, ticking pages and dragging the table zone on the page view,
// and opening the written workbook.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::workflows::tables_ui {

namespace tk = weft_ui::tk;
namespace fs = std::filesystem;
namespace tu = tables_ui;

Tables::Tables(services::Services& services, Neighbours neighbours)
    : services_(services), neighbours_(std::move(neighbours)) {}

void Tables::show() {
  state::ToolState& tools = services_.tool_state();
  tools.active_tool = std::string("ocr_tables");
  tools.left_panel_open = true;
}

void Tables::draw(tk::Ui& ui, const theme::Tokens& tokens) {
  open::AppState& docs = services_.documents();
  state::ToolState& tools = services_.tool_state();
  std::optional<tu::Document> shown;
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  if (tab) {
    const quarn_engine::doc_state::DocId id = docs.tabs[*docs.active].doc;
    const auto* doc = docs.session.get(id);
    if (doc == nullptr) {
      // The tab's document is gone: the header alone.
      const tu::Clicks clicks = tu::header_only(ui, tokens);
      if (clicks.back) tools.active_tool = std::string("scan");
      if (clicks.close) tools.left_panel_open = false;
      return;
    }
    shown = tu::Document{id, doc->info().pages.size(), doc->display_name(), doc->path(), doc->current_bytes()};
  }
  if (!dictionary_dir) dictionary_dir = entry::default_dictionary_dir();
  // The workers wake an idle window through the context's thread-safe
  // signal, so an outcome (the opener's verdict too) shows when it comes.
  if (!draft.repaint)
    draft.repaint = [signal = ui.ctx().repaint_signal()] {
      if (signal) signal->request();
    };
  std::optional<fs::path> open;
  const tu::Clicks clicks = tu::panel(ui, draft, shown, tokens, dictionary_dir, open);
  if (open) draft.open_file(*open);
  if (clicks.back) tools.active_tool = std::string("scan");
  if (clicks.close) tools.left_panel_open = false;
}

void Tables::canvas_input(tk::Context& ctx) {
  const state::ToolState& tools = services_.tool_state();
  if (!tools.left_panel_open || !state::tool_is(tools, "ocr_tables")) return;
  if (neighbours_.dialog_shown()) return;
  canvas::DocView* shown = services_.front_view();
  if (shown == nullptr) return;
  canvas::DocView& view = *shown;
  const auto* doc = services_.documents().session.get(view.doc);
  if (doc == nullptr) return;
  const std::size_t count = doc->info().pages.size();
  tk::InputState& input = ctx.input();
  // A point under a window, menu or other area floating over the pages
  // belongs to that area, not to the page beneath it.
  auto page_at = [&](tk::Vec2 p) -> const canvas::PageOnScreen* {
    if (!view.viewport.contains(p)) return nullptr;
    if (const auto top = ctx.layer_at(p); top && !(*top == tk::LayerId::background())) return nullptr;
    for (auto it = view.pages_on_screen.rbegin(); it != view.pages_on_screen.rend(); ++it)
      if (it->rect.contains(p) && it->page < count) return &*it;
    return nullptr;
  };
  tu::Draft& d = draft;
  if (!d.marking) {
    if (count == 0 || ctx.wants_keyboard_input()) return;
    // A click: the press let go before it became a drag of the pages, and
    // within the toolkit's click distance of where it went down (press and
    // release may come in one frame, before the pages could see a drag).
    const bool dragged = (view.scroll.pages_id && ctx.is_being_dragged(*view.scroll.pages_id)) ||
                         (input.press_origin && input.pointer_pos &&
                          std::hypot(input.pointer_pos->x - input.press_origin->x,
                                     input.pointer_pos->y - input.press_origin->y) > input.multi_click_distance);
    // The press makes the pressed page current; a Shift-click's range runs
    // from the page that was current before it.
    const tk::Id press_id = tk::Id::from("tables-page-press");
    if (input.pressed(tk::PointerButton::Primary)) ctx.memory().insert(press_id, view.current_page);
    if (input.released(tk::PointerButton::Primary) && input.press_origin && !dragged) {
      const std::size_t current = ctx.memory().read<std::size_t>(press_id).value_or(view.current_page);
      if (const auto* hit = page_at(*input.press_origin)) {
        if (input.modifiers.shift && hit->page != current)
          d.add_range(view.doc, count, current, hit->page);
        else
          d.set_page(view.doc, count, hit->page, !d.pages.contains(hit->page));
      }
    }
    if (input.consume_key(tk::Modifiers{}, tk::Key::Space) > 0)
      d.set_page(view.doc, count, view.current_page, !d.pages.contains(view.current_page));
    return;
  }
  if (input.pressed(tk::PointerButton::Primary) && input.press_origin && page_at(*input.press_origin))
    d.zone_drag = std::array<float, 2>{input.press_origin->x, input.press_origin->y};
  if (d.zone_drag && !input.is_down(tk::PointerButton::Primary)) {
    const tk::Vec2 start{(*d.zone_drag)[0], (*d.zone_drag)[1]};
    d.zone_drag.reset();
    const auto* hit = page_at(start);
    if (hit == nullptr) return;
    const tk::Vec2 end = input.pointer_pos.value_or(start);
    const auto& info = doc->info().pages[hit->page];
    const auto xf = canvas::xform::PageXform::of(hit->rect, info, view.rotation);
    // A release past the page's edge takes the edge: the zone lies on the
    // page, in the numbers the screen shows and the export is given.
    const auto on_page = [&](tk::Vec2 p) {
      const tk::Vec2 v = xf.screen_to_view(p);
      return tk::Vec2{std::clamp(v.x, 0.0f, xf.view_size[0]), std::clamp(v.y, 0.0f, xf.view_size[1])};
    };
    const tk::Vec2 a = on_page(start), b = on_page(end);
    const tu::Zone zone{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (zone[2] - zone[0] < 1.0f || zone[3] - zone[1] < 1.0f) return;
    d.remember(view.doc, count);
    d.zone = zone;
    d.zone_page = hit->page;
    d.marking = false;
  }
}

}  // namespace quarn_desktop::workflows::tables_ui
