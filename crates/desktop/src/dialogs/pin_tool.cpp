// Pin tools to Home: every tool group with a search, each row's button
// pins or unpins it at once; the part that keeps the search and draws the
// dialog through the registry.

#include <algorithm>

#include "../prefs/text.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "dialogs/pin_tool.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;
namespace catalog = quarn_engine::catalog;

namespace {

constexpr float kRowHeight = 44.0f;

// The search folds the query and the texts it is compared with by this same call, so case cannot
// keep a match apart.
std::string lower(std::string_view s) {
  return quarn_render::text::fold_case(s);
}

// At most the first four section titles, translated and joined with bullets; a group without
// sections gives an empty string. The search reads this same string, so a fifth section's title
// shows in no row and finds nothing.
std::string subtitle(const catalog::ToolGroup& group) {
  std::string out;
  const std::size_t n = std::min<std::size_t>(4, group.sections.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += " \u2022 ";
    out += i18n::t(group.sections[i].title);
  }
  return out;
}

// Expects a query already trimmed and folded, as pin_tool_matches passes it; a capital letter left
// in it would never match the folded texts. The query must lie within one of the title, the
// subtitle or the id. The id is not translated, so it finds the group in any language.
bool listed(const catalog::ToolGroup& group, std::string_view query) {
  if (query.empty()) return true;
  return lower(i18n::t(group.title)).find(query) != std::string::npos ||
         lower(subtitle(group)).find(query) != std::string::npos || lower(group.id).find(query) != std::string::npos;
}

// A row's Pin or Pinned button, 78 by 26 points with corners of 6: a
// pinned group's in the accent colour, an unpinned one's plain, or hovered
// while the pointer is over it; the label centred in the medium family.
tk::Response pin_button(tk::Ui& ui, tk::Rect rect, tk::Id id, const std::string& label, bool pinned) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens t = theme::Tokens::get(ctx);
  // Asked before any painting, because the fill, the border and the label's ink all depend on the
  // hover state.
  const tk::Response r = ui.interact(rect, id, tk::Sense::clicks());
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::Button;
  node.label = label;
  if (r.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  tk::Painter painter = ui.painter();
  tk::Color32 ink = t.text;
  if (pinned) {
    painter.rect_filled(rect, 6.0f, t.accent);
    ink = tk::Color32::white();
  } else {
    painter.rect_filled(rect, 6.0f, r.hovered ? t.hover : t.raised);
    painter.rect_stroke(rect.shrink(0.5f), 6.0f, {1.0f, r.hovered ? t.accent : t.border});
    if (r.hovered) ink = t.accent;
  }
  const tk::FontId font = family_font(ctx, "medium", 12.0f);
  auto galley = ctx.fonts().layout_simple(label, font, ink);
  // The text is placed by its top left corner, so half its size is taken off the button's centre.
  painter.galley(rect.center() - galley->size() * 0.5f, *galley);
  return r;
}

}  // namespace

// Gives ids in catalogue order. The query is trimmed and folded once here, so one of nothing but
// blanks becomes empty and lists every group.
std::vector<std::string> pin_tool_matches(std::string_view query) {
  const std::string q = lower(prefs::text::trim(query));
  std::vector<std::string> out;
  for (const catalog::ToolGroup& group : catalog::TOOL_GROUPS)
    if (listed(group, q)) out.emplace_back(group.id);
  return out;
}

// Returns the id of the group whose button was clicked in this pass, or nothing. It changes no
// pins itself: the caller decides between pinning and unpinning. The search text is edited in
// place, and Close is reported through pending.
std::optional<std::string> dialog_pin_tool(tk::Ui& ui, std::string& query, const std::vector<std::string>& pinned_tools,
                                           Pending& pending) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens t = theme::Tokens::get(ctx);
  ui.horizontal([&](tk::Ui& row) {
    title_row(row, "", i18n::t("Pin tools to Home"), 18.0f);
    // The row's own right edge, not the room left after the title.
    const float right = row.available_rect().max.x;
    // Moves to 84 points before the right edge, but never back over a title that already reaches
    // further.
    row.set_cursor({std::max(row.cursor().x, right - 84), row.cursor().y});
    if (widgets::ghost_button_sized(row, "x", i18n::t("Close"), 30).clicked) pending.close = true;
  });
  ui.add_space(4);
  wrapped_text(ui, i18n::t("Select tools to display on your Home page for quick access."),
               family_font(ctx, "proportional", 13), t.text_faint);
  ui.add_space(10);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Rect icon = row.allocate_space({18, 18});
    widgets::icons::paint(row, icon, "search", 16, t.text_muted);
    const std::string hint = i18n::t("Search tools…");
    tk::TextEdit::single_line(query).id(row.make_id("pin-search")).hint_text(hint).label(hint)
        .desired_width(300).show(row);
    // Shown once there is text to clear. The click empties the query before the matches are worked
    // out below, so the full list returns in the same pass.
    if (!query.empty() && widgets::ghost_button_sized(row, "x", i18n::t("Clear search"), 30).clicked)
      query.clear();
  });
  ui.add_space(8);
  ui.separator();
  ui.add_space(6);

  // Must come after the search row, so that letters typed in this pass already filter the rows.
  const std::vector<std::string> shown = pin_tool_matches(query);
  std::optional<std::string> clicked;
  const float width = ui.available_rect().width();
  const float height = shown.size() * kRowHeight;
  // The visible part stops at 380 points while the content keeps its full height: 5 rows take 220
  // and fit, 20 rows take 880 and scroll.
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, std::min(380.0f, height)});
  tk::ScrollAreaOptions options;
  options.content_size = {width, height};
  tk::scroll_area(ui, ui.make_id("pin-list"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& list = body.ui();
    // Taken once, since every row is placed by its index from this point and not by the moving
    // cursor.
    const tk::Vec2 origin = list.cursor();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const catalog::ToolGroup* group = catalog::group(shown[i]);
      if (!group) continue;
      const tk::Rect r = tk::Rect::from_min_size({origin.x, origin.y + i * kRowHeight}, {width, kRowHeight});
      // The row itself senses hover for its wash; clicks are left to the button drawn on it.
      const tk::Response row = list.interact(r, list.make_id("pin-row").with(group->id), tk::Sense::hover());
      const auto [hover, press] = theme::Press::track(list, row);
      theme::Press::wash(hover, press, list, r, 6, false);
      // The colour is packed as red, green, blue from the high byte down: 0x3366CC gives 51, 102
      // and 204.
      const tk::Color32 tint = tk::Color32::rgb((group->colour >> 16) & 0xFF, (group->colour >> 8) & 0xFF,
                                                group->colour & 0xFF);
      widgets::icons::paint(list, tk::Rect::from_min_size({r.min.x + 8, r.min.y + 11}, {22, 22}), group->icon, 20,
                            tint);
      const tk::Rect button = tk::Rect::from_min_size({r.max.x - 8 - 78, r.center().y - 13}, {78, 26});
      // The text runs from 38 points inside the row to 6 before the button. A row 500 wide puts
      // the button at 414, which leaves 370; the floor of 10 keeps the width positive in a very
      // narrow dialog.
      const float w = std::max(10.0f, button.min.x - 6 - (r.min.x + 38));
      const std::string title = i18n::t(group->title);
      // The title's top edge lies 6 points below the row's; the subtitle's
      // one line is centred 30 points below it.
      const tk::FontId title_font = family_font(ctx, "semibold", 13.5f);
      const float title_height = ctx.fonts().layout_simple(title, title_font, t.text)->size().y;
      widgets::row_text(list, r.min.x + 38, r.min.y + 6 + title_height / 2, title, title_font, t.text, w);
      widgets::paint_left(list, {r.min.x + 38, r.min.y + 30}, subtitle(*group), family_font(ctx, "proportional", 11),
                          t.text_muted, w);
      const bool pinned = std::ranges::find(pinned_tools, group->id) != pinned_tools.end();
      // The id is built from the group's id and not the row's index, so a button keeps its
      // identity when the search moves its row.
      const tk::Response pressed = pin_button(list, button, list.make_id("pin_modal_btn").with(group->id),
                                              pinned ? i18n::t("Pinned") : i18n::t("Pin"), pinned);
      widgets::hover_text(list, pressed, pinned ? i18n::t("Unpin from Home") : i18n::t("Pin to Home"));
      // Kept as an owned string and acted on after the list is drawn, so the pinned list does not
      // change while rows still read it.
      if (pressed.clicked) clicked = std::string(group->id);
    }
    // The rows were placed by rectangle, so the cursor is moved past their whole height by hand.
    list.advance_past(tk::Rect::from_min_size(origin, {width, height}));
  });
  ui.advance_past(area);
  return clicked;
}

// The stored body captures this object's address, so the object must neither move nor go away
// while the registry can still call it.
void PinToolDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](tk::Ui& ui, state::Dialog dialog, Pending& pending) { draw(ui, dialog, pending); };
  registry.add(kDialogs, entry);
}

void PinToolDialog::draw(tk::Ui& ui, state::Dialog dialog, Pending& pending) {
  // A reference to the live preferences. The rows take their labels from the same list that the
  // test below reads, so a button showing Pinned leads to unpinning.
  const std::vector<std::string>& pinned = app_.preferences().pinned_tools;
  // A row's button pins or unpins its group at once.
  if (auto clicked = dialog_pin_tool(ui, query, pinned, pending)) {
    if (std::ranges::find(pinned, *clicked) != pinned.end())
      neighbours_.unpin_tool(*clicked);
    else
      neighbours_.pin_tool(*clicked);
  }
  ui.add_space(16.0f);
  dialog_footer(ui, dialog.kind, false, pending);
}

}  // namespace quarn_desktop::dialogs
