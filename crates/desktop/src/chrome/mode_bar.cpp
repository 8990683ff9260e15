// The mode bar below the tab strip: main menu, mode tabs, the document
// buttons (Print, Save, Document properties) and the command-search box.

#include "chrome/mode_bar.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/text.hpp"
#include "widgets/mode_tab.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;
using theme::Tokens;

namespace {

constexpr float kButton = 32.0f;
constexpr tk::Vec2 kSearchSize{260.0f, 32.0f};
const tk::Id kOpenProperties = tk::Id::from("quarn-mode-bar").with("open-properties");

struct ModeTabRow {
  std::string label;
  state::Mode mode;
};

// A text shown beside the pointer while `anchor` is hovered.
void hover_text(tk::Ui& ui, const tk::Response& anchor, std::string_view text) {
  if (!anchor.contains_pointer) return;
  tk::Context& ctx = ui.ctx();
  const Tokens tokens = Tokens::get(ctx);
  tk::Area(anchor.id.with("hover-text"), tk::Order::Tooltip)
      .fixed_pos({anchor.rect.min.x, anchor.rect.max.y + 4})
      .fill(tokens.raised, {1, tokens.border}, {8, 5}, 4)
      .show(ctx, [&](tk::Ui& tip) {
        tk::Response shown = tip.label(text);
        tk::AccessNode& node = ctx.access().node(shown.id);
        node.role = tk::Role::Tooltip;
        node.label = std::string(text);
      });
}

// A child region of the row, `size` wide and high, centred on the row's
// middle; the row's cursor moves past it.
template <typename Draw>
void centred(tk::Ui& row, float middle, tk::Vec2 size, Draw&& draw) {
  tk::Rect slot = tk::Rect::from_min_size({row.cursor().x, middle - size.y / 2}, size);
  tk::Ui child = row.child(slot);
  draw(child);
  row.advance_past(slot.unite(child.min_rect()));
}

tk::Response document_button(tk::Ui& row, float middle, std::string_view icon, const std::string& tip) {
  tk::Response response;
  centred(row, middle, {kButton, kButton}, [&](tk::Ui& slot) {
    response = widgets::icons::button(slot, icon, kButton, false, tip);
  });
  tk::AccessNode& node = row.ctx().access().node(response.id);
  node.role = tk::Role::Button;
  node.label = tip;
  node.enabled = response.enabled;
  return response;
}

bool search_box(tk::Ui& row, float middle) {
  tk::Context& ctx = row.ctx();
  const Tokens tokens = Tokens::get(ctx);
  // At most its own width, and no wider than the row has left, so that a
  // narrow window keeps the shortcut hint at the box's right edge inside
  // the window and cuts the placeholder instead.
  const float width = std::clamp(row.available_size().x, kSearchSize.y, kSearchSize.x);
  tk::Rect rect = tk::Rect::from_min_size({row.cursor().x, middle - kSearchSize.y / 2}, {width, kSearchSize.y});
  row.advance_past(rect);
  tk::Response response = row.interact(rect, row.make_id("command-search"), tk::Sense::clicks());
  auto [hover, press] = theme::Press::track(row, response);

  tk::Painter painter = row.painter();
  tk::Color32 fill = theme::blend(theme::blend(tokens.field, tokens.hover, hover), tokens.pressed, press);
  painter.rect_filled(rect, 16, fill);
  painter.rect_stroke(rect, 16, {1, theme::blend(tokens.border, tokens.text_muted, 0.35f * hover)});
  widgets::icons::paint(row, tk::Rect::from_min_size({rect.min.x + 10, rect.min.y + 8}, {16, 16}), "search", 15,
                        tokens.text_muted);

  float hint_left = rect.max.x - 12;
  if (const auto* spec = quarn_engine::commands::command("view.palette"); spec && spec->shortcut) {
    tk::TextFormat format;
    format.font = tk::FontId::proportional(11.5f);
    format.color = tokens.text_faint;
    tk::TextRow hint = tk::layout_row(ctx, commands::shortcut_label(ctx, *spec->shortcut), format, rect.width());
    hint_left = rect.max.x - 12 - hint.size.x;
    if (hint.galley) painter.galley({hint_left, rect.center().y - hint.size.y / 2}, *hint.galley);
  }

  const std::string placeholder = i18n::t("Find tools and commands");
  tk::TextFormat format;
  format.font = tk::FontId::proportional(13.0f);
  format.color = tokens.text_faint;
  const float room = std::max(0.0f, hint_left - 10 - (rect.min.x + 34));
  tk::TextRow text = tk::layout_row(ctx, placeholder, format, room);
  if (text.galley) painter.galley({rect.min.x + 34, rect.center().y - text.size.y / 2}, *text.galley);
  if (text.truncated) hover_text(row, response, placeholder);

  tk::AccessNode& node = ctx.access().node(response.id);
  node.role = tk::Role::Button;
  node.label = placeholder;
  if (response.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  if (response.clicked) {
    // The key that opened the palette is spent here, as a picked row's is.
    ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Enter);
    ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Space);
  }
  return response.clicked;
}

}  // namespace

namespace chrome {

ModeBarAsks mode_bar(tk::Ui& ui, const ModeBarView& view) {
  ModeBarAsks asks;
  // The properties button's click opens the dialog in the next frame, so
  // the same click is not read as one outside the dialog. It goes through
  // the command, which says so while the dialog is not part of the build.
  if (ui.ctx().memory().take<bool>(kOpenProperties)) asks.commands.emplace_back("file.properties");
  ui.panel(tk::Ui::PanelSide::Top, ui.make_id("mode_bar"), kModeBarHeight, [&](tk::Ui& band) {
    tk::Context& ctx = band.ctx();
    const Tokens tokens = Tokens::get(ctx);
    const tk::Rect r = band.max_rect();
    band.painter().rect_filled(r, 0, tokens.panel);
    band.painter().rect_stroke(r, 0, {1, tokens.divider});
    tk::Ui row = band.child(tk::Rect::from_min_max({r.min.x + 10, r.min.y}, {r.max.x - 10, r.max.y}));
    const float middle = r.center().y;
    row.horizontal([&](tk::Ui& h) {
      h.style_mut().spacing.item_spacing.x = 2;

      // The menu takes what its titles need, within its limit.
      const float menu_width = std::max(h.available_size().x - 720.0f, 80.0f);
      tk::Ui menu = h.child(tk::Rect::from_min_size({h.cursor().x, middle - 12}, {menu_width, 24}));
      menu.horizontal([&](tk::Ui& bar) { asks.menu = menus::show(bar, view.menu, menu_width); });
      h.advance_past(menu.min_rect());
      h.add_space(6);
      const float x = h.cursor().x;
      h.painter().line_segment({x, r.min.y + 12}, {x, r.max.y - 12}, {1, tokens.divider});
      h.add_space(1 + 10);

      const std::array<ModeTabRow, 4> tabs = {{{i18n::t("All tools"), state::Mode::AllTools},
                                                {i18n::t("Edit"), state::Mode::Edit},
                                                {i18n::t("Convert"), state::Mode::Convert},
                                                {i18n::t("E-Sign"), state::Mode::Sign}}};
      for (const ModeTabRow& tab : tabs)
        if (widgets::mode_tab(h, tab.label, view.mode == tab.mode).clicked) asks.mode = tab.mode;

      h.scope([&](tk::Ui& group) {
        group.style_mut().spacing.item_spacing.x = 4;
        const bool shown = view.document_shown;
        group.scope([&](tk::Ui& docs) {
          docs.set_enabled(shown);
          const bool can_print = shown && view.can_print;
          tk::Response print;
          docs.scope([&](tk::Ui& p) {
            p.set_enabled(can_print);
            print = document_button(p, middle, "printer",
                                    commands::command_tip(ctx, i18n::t("Print ({key})"), "print.dialog"));
          });
          if (shown && !can_print) {
            // The document's own settings, or a build without printing.
            hover_text(docs, print,
                       view.print_allowed ? commands::not_available_text("print.dialog")
                               : i18n::t("The document's security settings don't allow printing"));
          }
          if (print.clicked) asks.commands.emplace_back("print.dialog");
          if (document_button(docs, middle, "save", commands::command_tip(ctx, i18n::t("Save ({key})"), "file.save"))
                  .clicked)
            asks.commands.emplace_back("file.save");
          if (document_button(docs, middle, "info",
                              commands::command_tip(ctx, i18n::t("Document properties ({key})"), "file.properties"))
                  .clicked)
            ctx.memory().insert(kOpenProperties, true);
        });
        group.add_space(8);
        asks.open_palette = search_box(group, middle);
      });
    });
  });
  return asks;
}

}  // namespace chrome
}  // namespace quarn_desktop
