#pragma once
// The desktop program's one application object. It owns the engine session
// with every open document, a view per tab, the preferences, the recovery
// state and the window's remembered geometry, and it is driven by the window
// loop on the UI thread: one frame() per frame (the logic step, then the
// drawing), save() every 30 seconds and at exit, close_requested() when the
// window system asks to close, shutdown() before it is destroyed.
//
// Workers never touch it: they report through the channels and shared cells
// it holds, and wake the loop through the repaint handle it hands them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/app/window.hpp"
#include "quarn_desktop/tools/tool_asks.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/commands/deferred.hpp"
#include "quarn_desktop/control/control.hpp"
#include "quarn_desktop/editing/close.hpp"
#include "quarn_desktop/palette/palette.hpp"
#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "quarn_desktop/persist/recent_check/recent_check.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/entry/command_line.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/instance/inbox.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_desktop/persist/window_state.hpp"
#include "quarn_desktop/persist/recovery/crash_recovery.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/chrome/full_screen.hpp"
#include "quarn_desktop/persist/paper.hpp"
#include "weft_menu/model.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct AreaAsk;
}
namespace quarn_desktop::panels {
struct InspectorRequests;
}
namespace quarn_desktop::app {
struct Hosts;  // the module hosts, defined with the application's sources
struct Asked;  // what widgets asked for while the frame drew (app/asked.hpp)
struct Parts;  // the feature parts, one object per feature (app/parts.hpp)
}  // namespace quarn_desktop::app

namespace quarn_desktop {

class QuarnApp final : public services::Services {
  // What the modules ask of the application (app/hosts.hpp); first, since
  // the recovery state is built on one of them.
  std::unique_ptr<app::Hosts> hosts_;

 public:
  // Fixed defaults only: nothing is read from disk, no thread is started;
  // the one machine fact is the system's paper, computed once per process.
  static std::unique_ptr<QuarnApp> create();
  QuarnApp(const QuarnApp&) = delete;
  QuarnApp& operator=(const QuarnApp&) = delete;
  ~QuarnApp() override;
  // ---- Driven by the window loop ----
  void frame(weft_ui::tk::Ui& ui, app::WindowRequests& out);
  void logic(weft_ui::tk::Context& ctx, app::WindowRequests& out);
  void ui(weft_ui::tk::Ui& ui, app::WindowRequests& out);
  void set_window_info(app::WindowInfo info) { window_info_ = std::move(info); }
  const app::WindowInfo& window_info() const { return window_info_; }
  void save();
  bool close_requested();
  // The quit shortcut's and the control channel's quit: true when the window
  // closes now, false when the unsaved-work question is shown first.
  bool request_quit(app::WindowRequests& out);
  bool wants_frames() const;
  void shutdown();
  // Notices and the window's title.
  void notify(std::string text) override { docs.notices.notify(std::move(text)); }
  void notify_tr(std::string_view english) override { docs.notices.notify_tr(english); }
  void notify_fmt(std::string_view english, const notify::Pairs& pairs) override {
    docs.notices.notify_fmt(english, pairs);
  }
  std::string title() const;
  void sync_titles(app::WindowRequests& out);
  // ---- Documents and tabs ----
  bool has_unsaved_work(std::size_t tab) const;
  // Before tabs close: the text box being typed in the tab of `doc` (every
  // tab's, without one) goes into its document, so the save prompt asks
  // about an edited item's text as about any change. False when a box
  // could not go in; its tab is then in front and the close waits.
  bool finish_text_boxes_before_closing(std::optional<DocId> doc = std::nullopt);
  bool busy() const;
  // Brings the views in step with the tabs: one view per tab, in the tabs'
  // order, a new one for a tab that has none.
  void sync_views();
  // Opens the bytes as a new, unsaved, active tab named `name` and shows
  // `message` (looked up in the UI language); false, with the notice, when
  // they do not open.
  bool open_created(const std::string& name, std::shared_ptr<const quarn_cos::Contents> bytes,
                    std::string_view message) override;
  std::expected<void, std::string> open_created_bytes(const std::string& name,
                                                      std::shared_ptr<const quarn_cos::Contents> bytes) override;
  // Closes the view: its file joins the recently closed paths, and the tab
  // to its right (or the new last one) becomes active when it was.
  void close_tab(std::size_t tab);
  // Moves a view; `to` counts positions after it was taken out. The active
  // document stays the same document.
  void move_tab(std::size_t from, std::size_t to);
  // The page display named at launch, for the last document opened with a
  // display; refused with the layout message when the token names none.
  std::expected<void, std::string> set_launch_layout(std::string_view token);
  void close_combine_tab();  // the Combine tab's close button
  void files_dropped(std::vector<std::string> paths);
  // Asks for a file and embeds it in the active document (app/inspect_panels.cpp).
  void attach_file_dialog();

  // ---- Commands, tools and modes ----
  // Carries out one command of the engine's table on the UI thread: false
  // when the id is unknown, refused, not available in this build, or its
  // operation failed (the reason is then already shown); true when it ran
  // or an internal error stopped it (that too is already shown).
  bool execute(std::string_view id);
  // The same, with what it came to, for the control channel.
  commands::Executed execute_reporting(std::string_view id);
  // The menu bar's and the shortcuts' way in: while a form field of the
  // active tab is being typed into, the command waits for the typing to be
  // committed and then runs for that document only.
  void dispatch_command(weft_ui::tk::Context& ctx, std::string_view id);
  // Whether the command can run now: its rule for the active document and
  // the desktop's own conditions (a selection to copy, two pages for the
  // cover page, view history to step through).
  bool command_enabled(const quarn_engine::commands::CommandSpec& spec) const;
  // Whether the id is a command this build carries out and can run now.
  bool command_enabled(std::string_view id) const;
  // Whether this build has an action for the id at all.
  static bool has_action(std::string_view id);
  // Why a greyed command is greyed, as execute would say it: the unmet
  // requirement, else that it is not available yet; none when it can run.
  std::optional<std::string> disabled_reason(const quarn_engine::commands::CommandSpec& spec) const;
  // A catalogue entry's way in: a tool that needs a document asks for one
  // on the home screen first; everything ends in execute.
  void run_command(std::string_view id) override;
  // The way in for widgets while the frame draws: drawing only asks, and
  // the frame carries the commands out once everything is drawn, in the
  // order asked: through `dispatch_command` (so a command waits in
  // `deferred` while a form field is typed into) or, for a catalogue
  // entry, through `run_command`.
  void ask(std::string_view id);
  void ask_catalogue(std::string_view id);
  // What a tab of the strip asked for, carried out in the same queue.
  void ask(chrome::TabIntent intent);
  // Everything the tab strip asked for: its tabs, its commands and the
  // dialog one of its buttons opens.
  void ask(chrome::TabStripAsks asks);
  // What a click on the home screen asked for, the same way.
  void ask(home::Intent intent);
  // An entry chosen in the main menu: the menu carries it out at the start
  // of the next frame, before anything is drawn, so that the click that
  // chose it is not also read by what it opens.
  void ask_menu(weft_keymap::command::CommandRef command);
  void ask(panels::ToolAsk ask);  // what the mode bar and the Tools pane asked of the tools
  // What the Inspector's views asked for on the view of `doc`; nothing is
  // done when that view has gone by then.
  void ask(panels::InspectorRequests requests, DocId doc);
  // What the document area asked for (canvas::AreaAsk).
  void ask(canvas::AreaAsk ask);
  // The frame's step after drawing that carries them out; a test that
  // draws one part of the window alone takes it itself.
  void carry_out_asked(weft_ui::tk::Context& ctx);
  // Activates the next (or previous) tab, wrapping.
  void step_tab(bool forward);
  // The per-frame step: the active view's waiting edits, then its page
  // command; false when a waiting edit was refused.
  bool process_pending_edits();
  // Carries out the view's page command (app/organise.cpp), taken out of
  // its slot first; false when the operation it ran failed.
  bool run_page_command(canvas::DocView& view);
  // ---- Queued edits, typing commits, undo and redo (apply_and_undo.cpp) ----
  // Commits the active view's waiting edits and form-field typing before a
  // command runs; false stops the caller, the typed text kept in its editor.
  bool commit_form_typing() override;
  // The same for the view showing `doc`, which becomes the active tab when
  // it has something to commit; true when no view shows it.
  bool commit_typing_in(DocId doc);
  // One step back or forward at the finest level the user works at; false
  // when nothing was undone or redone (the reason is then shown).
  bool undo();
  bool redo();
  // The document's undo or redo step, after the pending editors are
  // committed as edits of their own.
  bool history_step(bool undo);
  void select_tool(std::string_view tool);
  void switch_mode(state::Mode mode, bool full = true);
  void expand_all_tools();
  // The Tools pane back on the All tools list: no group, the All tools mode
  // (set directly, without the mode switch's other effects). Adding or
  // editing text ends: a paragraph open in the active view's editor goes in
  // as one edit first, so its typing is kept, and the page tool is Select.
  void back_to_all_tools();
  void choose_right_panel(std::optional<state::RightPanel> panel) override;
  bool is_preparing() const;
  // ---- What the features reach (services::Services) ----
  void request_repaint() override;
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint_signal() override;
  // Another frame after `delay`, as the workers' polls ask.
  void request_repaint_after(std::chrono::steady_clock::duration delay) override;
  // Enters or leaves full screen for the active tab (Escape, the view command).
  void set_full_screen(bool on);
  open::AppState& documents() override { return docs; }
  canvas::DocView* front_view() override;
  canvas::DocView* view_showing(DocId doc) override;
  prefs::Preferences& preferences() override { return prefs; }
  state::ToolState& tool_state() override { return tools; }
  weft_ui::tk::Context* frame_context() override { return frame_ctx_; }
  platform::pickers::Pickers& file_pickers() override { return pickers; }
  platform::pickers::Host& picker_host() override;
  std::optional<state::RightPanel> right_panel() const override { return tools.right_panel; }
  bool apply_edit(quarn_engine::edit::Edit edit) override;
  void open_dialog(state::Dialog dialog) override { dialog_state.dialog = dialog; }
  std::uint64_t dialog_generation() const override { return dialog_state.generation; }
  void ask_file(platform::pickers::Ask ask, bool for_front_document,
                std::function<void(const std::filesystem::path&)> chosen) override;
  void ask_file_dialog(platform::pickers::Ask ask, bool for_front_document,
                       std::function<void(const std::filesystem::path&)> chosen) override;
  // Who draws each dialog (app/dialog_registry.cpp).
  const dialogs::Registry* registry() const { return &dialog_registry_; }
  // What the application's own sources share among themselves (app/hosts.hpp).
  app::Hosts& hosts();
  // The features' parts, one per feature (app/parts.hpp).
  app::Parts& parts() { return *parts_; }
  const app::Parts& parts() const { return *parts_; }
  // ---- Preferences ----
  std::string persist() const;
  void restore(std::string_view text);
  prefs::KeyValueStore& store() { return store_; }
  // ---- State ----
  open::AppState docs;                 // session, tabs, toasts, pending opens
  canvas::ViewState view_state;        // the views, one per entry of docs.tabs
  chrome::TabsState tab_state;         // closed files, window buttons, reveals
  // The display named with --layout beside --two-paged, until it is settled.
  std::optional<Display> launch_layout;
  prefs::Preferences prefs;
  // The date pattern being typed in Preferences while it differs from the
  // stored one or is not valid yet; never saved.
  std::optional<std::string> pending_date_pattern;
  persist::paper::Paper default_paper = persist::paper::Paper::A4;
  persist::recovery::CrashRecovery recovery;
  persist::window_state::WindowState window_state;
  // The UI control channel: none until the start-up code starts it. The
  // frame serves its requests among its own steps and lets it finish after
  // the drawing.
  std::optional<control::Control> control_channel;
  // The open dialog, its change count, the save prompt's selection and a
  // pending full-screen request.
  dialogs::DialogState dialog_state;
  bool ready = false;
  // The toolkit zoom of the interface size last handed over; none before the first frame.
  std::optional<float> applied_zoom;
  state::ToolState tools;  // mode, tools and panels: their one owner
  // Background jobs (the folder scan) run at once on the UI thread.
  bool synchronous_jobs = false;
  // The hotbar's run-only part (its record is prefs.hotbar) and the tool
  // each of its group buttons shows.
  hotbar::RunState hotbar_run;
  hotbar::ToolMemory hotbar_tools;
  palette::State palette;
  std::vector<commands::DeferredCommand> deferred;
  platform::pickers::Pickers pickers;
  persist::recent_check::RecentCheck recent_check;
  bool quitting = false;
  chrome::full_screen::State full_screen;  // whether only the document area is drawn, and the rest
  std::string window_title;
  // Stands in for the file pickers' answer when set.
  std::optional<std::string> preset_picker_path;
  std::shared_ptr<instance::Inbox> inbox;
  std::shared_ptr<instance::WindowRequests> window_requests;
  app::Clock clock;

 private:
  QuarnApp();
  // Applies the view's waiting edits, the committed typing first; false
  // when one of them was refused.
  bool apply_queued_edit(std::size_t view);
  // Puts the text box being typed in the view into the document as its ✓
  // would, the box and its placement back when the edit is refused; text
  // the fonts can't draw keeps the box open and says so. False when it
  // could not go in.
  bool finish_text_box(std::size_t view);
  dialogs::Registry dialog_registry_;
  // What is asked for while the frame draws, carried out after it.
  std::unique_ptr<app::Asked> asked_;
  std::unique_ptr<app::Parts> parts_;
  prefs::KeyValueStore store_;
  app::WindowInfo window_info_;
  weft_ui::tk::Context* frame_ctx_ = nullptr;  // the context of the frame being run
  // Full screen entered or left since the window was last told: every way
  // in or out (keys, menus, buttons, prompt, control channel) ends here, and
  // the window hears of it at the end of the frame.
  std::optional<bool> window_full_screen_;
  bool shut_down_ = false;
};

}  // namespace quarn_desktop
