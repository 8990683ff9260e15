// Commands, tools and modes of the application object, the pickers, the
// dropped files and the module hosts they go through.

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "asked.hpp"
#include "command_actions.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "hosts.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/drops/drops.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "home_intents.hpp"
#include "image_keys.hpp"
#include "app/active.hpp"
#include "quarn_desktop/tools/object_ui/nudge.hpp"
#include "tools/prepare/page_input.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/keys.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/editing/history.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_platform/log.hpp"
#include "weft_menu/bar/keys.hpp"
#include "weft_menu/bar/nav.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;
namespace pk = platform::pickers;
namespace cmd = quarn_engine::commands;

namespace {

pk::Ask ask_for(const commands::FileRequest& request, bool many) {
  pk::Ask ask;
  ask.kind = many ? pk::Ask::Kind::Files : pk::Ask::Kind::File;
  ask.dialog.title = request.title;
  for (const auto& filter : request.filters) pk::add_filter_any_case(ask.dialog, filter.name, filter.extensions);
  return ask;
}

// The toolkit's key as the shortcut table names it.
std::optional<shortcuts::Key> shortcut_key(tk::Key key) {
  std::string_view name = tk::key_name(key);
  if (name == "ArrowUp") return shortcuts::Key::Up;
  if (name == "ArrowDown") return shortcuts::Key::Down;
  if (name == "ArrowLeft") return shortcuts::Key::Left;
  if (name == "ArrowRight") return shortcuts::Key::Right;
  return shortcuts::key_from_name(name);
}

shortcuts::FrameKeys frame_keys(const tk::InputState& input) {
  std::vector<shortcuts::KeyPress> presses;
  for (const auto& event : input.events) {
    const auto* key = std::get_if<tk::event::Key>(&event);
    if (!key || !key->pressed) continue;
    auto k = shortcut_key(key->key);
    if (!k) continue;
    presses.push_back({*k, {key->modifiers.alt, key->modifiers.ctrl || key->modifiers.command, key->modifiers.shift},
                       key->repeat});
  }
  return shortcuts::FrameKeys(std::move(presses));
}

// Takes the presses of the command's chord out of the frame's input.
void consume_chord(tk::InputState& input, std::string_view command) {
  for (const shortcuts::Shortcut& s : shortcuts::table()) {
    if (s.command != command) continue;
    const auto chord = shortcuts::chord_of(s);
    if (!chord) return;
    input.remove_if([&](const tk::Event& event) {
      const auto* key = std::get_if<tk::event::Key>(&event);
      if (!key || !key->pressed || shortcut_key(key->key) != chord->key) return false;
      const shortcuts::Modifiers held{key->modifiers.alt, key->modifiers.ctrl || key->modifiers.command,
                                      key->modifiers.shift};
      return shortcuts::matches(chord->mods, held);
    });
    return;
  }
}

// Whether a step finer than the document's is there to take: a point of a
// figure being clicked out or typing to take back (undo), or a typing step
// of the open paragraph editor or added text box to redo (a redo asks the
// frame's context).
bool finer_steps(const QuarnApp& app, const tk::Context* frame_ctx, bool undo) {
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return false;
  const canvas::DocView& view = app.view_state.views[*app.docs.active];
  if (view.doc != app.docs.tabs[*app.docs.active].doc) return false;
  if (undo) {
    const auto* figure = tool_states::comments::state::clicked_figure(view.comments.gesture);
    if (figure != nullptr && !figure->points.empty()) return true;
    if (view.line_editor && view.line_editor->text != view.line_editor->applied_text) return true;
    if (const auto& d = view.content.draft)
      return d->typed();
    return false;
  }
  if (frame_ctx == nullptr) return false;
  if (const auto& e = view.line_editor) return editing::has_typing_to_redo(*frame_ctx, tools::edit_text_ui::field_id(), e->text);
  if (const auto& d = view.content.draft)
    return editing::has_typing_to_redo(*frame_ctx, tk::Id::from(shortcuts::kAddedTextField), d->text);
  return false;
}

}  // namespace

// ---- Commands ----

commands::Executed QuarnApp::execute_reporting(std::string_view id) {
  using commands::Outcome;
  const cmd::CommandSpec* spec = cmd::command(id);
  if (spec == nullptr) return {Outcome::Unknown, {}};
  auto run = [&]() -> commands::Executed {
    if (!command_enabled(*spec)) {
      std::string message = app::refusal(*this, *spec);
      notify(message);
      return {Outcome::Refused, std::move(message)};
    }
    if (!has_action(id)) {
      std::string message = commands::not_available_text(id);
      notify(message);
      return {Outcome::NotAvailable, std::move(message)};
    }
    // Only a command that is going to run commits anything: a refused one
    // leaves the typing where it was. The command sees the document with
    // what was typed and queued in it. The text box being typed goes in
    // too, as its ✓ would put it: a save or a close keeps its text, and no
    // command leaves the box aimed at an item the document no longer has
    // in that place. Undo and redo step through the paragraph's and the
    // text box's typing first and commit those themselves when they reach
    // the document.
    const bool history = id == "edit.undo" || id == "edit.redo";
    const bool box = history || !docs.active || finish_text_box(*docs.active);
    if (!box || !commit_form_typing()) return {Outcome::Failed, docs.notices.toast ? docs.notices.toast->text : std::string()};
    sync_views();
    std::vector<std::size_t> pages;
    if (docs.active && *docs.active < view_state.views.size()) {
      const canvas::DocView& view = view_state.views[*docs.active];
      pages = commands::target_pages(view.selected_pages, view.current_page);
    }
    return app::Actions::run(*this, id, pages);
  };
  commands::Executed outcome = commands::run_guarded(run, [this](const std::string& m) {
    // The state stays as the command left it; documents only change through
    // the engine's all-or-nothing edits, so they are as they were.
    notify_fmt("That didn't work: an internal error stopped it ({m}). Your documents are unchanged.", {{"m", m}});
    return docs.notices.toast ? docs.notices.toast->text : m;
  });
  return outcome;
}

bool QuarnApp::execute(std::string_view id) { return execute_reporting(id).carried_out(); }

void QuarnApp::dispatch_command(tk::Context& ctx, std::string_view id) {
  sync_views();
  if (docs.active && *docs.active < view_state.views.size() &&
      view_state.views[*docs.active].field_editors.focus) {
    deferred.push_back({std::string(id), view_state.views[*docs.active].doc});
    ctx.request_repaint();
    return;
  }
  execute(id);
}

void QuarnApp::run_command(std::string_view id) { commands::run_command(hosts_->commands, id); }

void QuarnApp::ask(std::string_view id) { asked_->items.emplace_back(app::Asked::Command{std::string(id), false}); }
void QuarnApp::ask_catalogue(std::string_view id) {
  asked_->items.emplace_back(app::Asked::Command{std::string(id), true});
}
void QuarnApp::ask(chrome::TabIntent intent) { asked_->items.emplace_back(std::move(intent)); }
void QuarnApp::ask(home::Intent intent) { asked_->items.emplace_back(std::move(intent)); }
void QuarnApp::ask_menu(weft_keymap::command::CommandRef command) { parts_->main_menu().ask(std::move(command)); }
void QuarnApp::ask(panels::ToolAsk ask) { asked_->items.emplace_back(std::move(ask)); }
void QuarnApp::ask(panels::InspectorRequests requests, DocId doc) {
  asked_->items.emplace_back(app::Asked::Inspector{std::move(requests), doc});
}
void QuarnApp::ask(canvas::AreaAsk ask) {
  asked_->items.emplace_back(std::move(ask));
}
void QuarnApp::ask(chrome::TabStripAsks asks) {
  for (auto& tab : asks.tabs) asked_->items.emplace_back(std::move(tab));
  for (auto& id : asks.commands) ask(id);
  if (asks.dialog) asked_->items.emplace_back(*asks.dialog);
}

void QuarnApp::carry_out_asked(tk::Context& ctx) {
  // A command may draw nothing itself but change what the next frame shows.
  auto asked = std::exchange(asked_->items, {});
  if (!asked.empty()) ctx.request_repaint();
  for (auto& item : asked) {
    if (const auto* tab = std::get_if<chrome::TabIntent>(&item)) {
      chrome::carry_out(*this, *tab);
      continue;
    }
    if (const auto* home = std::get_if<home::Intent>(&item)) {
      app::carry_out(*this, *home);
      continue;
    }
    if (const auto* tool = std::get_if<panels::ToolAsk>(&item)) {
      if (const auto* open = std::get_if<panels::tool_ask::Open>(tool)) {
        select_tool(open->group);
      } else if (const auto* pin = std::get_if<panels::tool_ask::Pin>(tool)) {
        if (std::ranges::find(prefs.pinned_tools, pin->group) != prefs.pinned_tools.end())
          parts_->tools_pane().unpin(pin->group);
        else
          parts_->tools_pane().pin(pin->group);
      } else if (const auto* mode = std::get_if<panels::tool_ask::Mode>(tool)) {
        switch_mode(mode->mode, true);
      } else if (std::holds_alternative<panels::tool_ask::BackToAllTools>(*tool)) {
        back_to_all_tools();
      } else if (const auto* picture = std::get_if<panels::tool_ask::ReplacePicture>(tool)) {
        parts_->images().replace_picture_dialog(picture->page, picture->item);
      } else if (const auto* font = std::get_if<panels::tool_ask::FontFile>(tool)) {
        parts_->file_work().use_paths(font->paragraph_page ? files::FilePurpose::paragraph_font(*font->paragraph_page)
                                       : files::FilePurpose::of(files::FilePurpose::Kind::TextBoxFont),
                  {font->path});
      } else if (const auto* format = std::get_if<panels::tool_ask::LineFormat>(tool)) {
        if (format->editor) parts_->file_work().apply_line_format(format->doc, *format->editor);
      } else if (const auto* find = std::get_if<panels::tool_ask::FindFont>(tool)) {
        fonts::font_picker::FontRequest target = fonts::font_picker::TextBoxFont{};
        if (find->paragraph_page) target = fonts::font_picker::ParagraphFont{*find->paragraph_page};
        parts_->file_work().font_picker = fonts::font_picker::FontPicker{target, {}, false};
      } else {
        expand_all_tools();
      }
      continue;
    }
    if (auto* inspector = std::get_if<app::Asked::Inspector>(&item)) {
      // The rename working copy went back into the bookmark state when the
      // views had drawn; it stays as it is now.
      parts_->side_panes().carry_out(inspector->requests, inspector->doc, parts_->bookmark_actions().state.renaming);
      continue;
    }
    if (const auto* area = std::get_if<canvas::AreaAsk>(&item)) {
      canvas::carry_out(*this, ctx, *area);
      continue;
    }
    if (const auto* dialog = std::get_if<state::DialogKind>(&item)) {
      dialog_state.dialog = state::Dialog::of(*dialog);
      continue;
    }
    const app::Asked::Command& a = std::get<app::Asked::Command>(item);
    if (a.catalogue)
      run_command(a.id);
    else
      dispatch_command(ctx, a.id);
  }
}

bool QuarnApp::command_enabled(const cmd::CommandSpec& spec) const {
  // The Combine tab in front has a history of its own: every command that
  // needs a step to undo (or redo) asks that history.
  const bool needs_undo = std::holds_alternative<cmd::rule::CanUndo>(spec.enabled);
  if (parts_->combining().in_front() && (needs_undo || std::holds_alternative<cmd::rule::CanRedo>(spec.enabled)))
    return !(needs_undo ? parts_->combining().workflow.tab.undo : parts_->combining().workflow.tab.redo).empty();
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  const std::optional<DocId> doc = tab ? std::optional(docs.tabs[*docs.active].doc) : std::nullopt;
  if (!cmd::is_enabled(spec, docs.session, doc)) {
    // A figure's points and the typing in an open editor are steps of
    // their own before the document's.
    // That goes for every command that needs such a step, not only Undo
    // and Redo: a revert takes the typing back too.
    if (tab && (needs_undo || std::holds_alternative<cmd::rule::CanRedo>(spec.enabled)))
      return finer_steps(*this, frame_ctx_, needs_undo);
    return false;
  }
  return app::desktop_condition(*this, spec);
}

std::optional<std::string> QuarnApp::disabled_reason(const cmd::CommandSpec& spec) const {
  if (!command_enabled(spec)) return app::refusal(*this, spec);
  if (!has_action(spec.id)) return commands::not_available_text(spec.id);
  return std::nullopt;
}

bool QuarnApp::command_enabled(std::string_view id) const {
  const cmd::CommandSpec* spec = cmd::command(id);
  return spec != nullptr && has_action(id) && command_enabled(*spec);
}

// The slots are the document tabs in tab order, then the Combine tab while
// it is open; with none current, forward starts at the first and backward
// at the last.
void QuarnApp::step_tab(bool forward) {
  const std::size_t n = docs.tabs.size();
  const std::size_t slots = n + (parts_->combining().workflow.tab.open ? 1 : 0);
  if (slots == 0) return;
  std::optional<std::size_t> current;
  if (docs.active && *docs.active < n)
    current = *docs.active;
  else if (parts_->combining().in_front())
    current = n;
  const std::size_t next = !current ? (forward ? 0 : slots - 1)
                           : forward ? (*current + 1) % slots
                                     : (*current + slots - 1) % slots;
  if (next == n)
    parts_->combining().open_tab();
  else
    docs.active = next;
}

void QuarnApp::select_tool(std::string_view tool) {
  commands::select_tool(tools, hosts_->commands, tool);
}
void QuarnApp::switch_mode(state::Mode mode, bool full) {
  commands::switch_mode(tools, hosts_->commands, mode, full);
}
void QuarnApp::expand_all_tools() { commands::expand_all_tools(tools, hosts_->commands); }
void QuarnApp::choose_right_panel(std::optional<state::RightPanel> panel) {
  commands::choose_right_panel(tools, panel);
}
bool QuarnApp::is_preparing() const { return commands::is_preparing(tools); }

void app::show_picker(QuarnApp& app, commands::FileRequest request) {
  std::optional<std::string> command;
  if (!request.command.empty()) command = request.command;
  pk::Ask ask = ask_for(request, !command);
  pk::ask(app.pickers, app.picker_host(), std::move(ask), std::nullopt,
          [&app, command = std::move(command)](pk::Host&, pk::Paths paths) {
            for (const auto& path : paths) open::open_path_request(app.docs, path, command, std::nullopt);
          });
}

// The shortcut step, the palette's keys and the deferred commands.
void app::FrameSteps::step_commands(tk::Context& ctx) {
  frame.ctx = &ctx;
  // The system's copy key outside a text field copies the page text
  // selected in the active tab.
  const bool copy_key = std::ranges::any_of(
      ctx.input().events, [](const tk::Event& e) { return std::holds_alternative<tk::event::Copy>(e); });
  const auto& views = app.view_state.views;
  bool copy_taken = true;
  if (copy_key && !ctx.wants_keyboard_input() && app.docs.active && *app.docs.active < views.size() &&
      (!views[*app.docs.active].selection.text_selection.is_none() ||
       views[*app.docs.active].selection.all_pages_selected))
    app.execute("edit.copy");
  else if (const auto id = app.parts().comments().clipboard_keys(ctx))
    app.execute(*id);
  else
    copy_taken = tools::image_clipboard_keys(app, ctx);
  // Selected text, comments and Edit mode's selected image have the copy
  // before a picked image.
  tools::image_pick_keys(app, ctx, !copy_taken);
  commands::Blockers blockers;
  blockers.palette_open = app.palette.open;
  blockers.dialog_open = app.dialog_state.dialog.has_value();
  blockers.close_pending = app.parts().save_flow().close_flow.pending.has_value();
  blockers.link_prompt = app.docs.link_prompt.has_value();
  blockers.remote_link_waiting = app.docs.remote_link.has_value();
  commands::shortcuts_and_deferred(app.deferred, blockers, frame);
  frame.ctx = nullptr;
}

// ---- Files dropped on the window ----

void QuarnApp::files_dropped(std::vector<std::string> paths) {
  if (paths.empty()) return;
  std::vector<drops::DroppedItem> items;
  items.reserve(paths.size());
  for (auto& path : paths) items.push_back({std::filesystem::path(std::move(path)), {}});
  drops::dropped_files(parts_->drops(), hosts_->drops, std::move(items));
}

namespace app {

// ---- Commands and palette host ----

std::optional<quarn_engine::doc_state::DocId> CommandHost::active_tab() const {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return std::nullopt;
  return app.docs.tabs[*app.docs.active].doc;
}
bool CommandHost::combine_open() const { return app.parts().combining().in_front(); }
bool CommandHost::command_enabled(const cmd::CommandSpec& spec) const {
  return QuarnApp::has_action(spec.id) && app.command_enabled(spec);
}
std::string CommandHost::current_label(const cmd::CommandSpec& spec) const {
  return cmd::current_label(spec, app.docs.session, active_tab());
}
void CommandHost::execute(std::string_view id) { app.execute(id); }
void CommandHost::toast(std::string text) { app.notify(std::move(text)); }
bool CommandHost::picker_open() const { return app.pickers.open() || !app.pickers.waiting.empty(); }
void CommandHost::show_picker(commands::FileRequest request) {
  quarn_desktop::app::show_picker(app, std::move(request));
}
// The pickers queue a request themselves while another dialog is open, and
// say so.
bool CommandHost::queue_picker(commands::FileRequest request) {
  quarn_desktop::app::show_picker(app, std::move(request));
  return true;
}
void CommandHost::select_tool(std::string_view group) { app.select_tool(group); }
void CommandHost::run_command(std::string_view id) { app.run_command(id); }

// ---- Frame host ----

void FrameHost::shortcuts() {
  app.full_screen.left_by_escape = false;
  if (ctx == nullptr) return;
  tk::InputState& input = ctx->input();
  // While a prompt or dialog is up its own keys answer it; nothing behind
  // it may act on a chord. The save prompt reads its keys as it is drawn.
  // So does OCR Verify, which stands in for the whole window: its Ctrl+Z
  // undoes a review change, never an edit of the document behind it.
  if (app.parts().save_flow().close_flow.pending || app.dialog_state.dialog || app.docs.link_prompt || app.docs.remote_link ||
      app.parts().ocr_verify().verify.open || app.pickers.field)
    return;
  // Escape stops a middle-button scroll of the pages, and does nothing else.
  if (app.docs.active && *app.docs.active < app.view_state.views.size()) {
    auto& scroll = app.view_state.views[*app.docs.active].motion.auto_scroll;
    if (scroll.grab && input.consume_key({}, tk::Key::Escape) > 0) {
      scroll.grab.reset();
      return;
    }
  }
  // The page view's keys first: the ones it takes (history, zoom, find
  // steps) are not also read as command shortcuts.
  // An open menu (the menu bar's, a context menu, a drop-down list) keeps
  // the keys it moves and picks with: the page behind it neither scrolls
  // nor moves a selection by them.
  // The menu bar holding the keyboard (F10, Alt) keeps its plain letters
  // and arrows too: they pick and move in the bar, never a tool or a page.
  // A chord pressed meanwhile hands the keyboard back first, and a key held
  // with Alt (Alt+Left, back in the view history) is the page's.
  weft_menu::bar::keys::leave_for_shortcut(*ctx);
  const bool alt_chord = std::any_of(input.events.begin(), input.events.end(), [](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    return k && k->pressed && !tk::is_modifier_key(k->key) && k->modifiers.alt;
  });
  const bool menu_keys = weft_menu::bar::nav::is_open(*ctx) ||
                         (weft_menu::bar::keys::is_focused(*ctx) && !alt_chord) || !ctx->open_popups().empty();
  const bool tab = app.docs.active && *app.docs.active < app.view_state.views.size() && !menu_keys;
  // The arrows move the selected objects or page image with the Edit tool,
  // else a selected comment, before the page view scrolls by them.
  if (tab && !nudge_objects()) nudge_comment();
  // While preparing a form: Delete, select all and the arrows act on the
  // field selection.
  if (tab && app.is_preparing()) {
    canvas::DocView& view = app.view_state.views[*app.docs.active];
    if (const auto* doc = app.docs.session.get(view.doc); doc && !view.organize)
      tools::prepare::keys(*ctx, view, *doc);
  }
  if (tab) {
    canvas::DocView& view = app.view_state.views[*app.docs.active];
    // Escape leaves camera enhancement first: corners being marked or a
    // review of this view.
    canvas::navigation::shortcuts(view, *ctx, app.prefs.scroll_speed,
                                  view.camera_review.has_value() || view.camera_corners.has_value());
  }

  // An open menu, or the bar holding the keyboard, keeps every key to
  // itself.
  if (!weft_menu::bar::nav::is_open(*ctx) && !weft_menu::bar::keys::is_focused(*ctx)) {
    shortcuts::FrameKeys keys = frame_keys(input);
    shortcuts::TypingState typing;
    // The field's own undo history answers Ctrl+Z while it is typed in.
    if (ctx->wants_keyboard_input()) {
      typing.focused_field = "text-field";
      if (tab) {
        const canvas::DocView& view = app.view_state.views[*app.docs.active];
        if (view.line_editor && ctx->has_focus(tools::edit_text_ui::field_id())) {
          typing.focused_field = std::string(shortcuts::kEditTextField);
          typing.field_text_changed = view.line_editor->text != view.line_editor->applied_text;
          typing.field_typing_to_redo =
              editing::has_typing_to_redo(*ctx, tools::edit_text_ui::field_id(), view.line_editor->text);
        } else if (const auto& d = view.content.draft;
                   d && ctx->has_focus(tk::Id::from(shortcuts::kAddedTextField))) {
          typing.focused_field = std::string(shortcuts::kAddedTextField);
          typing.field_text_changed = d->typed();
          typing.field_typing_to_redo =
              editing::has_typing_to_redo(*ctx, tk::Id::from(shortcuts::kAddedTextField), d->text);
        }
      }
    }
    typing.shift_held = input.modifiers.shift;
    typing.command_enabled = [this](std::string_view id) { return app.command_enabled(id); };
    // Every command with a shortcut answers, the ones not built with their
    // toast, so a key press is never silently lost. The presses they took
    // leave the frame's input, so no widget acts on them as well.
    // The Combine grid sizes its cards with Ctrl and Plus or Minus, Shift
    // held or not: the page turns that share the chords need a document.
    const bool combine_grid_keys =
        app.parts().combining().in_front() && app.prefs.combine_grid && !app.parts().combining().workflow.files.empty();
    for (const std::string& id : shortcuts::command_shortcuts(keys, typing)) {
      if (combine_grid_keys && (id == "page.rotate" || id == "page.rotate_ccw")) continue;
      consume_chord(input, id);
      app.dispatch_command(*ctx, id);
    }
  }

  // Escape leaves full screen, whatever has the keyboard; the press stays
  // for the page view and the widgets. Combine's page preview takes it to
  // close itself, and the window stays full screen.
  const bool combine_preview = app.parts().combining().in_front() && app.parts().combining().workflow.tab.preview.has_value();
  if (app.full_screen.on && !combine_preview && input.key_pressed(tk::Key::Escape)) {
    app.set_full_screen(false);
    app.full_screen.left_by_escape = true;
  }
  if (!tab) return;
  tool_keys();
  app.parts().tables().canvas_input(*ctx);
}

bool FrameHost::nudge_objects() {
  if (!std::holds_alternative<state::tool::EditText>(app.tools.quick_tool)) return false;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  const auto* doc = app.docs.session.get(view.doc);
  return doc != nullptr && tools::object_ui::nudge_keys(*ctx, view, *doc);
}

void FrameHost::nudge_comment() {
  tk::InputState& input = ctx->input();
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  const auto& chosen = view.comments.selected;
  if (!chosen || !view.comments.also_selected.empty() || ctx->wants_keyboard_input() ||
      view.requests.edit_waiting())
    return;
  const auto* doc = app.docs.session.get(view.doc);
  if (doc == nullptr || chosen->first >= doc->info().pages.size()) return;
  const auto& annotations = doc->info().annotations;
  const auto it = std::find_if(annotations.begin(), annotations.end(), [&](const auto& a) {
    return a.page == chosen->first && a.index == chosen->second;
  });
  // Text markup belongs to the text it marks.
  if (it == annotations.end() || it->subtype == "Highlight" || it->subtype == "Underline" ||
      it->subtype == "StrikeOut" || it->subtype == "Squiggly")
    return;
  const auto shown = std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                                  [&](const canvas::PageOnScreen& p) { return p.page == chosen->first; });
  if (shown == view.pages_on_screen.end()) return;
  shortcuts::FrameKeys keys = frame_keys(input);
  const std::array<float, 2> by = shortcuts::nudge(keys);
  if (by[0] == 0.0f && by[1] == 0.0f) return;
  input.remove_if([](const tk::Event& event) {
    const auto* key = std::get_if<tk::event::Key>(&event);
    if (!key || !key->pressed || key->modifiers.ctrl || key->modifiers.command || key->modifiers.alt) return false;
    return key->key == tk::Key::ArrowLeft || key->key == tk::Key::ArrowRight || key->key == tk::Key::ArrowUp ||
           key->key == tk::Key::ArrowDown;
  });
  // One screen point whatever the zoom and the turns: the screen offset
  // through the inverse of the page's own mapping at that page.
  const auto& page = doc->info().pages[chosen->first];
  const auto xf = canvas::xform::PageXform::of(shown->rect, page, view.rotation);
  const tk::Vec2 o = xf.user_to_screen(page, 0, 0);
  const tk::Vec2 ux = xf.user_to_screen(page, 1, 0) - o;
  const tk::Vec2 uy = xf.user_to_screen(page, 0, 1) - o;
  const double det = double(ux.x) * uy.y - double(ux.y) * uy.x;
  if (std::abs(det) < 1e-9) return;
  const double dx = (double(by[0]) * uy.y - double(by[1]) * uy.x) / det;
  const double dy = (double(ux.x) * by[1] - double(ux.y) * by[0]) / det;
  view.requests.queue_edit(quarn_engine::edit::MoveComment{{chosen->first, chosen->second}, {dx, dy}});
}

void FrameHost::tool_keys() {
  tk::InputState& input = ctx->input();
  const canvas::DocView& view = app.view_state.views[*app.docs.active];
  const bool keys_allowed = !input.modifiers.any() && !app.palette.open && !ctx->wants_keyboard_input() &&
                            !view.field_editors.focus && !state::tool_is(app.tools, "ocr_tables");
  shortcuts::tool_keys(app.tools.quick_tool, app.tools.space_hand_return,
                       keys_allowed && input.key_down(tk::Key::Space), frame_keys(input), keys_allowed);
}
bool FrameHost::process_pending_edits() { return app.process_pending_edits(); }
bool FrameHost::commit_form_typing() { return app.commit_form_typing(); }
void FrameHost::execute(const std::string& command) { app.execute(command); }
std::size_t FrameHost::tab_count() const { return app.docs.tabs.size(); }
std::optional<std::size_t> FrameHost::active_tab() const { return app.docs.active; }
std::optional<quarn_engine::doc_state::DocId> FrameHost::tab_document(std::size_t tab) const {
  if (tab >= app.docs.tabs.size()) return std::nullopt;
  return app.docs.tabs[tab].doc;
}
bool FrameHost::window_focused() const { return ctx == nullptr || ctx->input().window_focused; }

// ---- Picker host ----

std::optional<std::uint64_t> PickerHost::change_counter(pk::DocId doc) const {
  const auto* d = app.docs.session.get(doc);
  if (d == nullptr) return std::nullopt;
  return d->changes();
}
std::optional<pk::DocId> PickerHost::active_document() const { return active_doc(app); }
bool PickerHost::has_pending_opens() const { return !app.docs.pending.empty(); }
void PickerHost::notify_tr(std::string_view english) { app.notify_tr(english); }
void PickerHost::notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& p) {
  app.notify_fmt(english, p);
}

// ---- Drop host ----

bool DropHost::dialog_open() const { return app.busy(); }
std::optional<drops::DocId> DropHost::active_document() const { return active_doc(app); }
bool DropHost::organize_mode() const {
  const canvas::DocView* view = active_view(app);
  return view && view->organize;
}
bool DropHost::can_take_pages(drops::DocId doc) const {
  const auto* document = app.docs.session.get(doc);
  return document && document->has_object_layer();
}
std::optional<weft_ui::tk::Rect> DropHost::pages_panel_rect() const {
  const canvas::DocView* view = active_view(app);
  return view ? view->thumbs_rect : std::nullopt;
}
std::optional<weft_ui::tk::Vec2> DropHost::pointer_pos() const {
  const weft_ui::tk::Context* ctx = app.frame_context();
  return ctx ? ctx->input().pointer_pos : std::nullopt;
}
std::optional<std::size_t> DropHost::insertion_slot(drops::InsertTarget target) const {
  const canvas::DocView* view = active_view(app);
  if (!view) return std::nullopt;
  switch (target) {
    case drops::InsertTarget::OrganizeGrid:
      if (!view->organize) return std::nullopt;
      break;
    case drops::InsertTarget::PagesPanel:
      if (!view->thumbs_rect) return std::nullopt;
      break;
  }
  return view->file_drop_gap;
}
std::size_t DropHost::page_count(drops::DocId doc) const {
  const auto* document = app.docs.session.get(doc);
  return document ? document->info().pages.size() : 0;
}
void DropHost::open_path_request(const std::filesystem::path& path) {
  open::open_path_request(app.docs, path, std::nullopt, std::nullopt);
}
std::expected<void, std::string> DropHost::schedule_open_bytes(std::string name, drops::Bytes bytes) {
  auto opened = open::open_bytes_with_focus(app.docs, name, std::nullopt, std::move(bytes), true);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return {};
}
void DropHost::notify_tr(std::string_view english) { app.notify_tr(english); }
void DropHost::notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& p) {
  app.notify_fmt(english, p);
}
void DropHost::request_repaint() {
  if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
}
void DropHost::set_insertion_point(std::size_t page) {
  if (app.docs.active && *app.docs.active < app.view_state.views.size())
    app.view_state.views[*app.docs.active].pending_insert = page;
}
void DropHost::insert_each(std::vector<drops::InsertItem> items) { app.parts().file_work().insert_each(std::move(items)); }

}  // namespace app
}  // namespace quarn_desktop
