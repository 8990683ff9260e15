// Commands, tools and modes of the application object, the pickers, the
// dropped files and the module hosts they go through.

#include <algorithm>

#include "hosts.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/keys.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;
namespace pk = platform::pickers;
namespace cmd = quarn_engine::commands;

namespace {

// The commands this build carries out; every other one says it is not
// available yet.
constexpr std::string_view kBuilt[] = {"file.open",
                                       "file.close",
                                       "view.palette",
                                       "view.next_tab",
                                       "view.previous_tab",
                                       "view.layout.single",
                                       "view.layout.two_up",
                                       "view.continuous",
                                       "view.page_gaps",
                                       "view.layout.cover",
                                       "view.fit_width_scrolling",
                                       "view.fit_one_page",
                                       "view.fit_visible",
                                       "view.next_view",
                                       "view.previous_view",
                                       "edit.copy"};

// The commands that act on the page view of the active tab.
bool is_view_command(std::string_view id) {
  return id.starts_with("view.layout.") || id.starts_with("view.fit_") || id == "view.continuous" ||
         id == "view.page_gaps" || id == "view.next_view" || id == "view.previous_view";
}

bool built(std::string_view id) {
  return std::ranges::find(kBuilt, id) != std::ranges::end(kBuilt);
}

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

}  // namespace

// ---- Commands ----

void QuarlApp::run_command(std::string_view id) {
  commands::run_command(hosts_->commands, id);
}

bool QuarlApp::command_enabled(std::string_view id) const {
  if (!built(id)) return false;
  if (id == "file.close") return docs.active.has_value();
  if (is_view_command(id)) return docs.active && *docs.active < docs.tabs.size();
  return true;
}

void QuarlApp::execute_command(std::string_view id) {
  if (id == "file.open") {
    commands::FileRequest request;
    if (const cmd::CommandSpec* spec = cmd::command(id)) request = commands::file_first_request(*spec);
    request.filters.resize(1);  // PDF only: conversion is not part of this build
    request.command.clear();
    show_picker(std::move(request));
  } else if (id == "view.palette") {
    palette.open = !palette.open;
  } else if (id == "view.next_tab") {
    switch_tab(1);
  } else if (id == "view.previous_tab") {
    switch_tab(-1);
  } else if (is_view_command(id)) {
    view_command(id);
  } else if (id == "edit.copy") {
    copy_selected_text();
  } else if (id == "file.close" && docs.active && !has_unsaved_work(*docs.active)) {
    close_active_tab();
  } else {
    // Closing a tab with unsaved work needs the save question for one tab,
    // which is not part of this build: the work is never dropped unasked.
    notify(commands::not_available_text(id));
  }
}

// The view commands on the active tab's view; each layout change keeps the
// current page at the top of the area.
void QuarlApp::view_command(std::string_view id) {
  sync_views();
  if (!docs.active || *docs.active >= views.size()) return;
  canvas::DocView& view = views[*docs.active];
  auto re_anchor = [&] { view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f}; };
  if (id == "view.layout.single" || id == "view.layout.two_up") {
    view.set_display(id == "view.layout.two_up" ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single,
                     view.continuous);
  } else if (id == "view.continuous") {
    view.set_display(view.layout, !view.continuous);
  } else if (id == "view.page_gaps") {
    view.set_page_gaps(!view.page_gaps);
  } else if (id == "view.layout.cover") {
    if (view.layout != canvas::PageLayout::TwoUp && !view.cover) {
      notify_tr("Switch to two-page view first to show the cover page");
      return;
    }
    view.cover = !view.cover;
    re_anchor();
  } else if (id == "view.fit_width_scrolling") {
    view.set_display(canvas::PageLayout::Single, true);
    view.fit = canvas::Fit::Width;
    re_anchor();
  } else if (id == "view.fit_one_page") {
    view.set_display(canvas::PageLayout::Single, false);
    view.fit = canvas::Fit::Page;
    re_anchor();
  } else if (id == "view.fit_visible") {
    auto started = canvas::zoom::fit_visible(view, docs.session.get(view.doc));
    if (!started) notify_fmt("Couldn't fit the visible content: {e}", {{"e", started.error()}});
  } else if (id == "view.next_view" || id == "view.previous_view") {
    view.view_history(id == "view.next_view");
  }
}

void QuarlApp::switch_tab(int step) {
  if (docs.tabs.empty()) return;
  const auto count = static_cast<long>(docs.tabs.size());
  long from = docs.active ? static_cast<long>(*docs.active) : (step > 0 ? -1 : count);
  docs.active = static_cast<std::size_t>(((from + step) % count + count) % count);
}

void QuarlApp::close_active_tab() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  std::size_t tab = *docs.active;
  DocId doc = docs.tabs[tab].doc;
  docs.tabs.erase(docs.tabs.begin() + static_cast<long>(tab));
  docs.session.close(doc);
  // A clean document's snapshot has nothing left to recover.
  recovery.forget_recovery(doc.value);
  sync_views();
  if (docs.tabs.empty())
    docs.active.reset();
  else
    docs.active = std::min(tab, docs.tabs.size() - 1);
}

void QuarlApp::select_tool(std::string_view tool) {
  commands::select_tool(tools, hosts_->commands, tool);
}
void QuarlApp::switch_mode(state::Mode mode, bool full) {
  commands::switch_mode(tools, hosts_->commands, mode, full);
}
void QuarlApp::expand_all_tools() { commands::expand_all_tools(tools, hosts_->commands); }
void QuarlApp::toggle_side_panel() { commands::toggle_side_panel(tools); }
void QuarlApp::choose_right_panel(std::optional<state::RightPanel> panel) {
  commands::choose_right_panel(tools, panel);
}
bool QuarlApp::is_preparing() const { return commands::is_preparing(tools); }

void QuarlApp::show_picker(commands::FileRequest request) {
  std::optional<std::string> command;
  if (!request.command.empty()) command = request.command;
  pk::Ask ask = ask_for(request, !command);
  pk::ask(pickers, hosts_->pickers, std::move(ask), std::nullopt,
          [this, command = std::move(command)](pk::Host&, pk::Paths paths) {
            for (const auto& path : paths) open::open_path_request(docs, path, command, std::nullopt);
          });
}

// The shortcut step, the palette's keys and the deferred commands.
void QuarlApp::step_commands(tk::Context& ctx) {
  hosts_->frame.ctx = &ctx;
  // The system's copy key outside a text field copies the page text
  // selected in the active tab.
  const bool copy_key = std::ranges::any_of(
      ctx.input().events, [](const tk::Event& e) { return std::holds_alternative<tk::event::Copy>(e); });
  if (copy_key && !ctx.wants_keyboard_input() && docs.active && *docs.active < views.size() &&
      (!views[*docs.active].selection.text_selection.is_none() || views[*docs.active].selection.all_pages_selected))
    run_command("edit.copy");
  commands::Blockers blockers;
  blockers.palette_open = palette.open;
  blockers.dialog_open = dialog_state.dialog.has_value();
  blockers.close_pending = pending_close.has_value();
  blockers.link_prompt = docs.link_prompt.has_value();
  blockers.remote_link_waiting = docs.remote_link.has_value();
  commands::shortcuts_and_deferred(deferred, blockers, hosts_->frame);
  hosts_->frame.ctx = nullptr;
}

// ---- Files dropped on the window ----

void QuarlApp::files_dropped(std::vector<std::string> paths) {
  if (paths.empty()) return;
  std::vector<app::drops::DroppedItem> items;
  items.reserve(paths.size());
  for (auto& path : paths) items.push_back({std::filesystem::path(std::move(path)), {}});
  app::drops::dropped_files(drops, hosts_->drops, std::move(items));
}

namespace app {

// ---- Commands and palette host ----

std::optional<quarn_engine::doc_state::DocId> CommandHost::active_tab() const {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return std::nullopt;
  return app.docs.tabs[*app.docs.active].doc;
}
bool CommandHost::command_enabled(const cmd::CommandSpec& spec) const { return app.command_enabled(spec.id); }
void CommandHost::execute(std::string_view id) { app.execute_command(id); }
void CommandHost::toast(std::string text) { app.notify(std::move(text)); }
bool CommandHost::picker_open() const { return app.pickers.open() || !app.pickers.waiting.empty(); }
void CommandHost::show_picker(commands::FileRequest request) { app.show_picker(std::move(request)); }
// The pickers queue a request themselves while another dialog is open, and
// say so.
bool CommandHost::queue_picker(commands::FileRequest request) {
  app.show_picker(std::move(request));
  return true;
}
void CommandHost::select_tool(std::string_view group) { app.select_tool(group); }
void CommandHost::run_command(std::string_view id) { app.run_command(id); }

// ---- Frame host ----

void FrameHost::shortcuts() {
  if (ctx == nullptr) return;
  canvas::scroll_speed::set_line_speed(app.prefs.scroll_speed, *ctx);
  // The page view's keys first: the ones it takes (history, zoom, find
  // steps) are not also read as command shortcuts.
  if (app.docs.active && *app.docs.active < app.views.size())
    canvas::navigation::shortcuts(app.views[*app.docs.active], *ctx, app.prefs.scroll_speed);
  shortcuts::FrameKeys keys = frame_keys(ctx->input());
  // Every command with a shortcut answers, the ones not built with their
  // toast, so a key press is never silently lost.
  for (const std::string& id : shortcuts::command_shortcuts(keys, shortcuts::TypingState{})) app.run_command(id);
}
void FrameHost::execute(const std::string& command) { app.run_command(command); }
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
  return d->changes;
}
std::optional<pk::DocId> PickerHost::active_document() const { return app.hosts_->commands.active_tab(); }
bool PickerHost::has_pending_opens() const { return !app.docs.pending.empty(); }
void PickerHost::notify_tr(std::string_view english) { app.notify_tr(english); }
void PickerHost::notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& p) {
  app.notify_fmt(english, p);
}

// ---- Drop host ----

bool DropHost::dialog_open() const { return app.busy(); }
std::optional<drops::DocId> DropHost::active_document() const { return app.hosts_->commands.active_tab(); }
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
  if (app.frame_ctx_ != nullptr) app.frame_ctx_->request_repaint();
}

}  // namespace app
}  // namespace quarn_desktop

namespace quarn_desktop {

void QuarlApp::copy_selected_text() {
  if (!docs.active || *docs.active >= views.size()) return;
  canvas::DocView& view = views[*docs.active];
  const auto& held = view.cache.page_text;
  canvas::selection::ViewFacts facts;
  facts.continuous = view.continuous;
  facts.organize = view.organize;
  facts.page_count = view.page_count;
  facts.current_page = view.current_page;
  facts.texts = [&held](std::size_t page) -> const quarn_render::text::PageText* {
    auto it = held.find(page);
    return it == held.end() ? nullptr : it->second.get();
  };
  if (view.selection.all_pages_selected) {
    // Pages whose text is not read yet are read on the copy thread.
    for (std::size_t page = 0; page < view.page_count; ++page)
      if (!facts.texts(page)) {
        if (const auto* doc = docs.session.get(view.doc))
          document_copy.start_document(view, *doc, frame_ctx_ ? frame_ctx_->repaint_signal() : nullptr);
        return;
      }
  }
  document_copy.cancel();
  auto text = canvas::selection::selected_text(view.selection, facts);
  if (!text) {
    notify_tr("Select some text to copy first");
    return;
  }
  if (frame_ctx_) frame_ctx_->copy_text(std::move(*text));
}

}  // namespace quarn_desktop
