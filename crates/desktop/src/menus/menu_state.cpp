// Whether a menu entry is enabled and checked, and carrying out a chosen
// entry: the entries that act on a focused text field, on the active page
// view or on one element of a list are decided here; every other entry
// defers to the command table and the command path.

#include <array>
#include <ranges>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "weft_menu/driver.hpp"

namespace quarn_desktop::menus {

namespace tk = weft_ui::tk;
namespace model = weft_menu::model;
namespace cmd = quarn_engine::commands;

namespace {

// The entries a focused text field answers itself. While one has the keyboard, enabled() offers
// all of them without asking the command table.
constexpr std::array<std::string_view, 6> kTextFieldEntries = {"edit.cut",  "edit.copy", "edit.paste",
                                                               "edit.undo", "edit.redo", "edit.select_all"};
// The entries that need nothing but a page view in front. edit.select_all is in both lists, so it
// is enabled by a text field or by a view.
constexpr std::array<std::string_view, 10> kViewEntries = {
    "edit.delete",        "edit.select_all",      "view.zoom.in",          "view.zoom.out",  "view.zoom.fit_width",
    "view.zoom.page_level", "view.zoom.fit_height", "view.zoom.actual_size", "view.rotate.cw", "view.rotate.ccw"};

bool among(std::span<const std::string_view> ids, std::string_view id) { return std::ranges::find(ids, id) != ids.end(); }

// Whether the command of this row can run now; commands this build has no
// action for are greyed, not offered.
bool table_enabled(const MainMenu::Neighbours& app, std::string_view id) {
  const cmd::CommandSpec* spec = cmd::command(id);
  return spec != nullptr && app.command_enabled(spec->id);
}

// The check mark of an entry; none for an entry that is not checkable.
std::optional<bool> checked(services::Services& app, const MainMenu::Neighbours& neighbours,
                            const model::Item& item) {
  const std::string& id = item.command.id;
  const canvas::DocView* view = app.front_view();
  const state::ToolState& tools = app.tool_state();
  const prefs::Preferences& preferences = app.preferences();
  if (id == "view.panel") {
    // An argument that names no panel must not count as checked: with no panel open both sides
    // would be empty, and comparing them alone would give true.
    auto wanted = menus::panel(item);
    return wanted && tools.right_panel == wanted;
  }
  if (id == "view.side_panel") return tools.right_panel.has_value();
  if (id == "view.tools_pane") return tools.left_panel_open;
  // With no view in front this gives false rather than none, so the entry remains a checkable one
  // that is unchecked. The other view entries below do the same.
  if (id == "view.continuous") return view && view->continuous;
  if (id == "view.page_gaps") return view && view->page_gaps;
  if (id == "view.layout.cover") return view && view->cover;
  // Every layout but TwoUp counts as single, so with a view in front exactly one of the two layout
  // entries is checked.
  if (id == "view.layout.single") return view && view->layout != canvas::PageLayout::TwoUp;
  if (id == "view.layout.two_up") return view && view->layout == canvas::PageLayout::TwoUp;
  if (id == "view.full_screen") return neighbours.full_screen();
  if (id == "view.read_mode") return tools.mode == state::Mode::Read;
  if (id == "view.theme.system") return preferences.theme == prefs::ThemePreference::System;
  if (id == "view.theme.light") return preferences.theme == prefs::ThemePreference::Light;
  if (id == "view.theme.dark") return preferences.theme == prefs::ThemePreference::Dark;
  return std::nullopt;
}

bool enabled(services::Services& app, const MainMenu::Neighbours& neighbours, const tk::Context& ctx,
             const model::Item& item) {
  const std::string& id = item.command.id;
  const canvas::DocView* view = app.front_view();
  const open::AppState& docs = app.documents();
  // Comes first because a focused text field takes these keys whatever the page view is doing;
  // further down, edit.cut would be greyed outside the page grid.
  if (ctx.wants_keyboard_input() && among(kTextFieldEntries, id)) return true;
  if (id == "edit.cut") return view && view->organize && table_enabled(neighbours, "page.cut");
  // Three cases in order: the page grid copies pages, selected text or a whole-document selection
  // needs only an open document, and anything else is left to the command table.
  if (id == "edit.copy") {
    if (view && view->organize) return table_enabled(neighbours, "page.copy");
    if (view && (!view->selection.text_selection.is_none() || view->selection.all_pages_selected))
      return docs.session.get(view->doc) != nullptr;
    return table_enabled(neighbours, "edit.copy");
  }
  // Outside a text field the only thing to paste is pages the page grid
  // copied, into the grid.
  if (id == "edit.paste")
    return view && view->organize && neighbours.pages_copied() && table_enabled(neighbours, "page.paste");
  if (among(kViewEntries, id)) return view != nullptr;
  if (id == "view.panel") return menus::panel(item).has_value();
  auto index = menus::tag_index(item.command.args);
  if (id == "window.document") return index && *index < docs.tabs.size();
  // Without an index this is the command itself and stays enabled. With one, the row must still
  // exist: for three recent files index 2 is enabled and 3 is greyed.
  if (id == "file.open_recent") return !index || *index < docs.recent.size();
  if (id == "file.clear_recent") return !docs.recent.empty();
  if (id == "file.no_recent") return false;
  return table_enabled(neighbours, id);
}

tk::event::Key key(tk::Key k, bool pressed, bool command) {
  tk::event::Key event;
  event.key = k;
  event.pressed = pressed;
  event.modifiers.command = command;
  // Sets ctrl along with command, so the made-up key event matches a check on either modifier.
  event.modifiers.ctrl = command;
  return event;
}

// The view operations the menu performs itself; false when there is no
// active view, so nothing changed.
bool view_operation(services::Services& app, std::string_view id) {
  canvas::DocView* view = app.front_view();
  if (!view) return false;
  // Scrolls to the start of the current page after a turn or a new fit, as an offset from the old
  // page sizes would no longer point at the same place.
  auto re_anchor = [&] { view->scroll_to = canvas::ScrollTo{view->current_page, 0.0f}; };
  if (id == "view.zoom.in" || id == "view.zoom.out") {
    view->zoom_step(id == "view.zoom.in");
  } else if (id == "view.rotate.cw" || id == "view.rotate.ccw") {
    // A turn to the left adds 270 instead of taking 90 away, so the unsigned value never drops
    // below zero: 0 becomes 270, and 270 turned right becomes 360 and wraps to 0.
    view->rotation = static_cast<std::uint16_t>((view->rotation + (id == "view.rotate.cw" ? 90 : 270)) % 360);
    re_anchor();
    view->page_frames.clear();
  } else if (id == "view.zoom.fit_width" || id == "view.zoom.page_level" || id == "view.zoom.fit_height") {
    view->fit = id == "view.zoom.fit_width"    ? canvas::Fit::Width
                : id == "view.zoom.page_level" ? canvas::Fit::Page
                                               : canvas::Fit::Height;
    re_anchor();
  } else {
    // Reached by view.zoom.actual_size alone, because run() filters ids through is_view_operation
    // first. An id added there without a branch here would reset the zoom to 1.
    view->set_zoom(1.0f);
  }
  return true;
}

// Has to agree with the branches of view_operation. It covers kViewEntries except edit.delete and
// edit.select_all, which run() turns into key events.
bool is_view_operation(std::string_view id) {
  return id == "view.zoom.in" || id == "view.zoom.out" || id == "view.rotate.cw" || id == "view.rotate.ccw" ||
         id == "view.zoom.fit_width" || id == "view.zoom.page_level" || id == "view.zoom.fit_height" ||
         id == "view.zoom.actual_size";
}

}  // namespace

// Used both to draw the entries and, in run(), to check a chosen one, so the same rules grey an
// entry and refuse it.
weft_menu::keymap::CommandState MainMenu::state(const tk::Context& ctx, const model::Item& item) {
  return {enabled(services_, neighbours_, ctx, item), checked(services_, neighbours_, item)};
}

bool MainMenu::decides(std::string_view id) { return among(kTextFieldEntries, id) || among(kViewEntries, id); }

// Undo and redo are left out because run() has no branch of its own for them and passes them to
// the command path, although enabled() does decide them in a text field.
bool MainMenu::performs(std::string_view id) {
  return decides(id) && id != "edit.undo" && id != "edit.redo";
}

// Returns false when the command was refused and nothing ran, and true once it was accepted, even
// if it then found nothing to do, such as a paste from an empty clipboard.
bool MainMenu::run(tk::Context& ctx, const model::CommandRef& command) {
  if (model::builtin_of(command)) return false;
  weft_menu::driver::Gate gate;
  gate.modal = neighbours_.modal();
  gate.text_focus = ctx.wants_keyboard_input();
  if (!gate.allows_command(command)) return false;
  model::Item probe;
  probe.command = command;
  // Checked again here because an entry is chosen in one frame and run in a later one, and the
  // document or selection may have changed in between.
  if (!state(ctx, probe).enabled) return false;
  open::AppState& docs = services_.documents();

  const std::string& id = command.id;
  const auto index = menus::tag_index(command.args);
  if (id == "edit.cut") {
    // Cut, copy and paste are queued as input events, so whichever part has the focus handles them
    // as it would the keyboard shortcut.
    menus::queue_input(ctx, {tk::event::Cut{}});
  } else if (id == "edit.copy") {
    menus::queue_input(ctx, {tk::event::Copy{}});
  } else if (id == "edit.paste" && !ctx.wants_keyboard_input()) {
    // The page grid pastes its copied pages on the paste event.
    menus::queue_input(ctx, {tk::event::Paste{}});
  } else if (id == "edit.paste") {
    // The clipboard is read only for a text field, which needs the text inside the event. A failed
    // or empty read queues nothing.
    if (auto text = quarn_platform::os_clipboard::read_text(); text && !text->empty())
      menus::queue_input(ctx, {tk::event::Paste{std::move(*text)}});
  } else if (id == "edit.delete") {
    // Press and release are queued together so that the key does not seem to stay held down.
    menus::queue_input(ctx, {key(tk::Key::Delete, true, false), key(tk::Key::Delete, false, false)});
  } else if (id == "edit.select_all") {
    menus::queue_input(ctx, {key(tk::Key::A, true, true), key(tk::Key::A, false, true)});
  } else if (id == "view.panel") {
    services_.choose_right_panel(menus::panel(probe));
  } else if (id == "window.document") {
    if (index && *index < docs.tabs.size()) docs.active = *index;
  } else if (id == "file.open_recent" && index) {
    if (*index < docs.recent.size()) {
      // The path is copied out first, since open_recent receives docs, the owner of the list, and
      // a reference into that list would not survive a change to it.
      std::string path = docs.recent[*index].path;
      open::open_recent(docs, path);
    }
  } else if (is_view_operation(id)) {
    if (!view_operation(services_, id)) return false;
  } else if (cmd::command(id)) {
    neighbours_.dispatch(ctx, id);
  }
  ctx.request_repaint();
  return true;
}

void MainMenu::run_asked(tk::Context& ctx) {
  // The list is emptied before the first command runs, so a command that asks for another one adds
  // it to a fresh list for the next call instead of changing the one being walked.
  for (const auto& ref : std::exchange(asked_, {})) run(ctx, ref);
}

}  // namespace quarn_desktop::menus
