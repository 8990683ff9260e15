#pragma once
// The application object as each module's Host: thin adapters over QuarnApp,
// so that the modules' like-named members (notify_tr, execute, …) never
// collide on the object itself.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/drops/drops.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "quarn_desktop/platform/motion.hpp"

namespace quarn_desktop::app {

struct CommandHost final : commands::Host, palette::Host {
  explicit CommandHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;

  std::optional<quarn_engine::doc_state::DocId> active_tab() const override;
  bool command_enabled(const quarn_engine::commands::CommandSpec& spec) const override;
  // As the menus show it: Undo and Redo name the front document's step.
  std::string current_label(const quarn_engine::commands::CommandSpec& spec) const override;
  void execute(std::string_view id) override;
  void toast(std::string text) override;
  bool picker_open() const override;
  void show_picker(commands::FileRequest request) override;
  bool queue_picker(commands::FileRequest request) override;
  void select_tool(std::string_view group) override;
  void run_command(std::string_view id) override;
  void set_organize(bool open) override;  // app/organise.cpp
  // The Combine screen is showing: its tab open and in front, no document
  // tab selected.
  bool combine_open() const override;
};

struct FrameHost final : commands::FrameHost {
  explicit FrameHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;
  weft_ui::tk::Context* ctx = nullptr;  // of the frame being run

  void shortcuts() override;
  bool process_pending_edits() override;
  bool commit_form_typing() override;
  void execute(const std::string& command) override;
  std::size_t tab_count() const override;
  std::optional<std::size_t> active_tab() const override;
  std::optional<quarn_engine::doc_state::DocId> tab_document(std::size_t tab) const override;
  bool window_focused() const override;

 private:
  // V, H and the hand held on Space, in a frame with a document tab.
  void tool_keys();
  // The arrows move the one selected comment (not a text markup) by screen
  // points, ten with Shift.
  bool nudge_objects();
  void nudge_comment();
};

struct PickerHost final : platform::pickers::Host {
  explicit PickerHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;
  std::shared_ptr<weft_ui::tk::RepaintSignal> signal;  // the latest frame's

  std::optional<std::uint64_t> change_counter(platform::pickers::DocId doc) const override;
  std::optional<platform::pickers::DocId> active_document() const override;
  bool has_pending_opens() const override;
  void notify_tr(std::string_view english) override;
  void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& p) override;
  std::shared_ptr<weft_ui::tk::RepaintSignal> repaint() const override { return signal; }
};

struct DropHost final : drops::Host {
  explicit DropHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;

  bool dialog_open() const override;
  std::optional<drops::DocId> active_document() const override;
  // Files dropped on the organise grid go into the gap the grid found
  // under the pointer.
  bool organize_mode() const override;
  // Files dropped on the page thumbnails go into the gap the list found
  // under the pointer.
  std::optional<weft_ui::tk::Rect> pages_panel_rect() const override;
  std::optional<weft_ui::tk::Vec2> pointer_pos() const override;
  bool can_take_pages(drops::DocId doc) const override;
  std::optional<std::size_t> insertion_slot(drops::InsertTarget target) const override;
  std::size_t page_count(drops::DocId doc) const override;
  void open_path_request(const std::filesystem::path& path) override;
  std::expected<void, std::string> schedule_open_bytes(std::string name, drops::Bytes bytes) override;
  void notify_tr(std::string_view english) override;
  void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& p) override;
  void request_repaint() override;
  void set_insertion_point(std::size_t page) override;
  void insert_each(std::vector<drops::InsertItem> items) override;
  bool combine_screen_shown() const override;
  void add_folder_to_combine(const std::filesystem::path& folder) override;
  void combine_use_paths(std::vector<std::filesystem::path> paths) override;
  void combine_use_files(std::vector<std::pair<std::string, drops::Bytes>> files) override;
  // A picture dropped on the signature dialog's Image tab (app/fill_sign_app.cpp).
  drops::SignaturePage signature_page() const override;
  drops::SignatureResult parse_signature(drops::SignaturePage page, drops::Bytes bytes) override;
  void use_signature(drops::SignaturePage page, drops::SignatureResult parsed) override;
};

// What the file watch asks of the application: the views with their
// files, and the reload of one of them from new bytes (app/file_watching.cpp).
struct WatchHost final : platform::file_watch::WatchHost {
  explicit WatchHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;

  std::vector<View> views() const override;
  bool reload_changed_files() const override;
  bool has_gui_context() const override;
  std::function<void()> repaint_handle() const override;
  bool has_unsaved_work(std::size_t view) const override;
  bool current_bytes_equal(platform::file_watch::DocId doc, std::span<const std::uint8_t> bytes) const override;
  void set_disk_changed(std::size_t view) override;
  void reload_view(std::size_t view, platform::file_watch::SharedBytes bytes) override;
  void notify(std::string text, std::vector<std::pair<std::string, std::string>> args) override;
};

// What the open code asks of the application once a document is open: the
// new tab's view and its display, a destination to show, the command to run
// after the open, the converters of pictures and text files, the end of a
// recovery and the save dialog for an attachment (app/app.cpp, app/tabs.cpp,
// app/inspect_panels.cpp).
struct OpenHost final : open::OpenHost {
  explicit OpenHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;

  void set_display(std::size_t tab, const Display& display) override;
  void execute(const std::string& command) override;
  bool busy() const override;
  std::optional<std::expected<DocId, std::string>> open_converted(
      const std::string& name, const std::optional<std::string>& path,
      const open::open_worker::SharedBytes& bytes) override;
  void go_to_dest(std::size_t tab, const RemoteDestination::Page& dest) override;
  void finish_recovery(const persist::recovery::RecoveryMeta& meta, DocId doc) override;
  void tab_added(std::size_t tab, bool focus) override;
  // Page-view options given at launch, for the first document's view.
  std::vector<std::pair<std::string, std::string>> launch_view_options;
  // Applies the launch layout once no open that carries a display is still
  // on its way; it is used at most once.
  void settle_launch_layout() override;
  void save_attachment(std::string suggested_name, open::open_worker::SharedBytes bytes) override;
};

// What crash recovery asks of the application: the session's snapshots, the
// reopening of a recovered document and its notices (app/app.cpp).
struct RecoveryHost final : persist::recovery::RecoveryHost {
  explicit RecoveryHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;

  bool has_gui_context() const override;
  std::expected<void, std::string> open_bytes_with_focus(persist::recovery::SharedBytes bytes,
                                                         std::string name) override;
  std::expected<void, std::string> schedule_recovery_open(persist::recovery::RecoveryStore store,
                                                          persist::recovery::RecoveryMeta meta) override;
  std::optional<persist::recovery::DocId> last_tab_doc() const override;
  void mark_recovered(persist::recovery::DocId doc, const std::optional<std::string>& path) override;
  bool any_unsaved_work() const override;
  std::vector<persist::recovery::Snapshot> autosave_snapshots() override;
  void snapshot_failed(persist::recovery::DocId doc) override;
  bool has_pending_snapshot() const override;
  void request_repaint_after(std::chrono::steady_clock::duration delay) override;
  void notify(persist::recovery::Toast toast) override;
  void open_recovery_dialog() override;
  // The clock a test set, else the real one.
  std::chrono::steady_clock::time_point steady_now() const override;
};

// What the dialog layer asks of the application: the dialogs' registry,
// the recovery offer, full screen, the save-before-closing prompt and the
// commands dialogs run (app/app.cpp; the prompt itself is editing/save_flow/).
struct DialogHost final : dialogs::DialogHost {
  explicit DialogHost(QuarnApp& a) : app(a) {}
  QuarnApp& app;
  // The save prompt's answer of this frame, carried out once the dialogs
  // have drawn.
  std::optional<editing::close::Answer> close_answer;

  const dialogs::Registry* registry() const override;
  const std::vector<persist::recovery::RecoveryMeta>& offered() const override;
  void recover(const std::vector<std::string>& keys) override;
  void discard_recovered(const std::vector<std::string>& keys) override;
  bool has_view(DocId doc) const override;
  void set_full_screen(bool on) override;
  bool other_prompt_pending() const override;
  // Draws the unsaved-work question of the pending close and keeps its
  // answer in close_answer.
  void save_prompt(weft_ui::tk::Context& ctx) override;
  void run_dialog_command(std::string_view id) override;
  // A closed dialog may have lowered the number of recent files kept: the
  // list is cut to it at once, the menu and Home with it.
  void dialog_closed() override;
};

// The steps of the frame's logic and the parts of the window the frame
// draws itself, with what they keep from frame to frame (app/frame.cpp,
// app/commands.cpp).
struct FrameSteps {
  FrameSteps(QuarnApp& a, FrameHost& shortcuts, DialogHost& dialogs)
      : app(a), frame(shortcuts), dialog_host(dialogs) {}
  QuarnApp& app;
  FrameHost& frame;  // what the shortcuts and the deferred commands run on
  DialogHost& dialog_host;  // what the dialog layer asks of the application

  // The logic step's parts.
  void step_default_face();
  void step_interface(weft_ui::tk::Context& ctx);
  void step_host_events(WindowRequests& out);
  void step_export_progress(weft_ui::tk::Context& ctx);
  void step_attention(weft_ui::tk::Context& ctx, WindowRequests& out);
  void step_commands(weft_ui::tk::Context& ctx);
  void step_requested_close();
  // The quit shortcut, and a close flow that ended outside the drawing.
  void step_close(weft_ui::tk::Context& ctx, WindowRequests& out);

  // The drawing's wheel: the toolkit's while animation is on, the whole
  // step at once while it is off.
  void step_wheel(weft_ui::tk::Context& ctx);

  // Whether animation is in force: the system's reduced-motion request as
  // last asked, and the toolkit's animation values saved while it is off.
  platform::motion::Motion ui_motion;
  // The wheel gesture's modifiers while animation is off.
  input::WheelLatch wheel_latch;
  // What the raw-input hook holds of the application: gone with it.
  std::shared_ptr<QuarnApp*> hook_target = std::make_shared<QuarnApp*>(&app);
  bool font_profile_enabled = false;  // start-up turns it on
  float auto_scale = 1.0f;  // the interface size's automatic factor
  // None from the start: this window keeps the system's title bar and draws
  // no chrome of its own, so the desktop's title-bar settings are never asked.
  std::optional<platform::window_controls::TitleBarSettings> title_bar_settings;

  // The drawing's parts.
  void draw_tab_strip(weft_ui::tk::Ui& ui);
  void draw_mode_bar(weft_ui::tk::Ui& ui);
  void draw_home(weft_ui::tk::Ui& ui);
  void draw_toast(weft_ui::tk::Ui& ui);
  void draw_font_picker(weft_ui::tk::Context& ctx);
  // The dialog layer, then what the save prompt and the save dialogs chose.
  void draw_dialogs(weft_ui::tk::Ui& ui, WindowRequests& out);

 private:
  bool visuals_dark_ = true;  // the visuals the toolkit was given
  // The first frame installs the interface faces; the next one is ready.
  bool fonts_installed_ = false;
  // The window asked for attention while a close waits unseen, and whether
  // a close was waiting in the frame before.
  bool attention_requested_ = false;
  bool close_pending_before_ = false;
  // The newest recent face when its file could not be read: not tried again
  // until the user uses another face.
  std::optional<std::string> unreadable_face_;
};

// Editors, gestures and the selection of a view were about a document
// state that was just replaced (a revert or a reload): typing or a drag
// left in them would land on the new pages.
void forget_view_input(canvas::DocView& view);

// The file dialog of a request: the chosen files open, then the request's
// command runs on each (app/commands.cpp).
void show_picker(QuarnApp& app, commands::FileRequest request);
// The Combine tab's part, wired to the tab strip and the file workflows
// (app/combine.cpp).
std::unique_ptr<workflows::combine_ui::Combining> make_combining(QuarnApp& app);
// Fills the registry: every feature's dialog kinds (app/dialog_registry.cpp).
void register_dialogs(QuarnApp& app, Parts& parts, dialogs::Registry& registry);
// Opens an earlier revision of the shown document as a new tab
// (app/dialog_results.cpp).
void open_revision(QuarnApp& app, OpenHost& open_host, std::size_t revision);
// Whether any tab has work not saved yet (app/app.cpp).
bool any_unsaved_work(const QuarnApp& app);
// The last step of a frame: the whole-document text copy is delivered or
// given up, the Combine tab's thumbnails go on, views not shown give
// their render state up and the shown ones send their wishes to their
// documents' render pools and take finished pages in (app/app.cpp).
void finish_render_frame(QuarnApp& app, weft_ui::tk::Context& ctx);

struct Hosts {
  explicit Hosts(QuarnApp& app)
      : commands(app),
        frame(app),
        pickers(app),
        drops(app),
        watch(app),
        open(app),
        recovery(app),
        dialogs(app),
        steps(app, frame, dialogs) {}
  CommandHost commands;
  FrameHost frame;
  PickerHost pickers;
  DropHost drops;
  WatchHost watch;
  OpenHost open;
  RecoveryHost recovery;
  DialogHost dialogs;
  FrameSteps steps;
};

}  // namespace quarn_desktop::app
