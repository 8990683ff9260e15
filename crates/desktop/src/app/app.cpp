/*
 * Builds the application object and wires its parts together, then runs it frame by frame until it
 * closes. The constructor makes the parts and links them through callbacks that look each other up
 * through parts_ when called, so a part may use one made after it. While running, frame() does the
 * logic, the drawing and the control requests in that order, and finish_render_frame() moves page
 * rasters between the views and the render pools. Tabs in docs.tabs and views in view_state.views
 * are parallel lists, and sync_views() puts them back in step whenever a tab may have been added.
 * Stored state comes in through restore() and goes out through persist() and save(). Closing
 * captures the session, shuts recovery down and sets quitting, in that order.
 */
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/control_host.hpp"
#include "quarn_desktop/app/raw_input.hpp"

#include "quarn_desktop/canvas/cache.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <nlohmann/json.hpp>

#include "../prefs_window/cards.hpp"
#include "asked.hpp"
#include "view_option_host.hpp"
#include "hosts.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "open/launch_raster.hpp"
#include "page_area.hpp"
#include "app/last_views.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_desktop/canvas/view_options.hpp"
#include "quarn_desktop/dialogs/duplicate_field.hpp"
#include "quarn_desktop/drops/drops.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/dialogs/properties_dialog.hpp"
#include "dialogs/pin_tool.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_desktop/tools/edit_text_ui/overlay.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"
#include "workflows/compare_area.hpp"
#include "workflows/data_files/data_files.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/tools/tags_ui.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_desktop/session_tabs/session_tabs.hpp"
#include "canvas_services.hpp"
#include "quarn_desktop/workflows/office_export_dialog.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "tools/camera_ui/camera_bar.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_platform/log.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop {

namespace {

constexpr std::string_view kTarget = "quarn_desktop::app";
constexpr const char* kAppTitle = "QUARN";
// Joined by title(): a tab labelled report.pdf reads "report.pdf • — QUARN" with unsaved work and
// "report.pdf — QUARN" without.
constexpr const char* kUnsavedMarker = " \u2022";
constexpr const char* kTitleSeparator = " \u2014 ";

// The defaults new views start from, as the preferences hold them.
canvas::ViewDefaults view_defaults(const prefs::Preferences& p) {
  return canvas::view_defaults_from(p.default_layout, p.default_zoom, p.default_page_gaps, p.highlight_fields);
}

}  // namespace

// Here, where every part's type is complete.
app::Parts::Parts() = default;
app::Parts::~Parts() = default;

QuarnApp::QuarnApp()
    : hosts_(std::make_unique<app::Hosts>(*this)),
      recovery(hosts_->recovery),
      asked_(std::make_unique<app::Asked>()),
      parts_(std::make_unique<app::Parts>()) {
  // The order of the parts below matters where one is handed over directly: the accessibility part
  // takes tags_view() and the OCR verify and editor parts take recognition() while they are being
  // made, so those must be held by then. References inside a callback are looked up when it runs
  // and are free of this order.
  parts_->held.tags_view = std::make_unique<tools::tags_ui::State>();
  parts_->held.drops = std::make_unique<drops::DropState>();
  // The session starts empty with its counter at 0 (the first document is
  // number 1), the engine's own date format and language, no clocks of its
  // own and scripts allowed: the default-constructed session is exactly that.
  docs.host = std::shared_ptr<open::OpenHost>(std::shared_ptr<void>(), &hosts_->open);
  prefs.units = prefs::Unit::Inches;  // start-up puts the system's unit in
  parts_->held.side_panes = std::make_unique<panels::side_panels::Panes>(
      *this, tools,
      panels::side_panels::Panes::Neighbours{
          .field_props =
              [this](const panels::FieldPropsRequest& props) {
                // Just the first field of the request is opened, and the list must not be empty,
                // since front() on an empty container is undefined.
                parts_->field_sheets().open_props(props.fields.front(), props.widget);
              },
          .accessibility = [this](workflows::a11y_ui::A11yAction action) { parts_->accessibility().act(std::move(action)); },
          .compare =
              [this](const workflows::compare_ui::CompareAction& action) {
                workflows::compare_ui::compare_command(*this, action);
              },
          .bookmarks =
              [this](std::optional<editing::bookmarks::Renaming> renaming,
                     const editing::bookmarks::BookmarkAction* action) {
                // Stored even when no action comes along, so passing no renaming ends one that was
                // under way. It is set before act(), which therefore meets the new state.
                parts_->bookmark_actions().state.renaming = std::move(renaming);
                if (action != nullptr) parts_->bookmark_actions().act(*action);
              },
          .comment_default = [this](std::size_t page, std::size_t index) { parts_->comments().make_default(page, index); },
          .comment_props = [this](std::size_t page, std::size_t index) { parts_->comments().open_props(page, index); },
      });
  parts_->held.tools_pane = std::make_unique<panels::tools_pane::ToolsPane>(
      *this, hosts_->commands,
      panels::tools_pane::ToolsPane::Neighbours{
          .enabled = [this](const quarn_engine::commands::CommandSpec& spec) { return command_enabled(spec); },
          .ocr_tables = [this](weft_ui::tk::Ui& ui, const theme::Tokens& tokens) { parts_->tables().draw(ui, tokens); },
          .ask_tool = [this](panels::ToolAsk asked) { ask(std::move(asked)); },
          .ask_catalogue = [this](std::string_view id) { ask_catalogue(id); },
          .create_stamp = [this] { parts_->stamps().choose_file(); },
      });
  parts_->held.session_tabs = std::make_unique<quarn_desktop::session_tabs::SessionTabs>(
      *this, quarn_desktop::session_tabs::SessionTabs::Neighbours{
                 .shown_page = [this](std::size_t tab) -> std::optional<std::size_t> {
                   // A tab can be briefly without a view while a document is being added; it then
                   // has no shown page rather than a wrong one.
                   if (tab >= view_state.views.size()) return std::nullopt;
                   return view_state.views[tab].current_page;
                 },
                 .show_page =
                     [this](std::size_t tab, std::size_t page) {
                       // Brings the view list in step first, so a tab opened a moment ago already
                       // has a view to turn to the page.
                       sync_views();
                       if (tab < view_state.views.size()) view_state.views[tab].go_to_page(page);
                     },
                 .offered_paths =
                     [this] {
                       // Offered documents that were not saved under a path have nothing to
                       // compare by and are left out.
                       std::vector<std::string> paths;
                       for (const auto& meta : recovery.offered())
                         if (meta.path) paths.push_back(*meta.path);
                       return paths;
                     },
             });
  parts_->held.marks = std::make_unique<dialogs::marks_ui::MarksDialog>(*this);
  parts_->held.standards = std::make_unique<dialogs::standards_ui::StandardsDialog>(*this);
  parts_->held.word_count = std::make_unique<dialogs::word_count_ui::WordCountDialog>(*this, [this] { return synchronous_jobs; });
  parts_->held.page_dialogs = std::make_unique<dialogs::PageDialogs>(
      *this, dialogs::PageDialogs::Neighbours{
                 .extract_selection = [this] { parts_->file_work().extract_selection(); },
                 .rotate_with_draft = [this] { parts_->file_work().rotate_with_draft(); },
                 .split_active = [this](files::SplitPlan plan) { parts_->file_work().split_active(std::move(plan)); },
                 .replace_pages_dialog = [this] { parts_->file_work().replace_pages_dialog(); },
             });
  parts_->held.page_boxes = std::make_unique<dialogs::pageboxes::PageBoxesDialog>(*this);
  parts_->held.page_props = std::make_unique<dialogs::page_props::PagePropsDialog>(
      *this, [this] { return dialog_state.dialog && dialog_state.dialog->kind == state::DialogKind::PageProps; });
  parts_->held.properties = std::make_unique<dialogs::properties::PropertiesDialog>(
      *this, dialogs::properties::PropertiesDialog::Neighbours{
                 .space_audit = [this](DocId doc) -> const std::vector<workflows::optimize_ui::SpaceRow>* {
                   // Refreshed before it is read, so the rows belong to the current state of the
                   // audit. The refresh works on Screens' own record, not on the document asked
                   // about, hence the check of the id below.
                   parts_->screens().refresh_space_audit();
                   const auto& audit = parts_->screens().space_audit;
                   // The pointer goes into Screens' own record and holds until that record
                   // changes, so the caller should not keep it. Null means that there is no valid
                   // audit, or that the audit is of another document than the one asked for.
                   return audit.valid && audit.of && audit.of->first == doc ? &audit.rows : nullptr;
                 },
                 .open_revision = [this](std::size_t revision) { app::open_revision(*this, hosts_->open, revision); },
             });
  parts_->held.text_style_bookmarks = std::make_unique<dialogs::bookmark_styles_ui::TextStyleBookmarks>(*this);
  parts_->held.summarize_comments = std::make_unique<dialogs::SummarizeCommentsDialog>(
      [this](quarn_engine::comments::SummarySort sort) { parts_->file_work().summarize_comments(sort); });
  parts_->held.signature = std::make_unique<tools::fill_sign::SignatureDialog>(
      *this, tools::fill_sign::SignatureDialog::Neighbours{
                 .shown = [this] {
                   return dialog_state.dialog && dialog_state.dialog->kind == state::DialogKind::Signature;
                 },
                 .choose_placing_tool =
                     [this](bool initials) {
                       // The tool is changed in both places: tools.quick_tool is what is in hand,
                       // and hotbar_tools is told of the choice so that the bar agrees with it.
                       tools.quick_tool =
                           hotbar::quick_tool(initials ? hotbar::FillTool::Initials : hotbar::FillTool::Signature);
                       hotbar_tools.chose(tools.quick_tool);
                     },
             });
  parts_->held.office_export = std::make_unique<workflows::export_ui::OfficeExportDialog>(
      *this, [this](const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
        return parts_->data_files().write_chosen(target, bytes);
      });
  parts_->held.pin_tool_dialog = std::make_unique<dialogs::PinToolDialog>(
      *this, dialogs::PinToolDialog::Neighbours{
                 .pin_tool = [this](std::string_view group) { parts_->tools_pane().pin(group); },
                 .unpin_tool = [this](std::string_view group) { parts_->tools_pane().unpin(group); },
             });
  parts_->held.data_files = std::make_unique<workflows::data_files::DataFiles>(
      *this, workflows::data_files::DataFiles::Neighbours{
                 .commit_typing_in = [this](DocId doc) { return commit_typing_in(doc); },
             });
  // Combining and redaction are made further down, so they are passed as functions that return a
  // reference; taking the references here would reach parts that do not exist yet.
  parts_->held.file_work = std::make_unique<workflows::file_work::FileWork>(
      *this, workflows::file_work::FileWork::Neighbours{
                 .sync_views = [this] { sync_views(); },
                 .combining = [this]() -> workflows::combine_ui::Combining& { return parts_->combining(); },
                 .redaction = [this]() -> tools::redact_ui::Redaction& { return parts_->redaction(); },
                 .page_dialogs = [this]() -> dialogs::PageDialogs& { return parts_->page_dialogs(); },
             });
  parts_->held.page_clipboard = std::make_unique<workflows::page_clipboard::PageClipboard>(*this);
  parts_->held.save_flow = std::make_unique<editing::save_flow::SaveFlow>(
      *this, editing::save_flow::SaveFlow::Neighbours{
                 .commit_typing_in = [this](DocId doc) { return commit_typing_in(doc); },
                 .sync_views = [this] { sync_views(); },
                 .views = [this]() -> std::vector<canvas::DocView>& { return view_state.views; },
                 .forget_view_input = [](canvas::DocView& view) { app::forget_view_input(view); },
                 .has_unsaved_work = [this](std::size_t tab) { return has_unsaved_work(tab); },
                 .any_unsaved_work = [this] { return app::any_unsaved_work(*this); },
                 .close_tab = [this](std::size_t tab) { close_tab(tab); },
                 .dialog_state = [this]() -> dialogs::DialogState& { return dialog_state; },
                 .forget_recovery = [this](DocId doc) { recovery.forget_recovery(doc.value); },
                 .keep_recovery = [this](DocId doc) { recovery.keep_for_next_start(doc.value); },
                 .quit_called_off = [this] { recovery.quit_called_off(); },
                 .file_written = [this](const std::string& path) { recent_check.opened(path); },
                 .quit =
                     [this] {
                       // Setting quitting is what lets the next request_quit() or
                       // close_requested() through without asking about unsaved work again.
                       // Recovery is shut down before it, as on the direct way out in
                       // request_quit().
                       recovery.shutdown_recovery();
                       quitting = true;
                     },
                 .session_tabs = [this]() -> quarn_desktop::session_tabs::SessionTabs& { return parts_->session_tabs(); },
             });
  parts_->held.pinned = std::make_unique<home::pinned::Pinned>(home::pinned::Pinned::Neighbours{
      .notify = [this](std::string text) { notify(std::move(text)); },
      .ask_folder =
          [this](std::string title, std::function<void(const std::filesystem::path&)> chosen) {
            platform::pickers::Ask ask;
            ask.kind = platform::pickers::Ask::Kind::Folder;
            ask.dialog.title = std::move(title);
            platform::pickers::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
                                       [chosen = std::move(chosen)](platform::pickers::Host&,
                                                                    std::filesystem::path folder) { chosen(folder); });
          },
      .synchronous_jobs = [this] { return synchronous_jobs; },
      .gui = [this] { return docs.gui; },
  });
  parts_->held.bookmark_actions = std::make_unique<tools::bookmark_actions::BookmarkActions>(
      *this, tools::bookmark_actions::BookmarkActions::Neighbours{
                 .pixels_per_point = [this] { return app::canvas_services::pixels_per_point(*this); },
                 .from_text_styles = [this](DocId doc) { parts_->text_style_bookmarks().open(doc); },
             });
  parts_->held.links = std::make_unique<tools::link_ui::Links>(*this);
  // The path is fetched through a function so that a value put into preset_picker_path after
  // construction is still seen.
  parts_->held.stamps = std::make_unique<tools::stamps_ui::Stamps>(
      *this, [this]() -> const std::optional<std::string>& { return preset_picker_path; });
  parts_->held.redaction = std::make_unique<tools::redact_ui::Redaction>(*this);
  parts_->held.comments = std::make_unique<tools::comments::Comments>(*this);
  parts_->held.text_copy = std::make_unique<tools::text_copy::TextCopy>(*this);
  parts_->held.images = std::make_unique<tools::images::Images>(
      *this, tools::images::Images::Neighbours{
                 .stop_document_copy = [this] { parts_->text_copy().cancel(); },
                 .switch_mode = [this](state::Mode mode, bool full) { switch_mode(mode, full); },
                 .select_tool = [this](std::string_view tool) { select_tool(tool); },
                 .preset_path = [this]() -> const std::optional<std::string>& { return preset_picker_path; },
             });
  parts_->held.field_sheets = std::make_unique<tools::prepare::FieldSheets>(*this);
  parts_->held.duplicate_field = std::make_unique<dialogs::DuplicateField>(*this);
  parts_->held.scripts = std::make_unique<workflows::js_ui::Scripts>(*this);
  // Receives the tags view state itself rather than a callback, so the tags panel and the
  // accessibility work share one object; it was created at the top of this constructor.
  parts_->held.accessibility = std::make_unique<workflows::a11y_ui::Accessibility>(
      *this, parts_->tags_view(), [this](std::vector<files::OutputFile> files, std::string title) {
        parts_->file_work().write_files(std::move(files), std::move(title));
      });
  parts_->held.printing = std::make_unique<workflows::print_ui::Printing>(*this);
  parts_->held.combining = app::make_combining(*this);
  parts_->held.tables = std::make_unique<workflows::tables_ui::Tables>(
      *this, workflows::tables_ui::Tables::Neighbours{
                 .dialog_shown = [this] { return dialog_state.dialog.has_value(); },
             });
  // Screens and Recognition each ask whether the other is at work: this one whether scanned pages
  // are being enhanced, the other whether an optimisation has a mode set. As recognition is made
  // just after this part, the enhancing callback tests the held pointer first and answers false
  // while there is none.
  parts_->held.screens = std::make_unique<workflows::screens::Screens>(
      *this, workflows::screens::Screens::Neighbours{
                 .paper = [this] { return default_paper; },
                 .clipboard = [this]() -> const quarn_platform::os_clipboard::Tools& { return parts_->images().image_clipboard; },
                 .enhancing = [this] { return parts_->held.recognition && parts_->held.recognition->scan_clean != nullptr; },
                 .synchronous_jobs = [this] { return synchronous_jobs; },
             });
  parts_->held.recognition = std::make_unique<workflows::ocr_ui::Recognition>(
      *this, workflows::ocr_ui::Recognition::Neighbours{
                 .optimizing = [this] { return parts_->screens().optimize_run.mode.has_value(); },
                 .review =
                     [this](workflows::ocr_ui::OcrRun run, std::vector<workflows::ocr_ui::OcrPage> pages) {
                       parts_->ocr_verify().review_run(std::move(run), std::move(pages));
                     },
                 .quiet = [this] { return tools.mode != state::Mode::Read && !busy(); },
             });
  // Verify and the editor below share the one Recognition object, so they must be made after it
  // and cannot outlive it.
  parts_->held.ocr_verify = std::make_unique<workflows::ocr_verify::Verify>(*this, parts_->recognition());
  parts_->held.ocr_editor = std::make_unique<workflows::ocr_editor::Editor>(*this, parts_->recognition());
  parts_->held.camera_bar = std::make_unique<tools::camera_ui::CameraBar>(*this);
  // The menu reads the application through these callbacks while it is shown, so it keeps no copy
  // of the views, the full-screen state or the page clipboard. The command palette counts as modal
  // here although busy() does not include it.
  parts_->held.main_menu = std::make_unique<menus::MainMenu>(
      *this, menus::MainMenu::Neighbours{
                 .views = [this]() -> const std::vector<canvas::DocView>& { return view_state.views; },
                 .modal = [this] { return busy() || palette.open; },
                 .command_enabled = [this](std::string_view id) { return command_enabled(id); },
                 .disabled_reason = [this](const quarn_engine::commands::CommandSpec& spec) {
                   return disabled_reason(spec);
                 },
                 .dispatch = [this](weft_ui::tk::Context& ctx, std::string_view id) { dispatch_command(ctx, id); },
                 .full_screen = [this] { return full_screen.on; },
                 .pages_copied = [this] { return parts_->page_clipboard().clip.has_value(); },
             });
  // Comes last, when the parts above are all held, because the dialog entries are built from them.
  app::register_dialogs(*this, *parts_, dialog_registry_);
}

// The plain constructor leaves default_paper at its default value; making the application through
// here puts the system's paper in.
std::unique_ptr<QuarnApp> QuarnApp::create() {
  std::unique_ptr<QuarnApp> app(new QuarnApp());
  // Computed once per process and shared; the only machine fact taken here.
  app->default_paper = persist::paper::system();
  return app;
}

// Ends background work before the members are destroyed: the open worker is waited for without a
// limit, the render workers for a limited time. Both steps need the session, so they come while it
// is still whole.
QuarnApp::~QuarnApp() {
  // A job the worker is still preparing must end before the session goes.
  if (docs.worker) docs.worker->stop_and_wait();
  // Render workers are never joined; a page still being drawn when the
  // program ends would run on into the exit's teardown. They are told to
  // stop and given a moment to do so.
  std::vector<quarn_render::raster::pool::Retiring> retiring;
  // Retiring moves the pool out of its document, so the documents cannot render after this; the
  // handles kept in the list report how many workers are still running.
  for (auto& doc : docs.session.documents) retiring.push_back(std::move(doc.render_pool()).retire());
  // One deadline for the pools together, not two seconds for each. If the first needs 1.5 s to
  // stop, the rest share the remaining 0.5 s, and once the time is up the later ones are not
  // waited for at all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (auto& r : retiring)
    while (r.running() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The host the open code holds works on this object; nothing may call it
  // once destruction has begun.
  docs.host = std::make_shared<open::OpenHost>();
}

platform::pickers::Host& QuarnApp::picker_host() { return hosts_->pickers; }
app::Hosts& QuarnApp::hosts() { return *hosts_; }

// Runs one whole frame. The pixel scale is noted first so that the logic and the drawing of this
// frame read the same value, and requests to the window are gathered in out, which the shell
// carries out afterwards.
void QuarnApp::frame(weft_ui::tk::Ui& ui, app::WindowRequests& out) {
  window_info_.pixels_per_point = weft_ui::shell::pixels_per_point(ui.ctx());
  // From the next pass on, the raw input goes through the hook first.
  app::install_raw_input_hook(*this, ui.ctx());
  // Logic goes before drawing, so what finished since the last frame is already part of what is
  // drawn in this one.
  logic(ui.ctx(), out);
  this->ui(ui, out);
  // What the window's own controls asked while drawing goes to the window
  // shell after this frame; nothing is left to pile up for later.
  for (auto& request : platform::window_controls::take_requests(ui.ctx())) out.controls.push_back(request);
  // The input of the next frame meets the state this frame left: synthetic
  // input queued under another state is dropped rather than misapplied.
  if (control_channel) control_channel->set_epoch(control::AppHost(*this, &ui.ctx(), &out).input_epoch());
}

// ---- Notifications and the window title ----

std::string QuarnApp::title() const {
  // The index is checked against the views, not the tabs, because the label is worked out from a
  // view. A tab without a view, or a view without a label, falls through to the plain application
  // name.
  const auto& active = docs.active;
  if (active && *active < view_state.views.size()) {
    if (auto label = canvas::tab_label(docs.session, view_state.views[*active])) {
      std::string marker = has_unsaved_work(*active) ? kUnsavedMarker : "";
      return *label + marker + kTitleSeparator + kAppTitle;
    }
  }
  // The Combine tab in front of no document names itself.
  if ((!active || *active >= docs.tabs.size()) && parts_->combining().in_front())
    return i18n::t("Combine files") + kTitleSeparator + kAppTitle;
  // Reached on the home screen when the Combine tab is not in front, and for a front tab that
  // yields no label.
  return kAppTitle;
}

void QuarnApp::sync_titles(app::WindowRequests& out) {
  std::string wanted = title();
  // The window is sent a title when the text differs from the last one sent, so an unchanged title
  // costs no window call in each frame.
  if (wanted == window_title) return;
  out.title = wanted;
  window_title = std::move(wanted);
}

// ---- Documents ----

bool app::any_unsaved_work(const QuarnApp& app) {
  // Asks has_unsaved_work() tab by tab and stops at the first yes. With no tabs the answer is no,
  // so an empty window closes without a question.
  for (std::size_t i = 0; i < app.docs.tabs.size(); ++i)
    if (app.has_unsaved_work(i)) return true;
  return false;
}

// True while something waits for the user's answer: a modal dialog, the question about unsaved
// work before closing, or one of the two link prompts. File pickers are not counted here;
// OpenHost::busy() adds them for the open code.
bool QuarnApp::busy() const {
  return dialogs::modal_open(registry(), dialog_state.dialog) || parts_->save_flow().close_flow.pending.has_value() ||
         docs.link_prompt.has_value() || docs.remote_link.has_value();
}

// Makes view i show the document of tab i again. It is cheap when nothing changed, so callers run
// it freely before they index views by a tab number. A rebuild replaces the contents of the list,
// so pointers and references to single views taken before the call must not be used after it.
void QuarnApp::sync_views() {
  // The open code adds tabs and reports each through tab_added; a view list
  // that got out of step is rebuilt from the tabs rather than left wrong.
  bool same = view_state.views.size() == docs.tabs.size();
  // The same ids in the same places count as in step; equal sizes alone would miss tabs that were
  // reordered.
  for (std::size_t i = 0; same && i < view_state.views.size(); ++i)
    same = view_state.views[i].doc == docs.tabs[i].doc;
  if (same) return;
  std::vector<canvas::DocView> rebuilt;
  rebuilt.reserve(docs.tabs.size());
  // Views are matched by document, so a tab that moved keeps its zoom and scroll position. With
  // tabs A, B, C and views C, A the result is A and C moved over with a new B between them. A view
  // whose document has no tab any more is not carried over and goes with the old list.
  for (const auto& tab : docs.tabs) {
    auto it = std::find_if(view_state.views.begin(), view_state.views.end(),
                           [&](const canvas::DocView& v) { return v.doc == tab.doc; });
    if (it != view_state.views.end()) {
      rebuilt.push_back(std::move(*it));
      continue;
    }
    // A document the session does not know gives an empty page list, and the view is still made so
    // that the two lists keep the same length.
    const auto* doc = docs.session.get(tab.doc);
    std::span<const canvas::PageInfo> pages;
    if (doc) pages = doc->info().pages;
    rebuilt.push_back(canvas::DocView::create(tab.doc, pages, view_defaults(prefs)));
    rebuilt.back().name = tab.name;
  }
  view_state.views = std::move(rebuilt);
}

// ---- Open host ----

void app::OpenHost::set_display(std::size_t tab, const Display& display) {
  // The tab may have been added just before this call, so its view is made first; without that the
  // display setting would be dropped by the range check.
  app.sync_views();
  if (tab < app.view_state.views.size())
    app.view_state.views[tab].set_display(
        display.two_pages ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single, display.continuous);
}

void app::OpenHost::execute(const std::string& command) { app.run_command(command); }

// An open file picker also holds back the open code, which the application's own busy() does not
// report.
bool app::OpenHost::busy() const { return app.busy() || app.pickers.open(); }

// Finishes a tab the open code has just added. The steps run from the weakest to the strongest
// setting: the document's own opening view, the view remembered for the file, then the settings
// given at launch, each writing over what the one before it set.
void app::OpenHost::tab_added(std::size_t tab, bool focus) {
  app.sync_views();
  open::AppState& docs = app.docs;
  auto& views = app.view_state.views;
  // Checked after the sync, because the calls that follow index docs.tabs with this number without
  // checking it again.
  if (tab >= docs.tabs.size()) return;
  quarn_platform::log::info(kTarget, "opened {} in a tab", docs.tabs[tab].name);
  if (focus) show_focused_document(app, tab);
  // A document opens in the reading colours in force.
  if (app.prefs.reading_colors)
    (void)docs.session.set_reading_colors(docs.tabs[tab].doc,
                                          prefs_window::cards::render_colours(app.prefs.reading_colors));
  // The document's own opening view, then the file's remembered view,
  // which wins over it, then the launch's view settings, which are applied
  // once the file is open.
  apply_initial_view(app, tab);
  apply_remembered_view(app, tab);
  if (tab < views.size() && !launch_view_options.empty()) {
    // Three receivers are tried in turn: the view, the application's view options, then its
    // general options. An empty result means the name is not theirs and the next one is asked; a
    // result holding an error means the name was known but the value refused, which ends the
    // search and is logged. A name that none of them knows passes without a message.
    for (const auto& [name, value] : launch_view_options) {
      auto applied = canvas::apply_view_option(views[tab], name, value);
      if (!applied) applied = app::apply_app_view_option(app, views[tab], name, value);
      if (!applied) applied = app::set_option(app, name, value);
      // Logged as the start-up's other refused pairs are.
      if (applied && !*applied) quarn_platform::log::warn("quarn", "--{} {}: {}", name, value, applied->error());
    }
    // Cleared after the first document that has a view, so later documents in the same run open
    // without the launch's settings.
    launch_view_options.clear();
  }
  // A document that opens during full screen is shown as the others are and
  // gets its own settings back when full screen ends; entering again keeps
  // what the views already open put aside.
  if (app.full_screen.on) app.set_full_screen(true);
  // A file opened while the restored-recent check runs stays in the list.
  if (auto* doc = docs.session.get_mut(docs.tabs[tab].doc); doc && doc->path()) {
    app.recent_check.opened(*doc->path());
    // The launch's file had its pool asked for the first raster as it was
    // prepared. Asked again, which leaves the work under way or done as it
    // is, that is the queue the view has sent, and the view's first frame
    // takes the raster in if it is ready by then.
    if (auto asked = open::launch_raster::take_asked(*doc->path()); asked && tab < views.size()) {
      doc->render_pool().set_queue({*asked});
      views[tab].cache.sent_queue = {*asked};
    }
  }
}

void app::OpenHost::go_to_dest(std::size_t tab, const RemoteDestination::Page& dest) {
  // A tab number that is out of range, or a view whose document has left the session, makes this
  // do nothing, so a destination arriving late is harmless.
  app.sync_views();
  auto& views = app.view_state.views;
  if (tab >= views.size()) return;
  const auto* doc = app.docs.session.get(views[tab].doc);
  if (!doc) return;
  views[tab].go_to_dest(dest.page, dest.view, doc->info().pages);
}

void app::OpenHost::finish_recovery(const persist::recovery::RecoveryMeta& meta, DocId) {
  app.recovery.finish_recovery(meta);
}

// Settles the render state of the views for one frame: finished fit-visible work first, then the
// hidden views give up what they hold, and last the shown views ask for and receive pages. Hidden
// before shown matters, as it frees textures and pool work before new ones are asked for.
void app::finish_render_frame(QuarnApp& app, weft_ui::tk::Context& ctx) {
  open::AppState& docs = app.docs;
  canvas::ViewState& view_state = app.view_state;
  app.parts().text_copy().deliver(ctx);
  app.parts().combining().thumbs_frame(ctx);
  // A fit-visible render finished on its worker is applied now; while one
  // is under way the window keeps polling for it.
  for (auto& view : view_state.views) {
    // The outcome has two layers: empty means nothing finished since the last look, and a finished
    // one can still hold an error. Success needs no step here, since the poll works on the view
    // itself.
    if (auto done = canvas::zoom::poll_fit_visible(view); done && !*done)
      app.notify_fmt("Couldn't fit the visible content: {e}", {{"e", done->error()}});
    // A repaint after 0.03 s, which makes about 33 looks a second at most while the worker is busy
    // and none once it is done.
    if (canvas::zoom::fit_visible_pending(view)) ctx.request_repaint_after(0.03);
  }
  // The active view is shown, and beside it, in a comparison side by side,
  // the view of the document compared against.
  std::optional<std::size_t> active;
  if (docs.active && *docs.active < view_state.views.size()) active = *docs.active;
  std::optional<std::size_t> partner;
  if (const auto both = workflows::compare_ui::side_by_side_views(app)) partner = both->first;
  // A view not shown gives its render state up first, so hidden tabs hold
  // no page textures and no pool work.
  for (std::size_t i = 0; i < view_state.views.size(); ++i) {
    // An empty optional is unequal to any index, so with no active tab and no comparison the test
    // skips nothing and the views are treated as hidden.
    if (i == active || i == partner) continue;
    auto& view = view_state.views[i];
    if (quarn_engine::document::Document* doc = docs.session.get_mut(view.doc)) {
      canvas::cache::drop_hidden(view, ctx, doc->render_pool());
      tools::edit_text_ui::overlay::drop_background(ctx, view.edit_text_background);
      tools::content_ui::drop_move_preview(ctx, view);
    }
  }
  // The shown views' wishes go to their documents' render pools and
  // finished rasters come back as textures, the active view's first.
  for (const auto& shown : {active, partner}) {
    // The active view comes first in the list and so gets its request in before the partner's;
    // either may be missing.
    if (!shown) continue;
    auto& view = view_state.views[*shown];
    if (quarn_engine::document::Document* doc = docs.session.get_mut(view.doc))
      tools::over_pages::pages_received(
          ctx, view,
          canvas::cache::render_step(view, doc->info().pages, weft_ui::shell::pixels_per_point(ctx), ctx,
                                     doc->render_pool()));
  }
}

// ---- Recovery host ----

bool app::RecoveryHost::has_gui_context() const { return app.docs.gui != nullptr; }

// A null buffer is passed on as an empty one instead of being read through. The bytes are copied
// because the open code takes a vector of its own, while the recovery side keeps sharing its
// buffer.
std::expected<void, std::string> app::RecoveryHost::open_bytes_with_focus(
    persist::recovery::SharedBytes bytes, std::string name) {
  std::vector<std::uint8_t> copy = bytes ? bytes->copy() : std::vector<std::uint8_t>{};
  auto opened = open::open_bytes_with_focus(app.docs, name, std::nullopt, std::move(copy), true);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return {};
}

// Opens a recovered document by its key through the open queue, so its bytes are not needed here.
// The name and the key are read from meta before it is moved into the request; moving it earlier
// would leave them empty. A returned error means that nothing was queued.
std::expected<void, std::string> app::RecoveryHost::schedule_recovery_open(
    persist::recovery::RecoveryStore store, persist::recovery::RecoveryMeta meta) {
  OpenRequest request;
  request.name = meta.name;
  request.input =
      open::open_worker::Input{open::open_worker::Input::Recovery{std::move(store), meta.key}};
  request.recovery = std::move(meta);
  auto job = open::schedule_open(app.docs, std::move(request));
  if (!job) return std::unexpected(std::move(job.error()));
  return {};
}

// New tabs go to the end of the list, so right after an open this is the document just opened. It
// has no value when there are no tabs.
std::optional<persist::recovery::DocId> app::RecoveryHost::last_tab_doc() const {
  if (app.docs.tabs.empty()) return std::nullopt;
  return app.docs.tabs.back().doc.value;
}

void app::RecoveryHost::mark_recovered(persist::recovery::DocId doc, const std::optional<std::string>& path) {
  app.docs.session.mark_recovered(DocId{doc}, path);
}

bool app::RecoveryHost::any_unsaved_work() const { return quarn_desktop::app::any_unsaved_work(app); }

// One document that cannot be written does not hold up the others: its failure is collected and
// logged, and the snapshots that worked are still returned. Names, paths and bytes are moved out,
// since the session's list is a temporary.
std::vector<persist::recovery::Snapshot> app::RecoveryHost::autosave_snapshots() {
  std::vector<persist::recovery::Snapshot> out;
  std::vector<std::string> failures;
  for (auto& snap : app.docs.session.autosave_snapshots(failures))
    out.push_back({snap.id.value, std::move(snap.name), std::move(snap.path), std::move(snap.bytes)});
  // Logged as the recovery writer logs a snapshot it could not store.
  for (const auto& failure : failures)
    quarn_platform::log::warn("quarn_desktop::persist::recovery", "autosave failed: {}", failure);
  return out;
}

void app::RecoveryHost::snapshot_failed(persist::recovery::DocId doc) {
  // The document may have been closed while its snapshot was being stored; then there is nothing
  // left to tell.
  if (auto* d = app.docs.session.get_mut(DocId{doc})) d->snapshot_failed();
}

bool app::RecoveryHost::has_pending_snapshot() const { return app.docs.session.has_pending_autosave(); }

void app::RecoveryHost::request_repaint_after(std::chrono::steady_clock::duration delay) {
  app.request_repaint_after(delay);
}

void app::RecoveryHost::notify(persist::recovery::Toast toast) {
  app.docs.notices.notify_fmt(toast.text, toast.args);
}

void app::RecoveryHost::open_recovery_dialog() {
  app.open_dialog(state::Dialog::of(state::DialogKind::Recovery));
}

// A clock set on the application replaces the system's, so recovery timing can be driven without
// waiting.
std::chrono::steady_clock::time_point app::RecoveryHost::steady_now() const {
  return app.clock ? app.clock() : std::chrono::steady_clock::now();
}

// ---- Dialog host ----

const dialogs::Registry* app::DialogHost::registry() const { return app.registry(); }

const std::vector<persist::recovery::RecoveryMeta>& app::DialogHost::offered() const {
  return app.recovery.offered();
}

void app::DialogHost::recover(const std::vector<std::string>& keys) { app.recovery.recover(keys); }

void app::DialogHost::discard_recovered(const std::vector<std::string>& keys) {
  app.recovery.discard_recovered(keys);
}

bool app::DialogHost::has_view(DocId doc) const { return app.docs.tab_of(doc).has_value(); }

void app::DialogHost::set_full_screen(bool on) { app.set_full_screen(on); }

bool app::DialogHost::other_prompt_pending() const {
  return app.parts().save_flow().close_flow.pending.has_value();
}

// The unsaved-work question of the pending close; its answer is carried
// out once the dialog layer has drawn.
void app::DialogHost::save_prompt(weft_ui::tk::Context& ctx) {
  // The answer is just kept here. Acting on it could close tabs while the dialog layer is still
  // drawing from them.
  close_answer = app.parts().save_flow().prompt(ctx);
}

void app::DialogHost::run_dialog_command(std::string_view id) { app.run_command(id); }

void app::DialogHost::dialog_closed() {
  // Applies a limit lowered while the dialog was open: 8 entries with a limit of 5 keep the first
  // 5. The size test is needed because resize() on a shorter list would fill it up with empty
  // entries.
  if (app.docs.recent.size() > app.docs.recent_limit) app.docs.recent.resize(app.docs.recent_limit);
}

// ---- Repaints ----

void QuarnApp::request_repaint() {
  // Without a frame context there is no window to wake and the request is dropped.
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
}

std::shared_ptr<weft_ui::tk::RepaintSignal> QuarnApp::repaint_signal() {
  // Null until a frame context exists, so callers have to test the result before they signal
  // through it.
  return frame_ctx_ != nullptr ? frame_ctx_->repaint_signal() : nullptr;
}

void QuarnApp::request_repaint_after(std::chrono::steady_clock::duration delay) {
  if (frame_ctx_ == nullptr) return;
  // The toolkit takes seconds as a double, so 200 ms becomes 0.2; a delay already past is raised
  // to 0 and asks for a repaint at once.
  double seconds = std::chrono::duration<double>(delay).count();
  frame_ctx_->request_repaint_after(std::max(0.0, seconds));
}

// ---- Preferences ----

std::string QuarnApp::persist() const {
  // Starts from a copy of the preferences and writes over it what other objects hold while the
  // application runs, such as the recent list, the pinned folders and the chosen tools. A setting
  // that restore() hands out to another object must be gathered again here, or a change made to it
  // in this run is lost.
  prefs::Preferences record = prefs;
  record.recent = docs.recent;
  record.recent_limit = docs.recent_limit;
  record.pinned_folders = parts_->pinned().folders.pinned;
  record.dialog_dir = pickers.dialog_dir;
  parts_->side_panes().write(record);
  record.redact_prefs = parts_->redaction().defaults.to_json();
  for (std::size_t g = 0; g < record.group_tools.size(); ++g)
    record.group_tools[g] = std::string(state::comments::command_id(hotbar_tools.groups[g]));
  prefs::PersistContext context;
  // Tabs that cannot be remembered, such as those without a path, are left out, so this list can
  // be shorter than the list of tabs.
  for (std::size_t tab = 0; tab < docs.tabs.size(); ++tab)
    if (auto view = view_to_remember(*this, tab)) context.open_views.push_back(std::move(*view));
  // captured below is the session as it stood before the tabs were closed on quitting. At that
  // point open_now() would see a list that is already shrinking, so both are passed on together
  // with the closing flag.
  if (prefs.reopen_last_session) context.open_session = parts_->session_tabs().open_now();
  context.closing = quitting;
  context.captured_session = parts_->session_tabs().captured;
  return prefs::persist(record, context);
}

// Gathers what the next opening of this file should restore. Nothing is remembered for a tab
// without a view or for a document without a path, as the path is the key the entry is found by.
std::optional<prefs::last_view::LastView> view_to_remember(const QuarnApp& app, std::size_t tab) {
  if (tab >= app.docs.tabs.size() || tab >= app.view_state.views.size()) return std::nullopt;
  const auto* doc = app.docs.session.get(app.docs.tabs[tab].doc);
  if (doc == nullptr || !doc->path()) return std::nullopt;
  const canvas::DocView& v = app.view_state.views[tab];
  // Full screen puts the view's own settings aside; those are the view's.
  const canvas::SavedView shown = v.saved_view.value_or(canvas::SavedView{v.zoom, v.fit, v.layout, v.continuous, v.cover});
  prefs::last_view::ViewSettings settings;
  settings.zoom.fit = shown.fit == canvas::Fit::Page   ? prefs::Zoom::Fit::Page
                      : shown.fit == canvas::Fit::None ? prefs::Zoom::Fit::Custom
                                                       : prefs::Zoom::Fit::Width;
  settings.zoom.factor = shown.zoom;
  settings.display = prefs::Display{shown.layout == canvas::PageLayout::TwoUp, shown.continuous};
  settings.cover = shown.cover;
  // Limited before the cast, so a page number beyond 32 bits is stored as the largest value
  // instead of wrapping round to a small one.
  settings.page = static_cast<std::uint32_t>(std::min<std::size_t>(v.current_page, UINT32_MAX));
  return prefs::last_view::remember(*doc->path(), settings);
}

// What a newly shown document brings along: the right panel its comments,
// bookmarks or navigation pane ask for, its full-screen request, the
// organise grid when that tool is open, and the mode it opens in.
void show_focused_document(QuarnApp& app, std::size_t tab) {
  // The tab number is not checked here; the caller must pass an existing tab, as tab_added() does.
  const auto* doc = app.docs.session.get(app.docs.tabs[tab].doc);
  if (doc == nullptr) return;
  namespace ov = quarn_organize::view;
  using state::Mode;
  using state::RightPanel;
  const ov::InitialView initial = doc->initial_view().value_or(ov::InitialView{});
  state::ToolState& tools = app.tools;
  // The mode the document will end up in, worked out before the mode is set at the end. A
  // mode_override comes before the preference.
  const Mode applies = tools.mode_override.value_or(app.prefs.default_mode);

  // A panel is suggested when none is shown, the user has not closed it and the coming mode is not
  // Read. Comments win over bookmarks when the document has both.
  if (!tools.right_panel && !tools.right_panel_closed && applies != Mode::Read) {
    const auto& info = doc->info();
    const bool comments = std::ranges::any_of(info.annotations, [](const auto& a) {
      return quarn_annot::info::is_comment_subtype(a.subtype);
    });
    if (comments)
      tools.right_panel = RightPanel::Comments;
    else if (!info.outline.empty() && !initial.full_screen)
      tools.right_panel = RightPanel::Bookmarks;
  }
  // Runs after the suggestion above and replaces it, so a pane the document names wins. A document
  // that starts in full screen uses the pane it names for leaving full screen, as that is when the
  // pane will be seen.
  if (app.docs.active == tab && !tools.right_panel_closed) {
    const ov::Navigation pane = initial.full_screen ? initial.non_full_screen_navigation : initial.navigation;
    switch (pane) {
      case ov::Navigation::PageOnly: break;
      case ov::Navigation::Bookmarks: tools.right_panel = RightPanel::Bookmarks; break;
      case ov::Navigation::Pages: tools.right_panel = RightPanel::Pages; break;
      case ov::Navigation::Attachments: tools.right_panel = RightPanel::Attachments; break;
      case ov::Navigation::Layers: tools.right_panel = RightPanel::Layers; break;
    }
  }

  // Just leaves a request with the document's id; full screen itself is entered elsewhere, after
  // the opening has gone through.
  if (initial.full_screen) app.dialog_state.full_screen_request = app.docs.tabs[tab].doc;
  if (tools.left_panel_open && state::tool_is(tools, "organize") && tab < app.view_state.views.size())
    app.view_state.views[tab].open_organize();
  tools.all_tools_expanded = false;
  if (tools.mode_override) {
    tools.mode = *tools.mode_override;
  } else if (tools.mode != app.prefs.default_mode) {
    // The mode bar's switch, but a document opening in Read keeps the right
    // panel it was given and the left dock stays as it is.
    const Mode mode = app.prefs.default_mode;
    // tools refers to the live state that switch_mode() changes, so the three values are copied
    // before the call and put back after it.
    const auto right = tools.right_panel;
    const auto aside = tools.read_mode_right_panel;
    const bool left_open = tools.left_panel_open;
    app.switch_mode(mode, true);
    tools.left_panel_open = left_open;
    if (mode == Mode::Read) {
      tools.right_panel = right;
      tools.read_mode_right_panel = aside;
    }
  }
}

// Applies the view settings the document itself carries, then its opening page. With
// always_default_view on, layout and magnification are skipped and the page alone is taken from
// the document.
void apply_initial_view(QuarnApp& app, std::size_t tab) {
  if (tab >= app.docs.tabs.size() || tab >= app.view_state.views.size()) return;
  const auto* doc = app.docs.session.get(app.docs.tabs[tab].doc);
  if (doc == nullptr) return;
  namespace ov = quarn_organize::view;
  const ov::InitialView initial = doc->initial_view().value_or(ov::InitialView{});
  canvas::DocView& view = app.view_state.views[tab];
  const bool own_view = !app.prefs.always_default_view;
  if (own_view) {
    using canvas::PageLayout;
    switch (initial.layout) {
      case ov::Layout::Default: break;
      case ov::Layout::SinglePage: view.set_display(PageLayout::Single, false); break;
      case ov::Layout::SinglePageContinuous: view.set_display(PageLayout::Single, true); break;
      case ov::Layout::TwoUp: view.set_display(PageLayout::TwoUp, false); break;
      case ov::Layout::TwoUpContinuous: view.set_display(PageLayout::TwoUp, true); break;
      case ov::Layout::TwoUpCoverPage: view.set_display(PageLayout::TwoUp, false); break;
      case ov::Layout::TwoUpContinuousCoverPage: view.set_display(PageLayout::TwoUp, true); break;
    }
    // Set after the display, for the two layouts that show the first page alone; the other layouts
    // leave the view's cover setting as it was.
    if (initial.layout == ov::Layout::TwoUpCoverPage || initial.layout == ov::Layout::TwoUpContinuousCoverPage)
      view.cover = true;
    // Changing the fit alters page heights, so the view is also sent to the top of its current
    // page, where the old scroll offset would land elsewhere.
    auto fit = [&](canvas::Fit f) {
      view.fit = f;
      view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
    };
    using Kind = ov::Magnification::Kind;
    switch (initial.magnification.kind) {
      case Kind::Default: break;
      case Kind::ActualSize: view.set_zoom(1.0f); break;
      case Kind::FitPage:
      case Kind::FitVisible: fit(canvas::Fit::Page); break;
      case Kind::FitWidth: fit(canvas::Fit::Width); break;
      case Kind::FitHeight: fit(canvas::Fit::Height); break;
      // The document gives percent and the view takes a factor, so 150 becomes 1.5.
      case Kind::Percent: view.set_zoom(static_cast<float>(initial.magnification.percent / 100.0)); break;
    }
  }
  // The page it opens on: the open destination, else the view's own page.
  // With the user's default view only the page counts.
  const auto& info = doc->info();
  // Page numbers count from 0. A destination beyond the last page is not used and the initial page
  // gets its turn: with 10 pages, a destination of 12 and an initial page of 3, the view opens on
  // index 3. Index 0 is skipped in the plain page branches, because a new view is already there.
  if (const auto& dest = info.open_action; dest && dest->page < view.page_count) {
    if (own_view)
      view.go_to_dest(dest->page, dest->view, info.pages);
    else if (dest->page != 0)
      view.go_to_page(dest->page);
  } else if (initial.page != 0 && initial.page < view.page_count) {
    // The initial page was checked against page_count just above, so the narrower type cannot cut
    // off a meaningful value.
    view.go_to_page(static_cast<std::size_t>(initial.page));
  }
}

void apply_remembered_view(QuarnApp& app, std::size_t tab) {
  if (!app.prefs.restore_last_view || tab >= app.docs.tabs.size() || tab >= app.view_state.views.size()) return;
  const auto* doc = app.docs.session.get(app.docs.tabs[tab].doc);
  if (doc == nullptr || !doc->path()) return;
  // Stored paths are compared as text, so the document's path is made absolute first; a relative
  // spelling from the command line would otherwise miss its entry.
  const std::string path = prefs::last_session::absolute(*doc->path());
  const auto& views = app.prefs.last_views;
  const auto found = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.path == path; });
  if (found == views.end()) return;
  canvas::DocView& view = app.view_state.views[tab];
  // A stored word that cannot be read leaves the display as the earlier steps set it, and the rest
  // of the entry is still used. The zoom below is treated the same way.
  if (auto display = canvas::parse_display_token(found->display)) view.set_display(display->first, display->second);
  if (view.cover != found->cover) {
    view.cover = found->cover;
    view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
  }
  if (auto zoom = canvas::ViewDefaults::with_zoom(canvas::ViewDefaults{}, found->zoom)) {
    // Fit::None stands for a fixed factor, which goes through set_zoom(); a real fit is kept as a
    // rule, so the zoom follows the window's size.
    if (zoom->fit == canvas::Fit::None) {
      view.set_zoom(zoom->zoom);
    } else {
      view.fit = zoom->fit;
      view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
    }
  }
  // Goes last, because the steps above aim the scroll at the page that was current before. A file
  // that has become shorter fails the test: remembered index 12 in a file of 10 pages is ignored
  // and the page already chosen stays.
  if (found->page < view.page_count) view.go_to_page(found->page);
}

// Reads the stored preferences and hands them to the objects that work with them. The checks that
// need other code are passed in as services, so prefs::restore() can refuse a bad value without
// knowing the engine or the tools.
void QuarnApp::restore(std::string_view text) {
  prefs::Services services;
  services.clean_folder = home::folders_ui::clean;
  services.normalize_hotbar = [](prefs::Hotbar& h) { hotbar::normalize(h); };
  services.accept_redact_prefs = [](const nlohmann::json& v) {
    return tools::redact_ui::RedactPrefs::from_json(v).has_value();
  };
  // The engine checks the stored date settings; what it refuses leaves its
  // own values as they were.
  services.set_date_format = [this](std::string_view format) { return docs.session.set_date_format(format); };
  services.set_date_language = [this](std::optional<std::string_view> code) {
    return docs.session.set_date_language(code);
  };
  services.set_diagnostics = [](bool on) { quarn_engine::diagnostics::set_enabled(on); };
  std::optional<panels::side_panels::Restored> side;
  // side is given to read() together with the services before the restore and is collected from
  // after it, so it has to stay alive across prefs::restore().
  panels::side_panels::Panes::read(services, side);
  auto restored = prefs::restore(prefs, text, services);
  // Both the settings in use and the defaults start from the stored ones. persist() writes the
  // defaults back, so a change made to current alone does not last beyond this run.
  if (auto redaction = tools::redact_ui::RedactPrefs::from_json(prefs.redact_prefs))
    parts_->redaction().current = parts_->redaction().defaults = std::move(*redaction);
  parts_->side_panes().restored(side, prefs);
  parts_->recognition().draft.apply_pref(prefs.ocr);
  if (restored.pinned_folders_replaced) home::folders_ui::restored(parts_->pinned().folders, prefs.pinned_folders);
  // A stored tool that is not of its slot's group leaves that slot's default.
  for (std::size_t g = 0; g < prefs.group_tools.size(); ++g)
    if (auto tool = state::comments::from_command(prefs.group_tools[g]); tool && state::comments::group(*tool) == g)
      hotbar_tools.groups[g] = *tool;
  // From here on docs, the session and the pickers hold the working values. persist() takes the
  // recent list, its limit and the picker folder from there, so the copies left in prefs may be
  // out of date.
  docs.recent = prefs.recent;
  docs.recent_limit = prefs.recent_limit;
  docs.session.scripts_off = !prefs.javascript;
  pickers.dialog_dir = prefs.dialog_dir;
  recent_check.pending = std::move(restored.recent_check);
}

// Puts the window and page-area entries and the preferences into the store, then flushes once so
// that they reach the disk together. A failed flush is logged and the application carries on.
void QuarnApp::save() {
  // The shell's part: the current geometry goes under "window" first.
  if (window_info_.geometry_text) {
    // A text supplied by the shell comes first, the plain inner size second. A minimised window
    // without such a text writes nothing, so its collapsed size does not replace a usable one.
    store_.set_string(prefs::kWindowKey, *window_info_.geometry_text);
  } else if (window_info_.inner && !window_info_.minimised) {
    store_.set_string(prefs::kWindowKey, app::geometry_text(*window_info_.inner));
  }
  // The page area the shown document was last laid out in, with the window
  // size it had: the next launch asks for its first raster from it.
  if (window_info_.inner && !window_info_.minimised && !full_screen.on && docs.active &&
      *docs.active < docs.tabs.size())
    for (const auto& view : view_state.views)
      if (view.doc == docs.tabs[*docs.active].doc) {
        // The size is kept only from a view that was really laid out as pages; the organise grid
        // uses the area differently and would mislead the next launch's first raster. A scale not
        // known yet is stored as 1.
        if (view.laid_out && !view.organize)
          store_.set_string(
              app::page_area::kKey,
              app::page_area::text({*window_info_.inner, {view.last_area_size.x, view.last_area_size.y},
                                     window_info_.pixels_per_point.value_or(1.0f)}));
        // The first view of the front document settles it, even when it had nothing fit to store.
        break;
      }
  // The last good geometry starts as the one found at start, so a run that
  // starts minimised and saves before it is shown keeps it.
  persist::window_state::save_step(store_, window_state, window_info_.minimised, persist());
  if (auto flushed = store_.flush(); !flushed)
    quarn_platform::log::warn(kTarget, "{}", flushed.error().message());
}

// ---- Closing and quitting ----

bool QuarnApp::request_quit(app::WindowRequests& out) {
  // The second way through: once the questions are answered and quitting is set, the close goes
  // out without repeating the checks or capturing the session again.
  if (quitting) {
    out.close = true;
    return true;
  }
  // With unsaved work the session is captured once the user has answered,
  // before the first tab closes.
  if (!finish_text_boxes_before_closing()) return false;
  // Returns false with the question pending. The repaint makes sure a frame comes to draw it even
  // if the user does nothing; the later answer sets quitting through the save flow.
  if (app::any_unsaved_work(*this)) {
    parts_->save_flow().ask_before_quit();
    if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
    return false;
  }
  // Captured while the tabs are still open, since persist() stores this list as the session to
  // reopen. Recovery is shut down next, and quitting is set last, when nothing can call the close
  // off any more.
  parts_->session_tabs().captured = parts_->session_tabs().open_now();
  recovery.shutdown_recovery();
  quitting = true;
  out.close = true;
  return true;
}

// The same questions as request_quit(), for a close that began outside: the result says whether
// the window may go, so no close request is sent back. Once quitting is set it agrees at once.
bool QuarnApp::close_requested() {
  if (!quitting && !finish_text_boxes_before_closing()) return false;
  if (!quitting && app::any_unsaved_work(*this)) {
    parts_->save_flow().ask_before_quit();
    return false;
  }
  // Skipped when quitting is already set, as the tabs may be closed by then and a new capture
  // would store a shorter session over the right one.
  if (!quitting) parts_->session_tabs().captured = parts_->session_tabs().open_now();
  recovery.shutdown_recovery();
  quitting = true;
  return true;
}

bool QuarnApp::wants_frames() const {
  // Keeps frames coming without user input while start-up is not finished, opens are queued or an
  // export record exists, because their progress is taken in by the frame.
  return !ready || !docs.pending.empty() || parts_->screens().export_progress != nullptr;
}

void QuarnApp::shutdown() {
  // The shell may reach this by more than one path; a second call must not save again over a
  // session that has been taken down.
  if (shut_down_) return;
  shut_down_ = true;
  // A job the worker is preparing holds engine state; it must end before the
  // session does.
  if (docs.worker) {
    docs.worker->stop_and_wait();
    docs.worker.reset();
  }
  docs.pending.clear();
  recovery.shutdown_recovery();
  // Saved last, after the worker has stopped and recovery has been shut down, so the record is
  // taken from a state nothing else is changing.
  save();
}

// ---- Geometry text ----

namespace app {

std::string geometry_text(persist::window_state::Size inner) {
  // A size of 1280 by 800 gives {"height":800.0,"width":1280.0}: the library sorts the keys.
  // read_geometry() looks them up by name, so their order does not matter.
  return nlohmann::json{{"width", inner.width}, {"height", inner.height}}.dump();
}

std::optional<persist::window_state::Size> read_geometry(std::string_view text) {
  // Exceptions are switched off, so broken text gives a discarded value, which is not an object
  // and ends in no size. Text from the store can therefore be damaged without stopping the start.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto w = json.find("width");
  auto h = json.find("height");
  if (w == json.end() || h == json.end() || !w->is_number() || !h->is_number()) return std::nullopt;
  float width = w->get<float>();
  float height = h->get<float>();
  // Tested after the conversion to float, where a very large stored number can turn infinite. Zero
  // and negative sizes are refused as well: a width of 0 with a height of 600 gives no size at all
  // rather than half of one.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
  return persist::window_state::Size{width, height};
}

}  // namespace app

}  // namespace quarn_desktop
