// The hotbar settings popup: size and direction, the edge, the full-side
// strip, and the searchable list that adds and removes tools. Every change
// goes straight into the frame's record.

#include <algorithm>

#include <fmt/format.h>

#include "prefs_window/segmented.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/commands.hpp"
#include "widgets/slider.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::hotbar {

namespace {

// A heading of the popup, in the semibold face.
void heading(tk::Ui& ui, std::string_view text, float size, tk::Color32 colour) {
  widgets::wrapped_text(ui, text, tk::FontId{size, tk::FontFamily::named("semibold")}, colour, true);
}

// The switch of the direction row: a rounded track with a white knob.
void direction_switch(tk::Ui& ui, Hotbar& bar, const theme::Tokens& tokens) {
  ui.horizontal([&](tk::Ui& row) {
    // A docked bar takes its direction from its edge, set in place(), so the switch works only
    // while the bar floats.
    row.set_enabled(!bar.dock);
    tk::Response r = row.allocate_exact({34, 18}, tk::Sense::clicks(), row.make_id("vertical-layout"));
    if (r.clicked && row.enabled()) bar.vertical = !bar.vertical;
    const tk::Painter p = row.painter();
    p.rect_filled(r.rect, 9, bar.vertical ? tokens.accent : tokens.border);
    // The track is 34 by 18, so the knob's centre stands 9 from either end, at 9 when off and 25
    // when on. The click was handled above, so the new state is painted in the same frame.
    const float x = bar.vertical ? r.rect.max.x - 9 : r.rect.min.x + 9;
    p.circle_filled({x, r.rect.center().y}, 6.5f, tk::Color32::white());
    // The switch is painted by hand, so its role, label and state are given to the accessibility
    // tree here.
    auto& node = row.ctx().access().node(r.id);
    node.role = tk::Role::CheckBox;
    node.label = i18n::t("Vertical layout");
    node.toggled = bar.vertical;
    widgets::text_line(row, i18n::t("Vertical layout"), 12.5f, tokens.text);
  });
}

void size_row(tk::Ui& ui, Hotbar& bar, const theme::Tokens& tokens, float width) {
  ui.horizontal([&](tk::Ui& row) {
    const float start = row.cursor().x;
    widgets::text_line(row, i18n::t("Toolbar size"), 12.5f, tokens.text);
    const float rest = width - (row.cursor().x - start);
    // The slider takes what the label leaves, less 55 for the size text, between 50 and 140: 170
    // left gives 115, 240 left gives 140.
    widgets::slider(row, row.make_id("button-size"), bar.button_size, kMinButtonSize, kMaxButtonSize,
           std::clamp(rest - 55, 50.0f, 140.0f), i18n::t("Toolbar size"));
    // The size stands at the row's right end, like the header's close button.
    const std::string size = fmt::format("{} px", bar.button_size);
    const float x = start + width - row.ctx().text_size(size, 12).x;
    // The maximum keeps the text from moving back over the slider when the row is too narrow to
    // right-align it.
    row.set_cursor({std::max(row.cursor().x, x), row.cursor().y});
    widgets::text_line(row, size, 12, tokens.text_muted);
  });
}

void command_list(tk::Ui& ui, Hotbar& bar, tk::Rect bounds) {
  // The list gives up height first in a low window: bounds 600 high give 220, 500 give 160, and
  // 460 or less give 120.
  const float height = std::clamp(bounds.height() - 340, 120.0f, 220.0f);
  tk::vertical_scroll(ui, ui.make_id("command-list"), height, std::nullopt, [&](tk::Ui& list) {
    for (std::string_view id : listed_commands(bar.search)) {
      // The ids come from the command table through listed_commands, and the result is used
      // without a null check. An id from any other source would need one.
      const auto* spec = quarn_engine::commands::command(id);
      bool on = std::ranges::find(bar.tools, id) != bar.tools.end();
      const bool was = on;
      list.scope([&](tk::Ui& scope) { widgets::toggle(scope, on, i18n::menu_label(spec->id, spec->label)); });
      // The toggle changes only the local flag, and the record is touched only when the flag
      // flips. A new tool goes to the end, so the bar shows tools in the order they were added.
      if (on && !was) bar.tools.emplace_back(id);
      if (!on && was) std::erase(bar.tools, std::string(id));
    }
  });
}

// The search field in its frame; the frame's height is the row's from the
// last frame.
void search_box(tk::Ui& ui, Hotbar& bar, const theme::Tokens& tokens, float width) {
  constexpr tk::Vec2 kMargin{10, 6};
  const tk::Id height_id = ui.make_id("search-box").with("height");
  // The frame has to be painted before the row it surrounds, whose height is known only after
  // layout. The height from the last frame stands in, and 20 the first time, which makes the frame
  // 32 high.
  const float inner = ui.ctx().memory().read<float>(height_id).value_or(20);
  const tk::Rect frame = tk::Rect::from_min_size(ui.cursor(), {width, inner + 2 * kMargin.y});
  ui.painter().rect_filled(frame, 8, tokens.field);
  ui.painter().rect_stroke(frame, 8, {1, tokens.border});
  tk::Ui inside = ui.child(tk::Rect::from_min_max(frame.min + kMargin, frame.max - kMargin));
  // This gap, the icon's 14 and both margins are subtracted again in desired_width: a box 280 wide
  // leaves 238 for the text field.
  inside.style_mut().spacing.item_spacing.x = 8;
  inside.horizontal([&](tk::Ui& row) {
    widgets::icons::paint(row, row.allocate_space({14, 14}), "search", 14, tokens.text_faint);
    tk::TextEdit::single_line(bar.search)
        .id(row.make_id("search"))
        .hint_text(i18n::t("Search all tools…"))
        .desired_width(std::max(0.0f, width - 2 * kMargin.x - 14 - 8))
        .label(i18n::t("Search all tools…"))
        .show(row);
  });
  const float measured = std::max(0.0f, inside.min_rect().height());
  ui.ctx().memory().insert(height_id, measured);
  // A height that differs from the one just painted asks for another frame, so the box corrects
  // itself without waiting for input. Equal heights ask for nothing, which ends the cycle.
  if (measured != inner) ui.ctx().request_repaint();
  ui.advance_past(frame);
}

}  // namespace

void segmented_dock_picker(tk::Ui& ui, Hotbar& bar) {
  // The empty value stands for Float, matching how the record stores a bar without a dock.
  const std::vector<std::pair<std::optional<std::string>, std::string>> shown = {
      {std::nullopt, i18n::t("Float")},
      {"left", i18n::t("Left")},
      {"right", i18n::t("Right")},
      {"top", i18n::t("Top")},
      {"bottom", i18n::t("Bottom")}};
  constexpr float kScrollBar = 8;
  // The framed choice scrolls sideways in a popup narrower than it; its
  // size is the one it measured last frame. The preferences window's
  // segmented choice draws the frame (field fill, border, corner radius 14,
  // its pills 2 points in) itself.
  const tk::Id id = ui.make_id("dock-picker");
  const tk::Id size_id = id.with("content-size");
  const tk::Vec2 framed = ui.ctx().memory().read<tk::Vec2>(size_id).value_or(tk::Vec2{0, 28});
  const float width = std::max(1.0f, ui.available_size().x);
  // Room for the scroll bar is added only when the choice is wider than the popup: a choice of 300
  // by 28 in a width of 240 makes the area 36 high.
  const float height = framed.y + (framed.x > width ? kScrollBar : 0);
  const tk::Rect rect = tk::Rect::from_min_size(ui.cursor(), {width, height});
  tk::ScrollAreaOptions options;
  options.content_size = {std::max(framed.x, width), height};
  // The picker works on a copy because a new dock must also set position, direction and the placed
  // flag, which place() does together.
  std::optional<std::string> current = bar.dock;
  bool picked = false;
  tk::scroll_area(ui, id, rect, options, [&](tk::ScrollBody& scroll) {
    tk::Ui& content = scroll.ui();
    const tk::Vec2 start = content.cursor();
    picked = dialogs::preferences::segmented_pill_choice_a11y_query(content, current, shown);
    const tk::Rect used = content.min_rect();
    const tk::Vec2 measured{std::max(0.0f, used.max.x - start.x), std::max(0.0f, used.max.y - start.y)};
    ui.ctx().memory().insert(size_id, measured);
    if (measured != framed) ui.ctx().request_repaint();
  });
  ui.advance_past(rect);
  // The result can be dropped: the four edges and "float" are the only values offered, and place()
  // accepts them all.
  if (picked) (void)bar.place(current ? *current : std::string("float"));
}

// Lays the popup out from top to bottom and edits the bar directly. The close flag is only ever
// set to true, so the caller must clear it beforehand.
void settings_content(tk::Ui& ui, Hotbar& bar, float width, tk::Rect bounds, bool& close) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  ui.set_min_width(width);
  // No vertical spacing of its own, so the add_space calls alone set the gaps between rows.
  ui.style_mut().spacing.item_spacing = {8, 0};

  ui.horizontal([&](tk::Ui& row) {
    heading(row, i18n::t("Hotbar tools"), 14, tokens.text);
    // The button is 16 wide and ends at the content's right edge. The maximum below keeps it clear
    // of a long heading.
    const float x = row.max_rect().min.x + width - 16;
    row.set_cursor({std::max(row.cursor().x, x), row.cursor().y});
    if (widgets::icons::button(row, "x", 16, false, i18n::t("Close menu")).clicked) close = true;
  });
  ui.add_space(10);
  heading(ui, i18n::t("Layout & Sizing"), 13, tokens.text);
  ui.add_space(6);
  size_row(ui, bar, tokens, width);
  ui.add_space(8);
  direction_switch(ui, bar, tokens);
  ui.add_space(10);
  widgets::text_line(ui, i18n::t("Stick to a side:"), 12.5f, tokens.text);
  ui.add_space(6);
  segmented_dock_picker(ui, bar);
  ui.add_space(8);
  ui.scope([&](tk::Ui& scope) {
    // The strip needs a dock, as is_strip tests both. The flag is not cleared on undocking, so a
    // bar that was a strip becomes one again at its next edge.
    scope.set_enabled(bar.dock.has_value());
    // The toggle edits a copy, which is written back only while enabled, so a greyed box cannot
    // change the record.
    bool full = bar.full_side;
    tk::Response r = widgets::toggle(scope, full, i18n::t("Full-side strip"));
    if (scope.enabled()) bar.full_side = full;
    const std::string tip =
        i18n::t("Extend the docked toolbar along the entire side. Choose a side above to enable.");
    scope.ctx().access().node(r.id).description = tip;
    // Shown on a greyed box too: that is when it explains itself.
    widgets::hover_text_always(scope, r, tip);
  });
  ui.add_space(12);
  ui.separator();
  ui.add_space(10);
  heading(ui, i18n::t("Add Tools to Hotbar"), 13, tokens.text);
  ui.add_space(8);
  search_box(ui, bar, tokens, width);
  ui.add_space(8);
  command_list(ui, bar, bounds);
}

}  // namespace quarn_desktop::hotbar
