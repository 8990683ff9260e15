// The Tools pane: what it shows for the open tool group, the organise and
// Edit panels, and the group details with their few group-specific controls.

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "tools/calc_order_ui/panel.hpp"
#include "tools/measure_ui_panel.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::tools {

namespace {

namespace catalog = quarn_engine::catalog;

// Height taken from the item list for the marks row under it, which uses 8 points of space and 28
// of row.
constexpr float kMarksRowReserve = 52.0f;
// The list keeps at least this height in a short pane, even if the marks row is then pushed
// further down.
constexpr float kMinListHeight = 80.0f;

// A command run now would look at what the frame began with; a panel only
// asks, and the asks go to the application once the pane has drawn.
void ask_catalogue(Pane& pane, std::string command) { pane.commands.push_back(std::move(command)); }

// The rest of the region below the cursor, at least `min` tall.
tk::Rect rest_of(const tk::Ui& ui, float min = 0.0f) {
  // With 50 points left and a `min` of 80, the bottom edge moves down until the rectangle is 80
  // tall. With the default of 0 it only corrects a negative height.
  tk::Rect r = ui.available_rect();
  r.max.y = std::max(r.max.y, r.min.y + min);
  return r;
}

// Opens the group that belongs to the current mode. A mode without one clears the active tool,
// which makes content() show the list of all tools.
void show_mode_group(state::ToolState& tools) {
  if (auto group = mode_group(tools.mode))
    tools.active_tool = std::string(*group);
  else
    tools.active_tool.reset();
}

// Expanding is queued as an ask, while closing changes the tool state at once. The list is still
// drawn in the frame of the click.
void all_tools_page(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens) {
  const HeaderClicks clicks =
      panel_header(ui, tokens, "All tools", HeaderButton{"maximize-2", "Expand all tools"});
  if (clicks.leading) pane.tool_asks.emplace_back(panels::tool_ask::ExpandAll{});
  if (clicks.close) pane.tools.left_panel_open = false;
  scroll_column(ui, ui.make_id("all-tools-list"), rest_of(ui),
                [&](tk::Ui& body) { all_tools(body, pane, tokens); });
}

// A panel of its own whose module is not part of this build: its header
// and an honest line saying so.
void planned_panel(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens, std::string_view english) {
  const HeaderClicks clicks =
      panel_header(ui, tokens, english, HeaderButton{"chevron-left", "Back to all tools"});
  if (clicks.leading) back_to_all_tools(pane);
  if (clicks.close) pane.tools.left_panel_open = false;
  planned_line(ui, tokens, i18n::t(english));
}

// Draws the Edit group. The header and the panel body can both name a command, and at most one is
// queued per frame.
void edit_page(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens, const catalog::ToolGroup& group) {
  std::optional<std::string> command;
  edit::edit_panel_header(ui, pane, pane.tools.mode != state::Mode::Edit, group.title, tokens, command);
  ui.add_space(4);
  ui.separator();
  ui.add_space(6);
  // The objects selected with the Edit tool, and how to act on them.
  if (pane.view && std::holds_alternative<state::tool::EditText>(pane.tools.quick_tool) &&
      !pane.view->objects.objects.empty()) {
    // The count picks the singular or plural text: 1 gives "1 object selected" and 3 gives "3
    // objects selected".
    const std::size_t n = pane.view->objects.objects.size();
    ui.label(i18n::trn(i18n::current(), n, "{n} object selected", "{n} objects selected"));
    ui.label(i18n::t("Drag the selection to move it. Esc clears the selection."));
    ui.add_space(6);
  }
  // Filled by the panel while it draws inside the scroll column and read only after that column
  // has returned.
  edit::Slots slots;
  // Below the panel's rows, the format of what is being worked on.
  scroll_column(ui, ui.make_id("edit-panel"), rest_of(ui), [&](tk::Ui& body) {
    edit::edit_panel(body, pane, tokens, group.sections, slots);
    edit::format_section(body, pane);
  });
  // A command from the panel body replaces one the header set in the same frame.
  if (slots.command) command = std::move(slots.command);
  // Opening another group is a separate ask, so it can go out together with a command.
  if (slots.group) pane.tool_asks.emplace_back(panels::tool_ask::Open{*slots.group});
  if (command) ask_catalogue(pane, *command);
}

// Draws the count of redaction marks and the two buttons that act on them all. It returns the
// command of the button clicked, if there was one.
std::optional<std::string> marks_row(tk::Ui& ui, const Pane& pane, const theme::Tokens& tokens) {
  std::size_t marks = 0;
  // Without both a view and a document the count stays 0, which hides the text and disables the
  // buttons.
  if (pane.view && pane.doc) marks = pane.doc->redaction_marks();
  std::optional<std::string> command;
  const tk::Rect avail = ui.available_rect();
  tk::Ui row =
      ui.child_with_id(tk::Rect::from_min_size(avail.min, {avail.width(), 28}), ui.make_id("marks-row"));
  if (marks != 0) {
    const std::string count = i18n::trn(i18n::current(), marks, "{n} mark", "{n} marks");
    // The count may use half the row's width, which leaves the other half for the buttons laid out
    // from the right.
    widgets::row_text(row, avail.min.x, avail.min.y + 14, count, tk::FontId::proportional(13),
                      tokens.text_muted, avail.width() / 2);
  }
  // Right to left from the far end: "Redact all", then "Clear all".
  row.scope([&](tk::Ui& buttons) {
    // The buttons stay visible with no marks but are disabled, so the row keeps its shape when the
    // first mark is added.
    buttons.set_enabled(marks != 0);
    const std::string redact = i18n::t("Redact all");
    const std::string clear = i18n::t("Clear all");
    buttons.right_to_left([&](tk::Ui& pills) {
      const tk::Response r = widgets::pill_button_marked(pills, redact, true, false);
      const tk::Response c = widgets::pill_button_marked(pills, clear, false, false);
      if (c.clicked) command = "redact.clear";
      if (r.clicked) command = "redact.apply";
    });
  });
  // Advances by the full 28 points whatever was drawn, so the layout doesn't shift when the count
  // appears or goes.
  ui.advance_past(tk::Rect::from_min_size(avail.min, {avail.width(), 28}));
  return command;
}

// Draws the page of an ordinary group. Stamps and measuring have bodies of their own and return
// early. The other groups show the item list, with extra controls for forms and redaction, and
// queue the picked command at the end.
void group_page(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens, const catalog::ToolGroup& group) {
  const HeaderClicks clicks =
      panel_header(ui, tokens, group.title, HeaderButton{"chevron-left", "Back to all tools"});
  // The ask to go back is carried out only after the pane has drawn, so the active tool is still
  // this group here. Returning now keeps the page from queuing a command as well.
  if (clicks.leading) {
    back_to_all_tools(pane);
    return;
  }
  if (clicks.close) pane.tools.left_panel_open = false;

  std::optional<std::string> command;
  // The id includes the group, so each group's list has a scroll column of its own. The pick is
  // stored in `command`, which is queued once at the end.
  auto list_in = [&](tk::Rect rect) {
    scroll_column(ui, ui.make_id("tool-list").with(group.id), rect, [&](tk::Ui& body) {
      if (auto picked = tool_detail(body, group, tokens, pane)) command = std::move(picked);
    });
  };
  if (group.id == "stamp") {
    widgets::wrapped_text(ui, i18n::t("Choose a stamp, then click on the page to place it."),
                          tk::FontId::proportional(12.5f), tokens.text_faint, false);
    scroll_column(ui, ui.make_id("stamp-palette"), rest_of(ui),
                  [&](tk::Ui& body) { edit::stamp_palette(body, pane, tokens); });
    return;
  }
  if (group.id == "measure") {
    scroll_column(ui, ui.make_id("measure-panel"), rest_of(ui),
                  [&](tk::Ui& body) { ::quarn_desktop::tools::measure_ui::panel_body(body, pane, tokens); });
    return;
  }
  if (group.id == "form") {
    ui.horizontal([&](tk::Ui& row) {
      // Read before the click is handled, so the button keeps this frame's label and the new state
      // shows from the next one.
      const bool on = pane.tools.form_preview;
      const tk::Response r =
          widgets::pill_button_marked(row, on ? i18n::t("Edit fields") : i18n::t("Preview"), on, false);
      widgets::hover_text(row, r, i18n::t("Try the form as people filling it in will see it"));
      if (r.clicked) {
        pane.tools.form_preview = !on;
        // Entering the preview switches to the Select tool. Leaving it keeps whichever tool is
        // current.
        if (pane.tools.form_preview) pane.tools.quick_tool = state::tool::Select{};
      }
    });
    ui.add_space(6);
    list_in(rest_of(ui));
  } else if (group.id == "redact") {
    tk::Rect rect = ui.available_rect();
    // A pane 400 points high gives the list 348. At 100 the subtraction would leave 48, so the
    // minimum of 80 applies.
    rect.max.y = rect.min.y + std::max(rect.height() - kMarksRowReserve, kMinListHeight);
    list_in(rect);
    ui.add_space(8);
    if (auto picked = marks_row(ui, pane, tokens)) command = std::move(picked);
  } else {
    list_in(rest_of(ui));
  }
  if (command) ask_catalogue(pane, *command);
}

// Chooses the one page to draw. The order of the checks matters: the page grid comes before the
// active tool, and tools with panels of their own come before the catalogue lookup.
void content(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens) {
  state::ToolState& s = pane.tools;
  canvas::DocView* view = pane.view;
  // An open page grid takes the pane whatever tool is active. With a view but no document, the
  // pane stays empty.
  if (view && (state::tool_is(s, "organize") || view->organize)) {
    if (pane.doc) organize_panel::panel(ui, pane);
    return;
  }
  if (!s.active_tool) {
    all_tools_page(ui, pane, tokens);
    return;
  }
  if (std::holds_alternative<state::left::CalculationOrder>(*s.active_tool)) {
    ::quarn_desktop::tools::calc_order_ui::panel(ui, pane, tokens);
    return;
  }
  // This is a copy, because the active tool may be reset below while the id is in use. The
  // calculation order was handled above, so the value must hold a group's name here.
  const std::string id = std::get<std::string>(*s.active_tool);
  if (id == "ocr_tables") {
    // The panel is supplied from outside as a callback. When none is set, the placeholder is drawn
    // instead.
    if (pane.ocr_tables)
      pane.ocr_tables(ui, tokens);
    else
      planned_panel(ui, pane, tokens, "OCR tables to spreadsheet");
    return;
  }
  const catalog::ToolGroup* group = catalog::group(id);
  if (!group) {
    // A group this catalogue lacks (an old preference, a mistyped option).
    s.active_tool.reset();
    // Nothing is drawn in this frame. The next one finds no active tool and shows all tools.
    return;
  }
  if (id == "edit") {
    edit_page(ui, pane, tokens, *group);
    return;
  }
  group_page(ui, pane, tokens, *group);
}

}  // namespace

// Draws the whole pane. It settles the active tool first, so that content() already draws the
// right group in this frame.
void left_panel(tk::Ui& ui, Pane& pane) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  canvas::DocView* view = pane.view;
  // Organise shows the page grid; without the grid open the mode's own
  // group takes its place.
  if (view && state::tool_is(pane.tools, "organize") && !view->organize) show_mode_group(pane.tools);

  const tk::Rect frame = ui.available_rect();
  ui.painter().rect_filled(frame, 0, tokens.surface);
  ui.painter().rect_stroke(frame, 0, {1.0f, tokens.divider});
  // The contents sit 14 points in from the sides, 12 from the top and 10 from the bottom of the
  // painted frame.
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({frame.min.x + 14, frame.min.y + 12}, {frame.max.x - 14, frame.max.y - 10}),
      ui.make_id("tools-pane"));
  content(inner, pane, tokens);
  ui.advance_past(frame);
}

// Names the catalogue group a mode opens. The views point at string literals, so they stay valid
// after the call.
std::optional<std::string_view> mode_group(state::Mode mode) {
  switch (mode) {
    case state::Mode::Edit:
      return "edit";
    case state::Mode::Convert:
      return "export";
    case state::Mode::Sign:
      return "fill_sign";
    // These modes have no group of their own. They are listed instead of caught by a default, so
    // that a compiler can warn when a new mode is not handled.
    case state::Mode::AllTools:
    case state::Mode::Read:
      break;
  }
  return std::nullopt;
}

// Only queues the ask; the active tool doesn't change until the application handles it.
void back_to_all_tools(Pane& pane) { pane.tool_asks.emplace_back(panels::tool_ask::BackToAllTools{}); }

}  // namespace quarn_desktop::panels::tools
