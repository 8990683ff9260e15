// A tool group's item list: its ready items by section, each a row that
// runs its command or opens the drop-down of the commands it offers.

#include <algorithm>
#include <string>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::tools {

namespace {

namespace catalog = quarn_engine::catalog;

// Height in points of each item row. The row's icon and label are centred on its middle line, so
// changing it needs no other offsets changed.
constexpr float kRowHeight = 34.0f;

// Unpacks a colour stored as 0xRRGGBB. Each cast keeps the lowest eight bits, so 0x3366CC gives
// red 0x33, green 0x66 and blue 0xCC.
tk::Color32 accent(const catalog::ToolGroup& group) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(group.colour >> 16),
                          static_cast<std::uint8_t>(group.colour >> 8),
                          static_cast<std::uint8_t>(group.colour));
}

// Fill & Sign places signatures and initials from its own "Sign yourself"
// section, so their catalogue items get no rows.
bool signs_yourself(const catalog::ToolGroup& group, const catalog::ToolItem& item) {
  // Matches by prefix, so longer commands that begin with either name are left out too.
  return group.id == "fill_sign" &&
         (item.command.starts_with("sign.fill.signature") || item.command.starts_with("sign.fill.initials"));
}

}  // namespace

// Draws the list and returns the command picked in this frame, or nothing. It runs no command
// itself: the caller queues the result. If more than one place reports a pick, the last one drawn
// wins.
std::optional<std::string> tool_detail(tk::Ui& ui, const catalog::ToolGroup& group,
                                       const theme::Tokens& tokens, const Pane& pane) {
  std::optional<std::string> result;
  const tk::Rect avail = ui.available_rect();
  // Leaves 18 points free on the right, so 300 available gives rows of 282. The clamp keeps a very
  // narrow pane from producing a negative width.
  const float width = std::max(0.0f, avail.width() - 18);
  tk::Ui list = ui.child_with_id(tk::Rect::from_min_size(avail.min, {width, avail.height()}),
                                 ui.make_id("tool-detail").with(group.id));
  list.add_space(2);
  for (const auto& [section, items] : group.ready_sections()) {
    widgets::section_title(list, section->title);
    for (const catalog::ToolItem* item : items) {
      if (signs_yourself(group, *item)) continue;
      // The id is built from section title and command, so a command listed under two sections
      // still gets a separate row in each.
      const tk::Response row =
          list.allocate_exact({width, kRowHeight}, tk::Sense::clicks(),
                              list.id().with("tool-row").with(section->title).with(item->command));
      const std::string label = i18n::t(item->title);
      tk::AccessNode& node = list.ctx().access().node(row.id);
      node.role = tk::Role::Button;
      node.label = label;

      auto [hover, press] = theme::Press::track(list, row);
      // Hover is blended in first and press on top of it. With both at rest the result stays
      // transparent and the painting below is skipped.
      const tk::Color32 fill =
          theme::blend(theme::blend(tk::Color32::transparent(), tokens.hover, hover), tokens.pressed, press);
      if (fill.a != 0) list.painter().rect_filled(row.rect, 6, fill);
      const tk::Rect r = row.rect;
      const float cy = r.center().y;
      widgets::icons::paint(list, tk::Rect::from_min_size({r.min.x + 15 - 8.5f, cy - 8.5f}, {17, 17}),
                            item->icon, 17, accent(group));
      row_label(list, label, tk::FontId::proportional(13), tokens.text, r.min.x + 34, cy, r.width() - 42);
      widgets::hover_text(list, row, label + " \u2014 " + std::string(item->command));
      if (row.hovered) list.ctx().set_cursor(tk::CursorIcon::PointingHand);

      // A row that offers several commands opens their menu and never runs its own command. Only a
      // row without such a list answers a click directly.
      if (!item->commands.empty()) {
        if (auto picked = edit::actions_menu(pane, list, row, item->commands, {r.max.x - 10, cy}, tokens.text))
          result = std::move(picked);
      } else if (row.clicked) {
        result = std::string(item->command);
      }
    }
  }
  if (group.id == "fill_sign") {
    widgets::section_title(list, "Sign yourself");
    if (auto picked = ::quarn_desktop::tools::fill_sign::signature_entries(list, pane.signature, pane.initials,
                                                                           pane.tools.quick_tool, tokens))
      result = std::move(picked);
  }
  // The rows were laid out in a child region, so the parent's cursor has to be moved past them by
  // hand.
  ui.advance_past(list.min_rect());
  return result;
}

}  // namespace quarn_desktop::panels::tools
