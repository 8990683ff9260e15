// The compact All tools list of the Tools pane: a row per tool group with
// ready items, a pin toggle per row, and "View more" / "View less".

#include <algorithm>
#include <string>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::tools {

namespace {

namespace catalog = quarn_engine::catalog;

// Number of rows shown until "View more" is clicked. With 20 ready groups the short list ends
// after the 14th in table order.
constexpr std::size_t kCollapsedRows = 14;
constexpr float kRowHeight = 34.0f;

// Unpacks a colour held as 0xRRGGBB. The narrowing cast keeps just the low eight bits of each
// shifted value, so 0x3366CC gives 51, 102, 204.
tk::Color32 accent(const catalog::ToolGroup& group) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(group.colour >> 16),
                          static_cast<std::uint8_t>(group.colour >> 8),
                          static_cast<std::uint8_t>(group.colour));
}

enum class RowClick { None, Open, Pin };

// Draws one row and reports at most one click for it. Nothing is changed here: the caller turns
// the answer into a request after all rows are drawn.
RowClick group_row(tk::Ui& ui, const catalog::ToolGroup& group, bool pinned, float width,
                   const theme::Tokens& tokens) {
  // The id is built from the group's id rather than its position, so press and hover state stays
  // with the group when the list grows or shrinks.
  const tk::Response row = ui.allocate_exact({width, kRowHeight}, tk::Sense::clicks(),
                                             ui.id().with("all-tools-row").with(group.id));
  const std::string title = i18n::t(group.title);
  tk::AccessNode& node = ui.ctx().access().node(row.id);
  node.role = tk::Role::Button;
  node.label = title;
  const tk::Rect r = row.rect;

  auto [hover, press] = theme::Press::track(ui, row);
  const tk::Color32 fill =
      theme::blend(theme::blend(tk::Color32::transparent(), tokens.hover, hover), tokens.pressed, press);
  if (fill.a != 0) ui.painter().rect_filled(r, 6, fill);

  widgets::icons::paint(ui, tk::Rect::from_min_size({r.min.x + 6, r.min.y + 7}, {20, 20}), group.icon, 19,
                        accent(group));
  // The text starts 36 points in and is 70 narrower than the row, which leaves 34 points at the
  // right: enough for the toggle, which begins 25 points from that edge. The result tells whether
  // the title was shortened, and the tooltip below then repeats it in full.
  const bool cut = row_label(ui, title, tk::FontId::proportional(13.5f), tokens.text, r.min.x + 36,
                             r.center().y, r.width() - 70);

  // The toggle is its own widget on top of the row.
  const tk::Rect box = tk::Rect::from_min_size({r.max.x - 14 - 11, r.center().y - 11}, {22, 22});
  const tk::Response toggle =
      ui.interact(box, ui.id().with("pin_toggle_row").with(group.id), tk::Sense::clicks());
  // Filled in even when the pin is not painted, so the toggle stays present in the access tree
  // without a pointer over the row.
  tk::AccessNode& pin_node = ui.ctx().access().node(toggle.id);
  pin_node.role = tk::Role::Button;
  const std::string tip = pinned ? i18n::t("Unpin from Home") : i18n::t("Pin to Home");
  pin_node.label = tip;
  pin_node.toggled = pinned;
  if (row.contains_pointer || toggle.contains_pointer || pinned) {
    if (toggle.hovered) ui.painter().rect_filled(box, 4, tokens.pressed);
    const tk::Color32 tint = pinned ? tokens.accent_text : toggle.hovered ? tokens.text : tokens.text_faint;
    widgets::icons::paint(ui, box.shrink(3), "pin", 15, tint);
  }
  widgets::hover_text(ui, toggle, tip);

  const std::string status = group.tag ? i18n::t("open to see what it will include") : i18n::t("Available");
  widgets::hover_text(ui, row, cut ? title + " \u2014 " + status : status);
  if (row.hovered || toggle.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);

  // The toggle lies inside the row, so it is tested first: a click reported for both must pin, not
  // open.
  if (toggle.clicked) return RowClick::Pin;
  if (row.clicked) return RowClick::Open;
  return RowClick::None;
}

}  // namespace

void all_tools(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens) {
  const float width = std::max(0.0f, ui.available_size().x - 18);
  ui.add_space(2);
  std::vector<const catalog::ToolGroup*> groups;
  for (const auto& group : catalog::TOOL_GROUPS)
    if (group.has_ready_items()) groups.push_back(&group);
  // Shortens a list of pointers into the catalog table; the groups themselves are untouched.
  if (!pane.tools.all_tools_more && groups.size() > kCollapsedRows) groups.resize(kCollapsedRows);

  // Rows only record what was clicked. The requests are queued at the end, and a pin wins over an
  // open.
  std::optional<std::string> open, pin;
  const auto& pinned = pane.pinned_tools;
  for (const catalog::ToolGroup* group : groups) {
    const bool is_pinned = std::ranges::find(pinned, group->id) != pinned.end();
    switch (group_row(ui, *group, is_pinned, width, tokens)) {
      case RowClick::Open:
        open = std::string(group->id);
        break;
      case RowClick::Pin:
        pin = std::string(group->id);
        break;
      case RowClick::None:
        break;
    }
  }

  ui.add_space(4);
  const std::string more = pane.tools.all_tools_more ? i18n::t("View less") : i18n::t("View more");
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::single_row(
      more, tk::TextFormat{family_font(ui.ctx(), 13, "medium"), tokens.accent_text}));
  const tk::Response link = ui.allocate_exact(galley->size(), tk::Sense::clicks(), ui.make_id("view-more"));
  ui.painter().galley(link.rect.min, *galley);
  tk::AccessNode& node = ui.ctx().access().node(link.id);
  node.role = tk::Role::Button;
  node.label = more;
  if (link.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  // Flipped after the rows were laid out, so the longer or shorter list first appears the next
  // time the pane is drawn.
  if (link.clicked) pane.tools.all_tools_more = !pane.tools.all_tools_more;

  // Carried out once the frame has drawn, so no row is drawn against a
  // changed state.
  if (pin)
    pane.tool_asks.emplace_back(panels::tool_ask::Pin{*pin});
  else if (open)
    pane.tool_asks.emplace_back(panels::tool_ask::Open{*open});
}

}  // namespace quarn_desktop::panels::tools
