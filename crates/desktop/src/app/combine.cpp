// The Combine tab as part of the application: the services its workflow
// uses, staging files that were picked or dropped, showing and closing the
// tab, and its own undo history while it is in front.

#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "quarn_desktop/workflows/combine_ui/view.hpp"

namespace quarn_desktop {

namespace cu = workflows::combine_ui;
namespace pk = platform::pickers;

namespace {

class AppCombineHost final : public cu::CombineHost {
 public:
  explicit AppCombineHost(QuarnApp& app) : app_(app) {}

  quarn_engine::session::Session& session() override { return app_.docs.session; }
  void notify_tr(std::string_view english) override { app_.notify_tr(english); }
  void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs) override {
    app_.notify_fmt(english, pairs);
  }
  bool open_created(const std::string& name, cu::files::SharedBytes bytes, std::string_view message) override {
    return app_.open_created(name, std::move(bytes), message);
  }
  void use_paths(std::vector<std::filesystem::path> paths) override {
    app_.use_paths(workflows::files::FilePurpose::of(workflows::files::FilePurpose::Kind::Combine), std::move(paths));
  }
  std::vector<cu::files::DocId> document_tabs() const override {
    std::vector<cu::files::DocId> out;
    for (const auto& tab : app_.docs.tabs) out.push_back(tab.doc);
    return out;
  }
  std::vector<std::optional<std::string>> document_tab_labels() override {
    std::vector<std::optional<std::string>> out;
    for (const auto& view : app_.view_state.views) out.push_back(canvas::tab_label(view));
    return out;
  }
  void show_combine_tab() override {
    app_.tab_state.combine_open = true;
    app_.tab_state.combine_selected = true;
    app_.docs.active.reset();
  }
  void hide_combine_tab() override {
    app_.tab_state.combine_open = false;
    app_.tab_state.combine_selected = false;
  }
  void pick_folder(std::string title, std::function<void(std::filesystem::path)> chosen) override {
    app_.pick_combine_folder(std::move(title), std::move(chosen));
  }
  void pick_files() override {
    app_.pick_files(workflows::files::FilePurpose::of(workflows::files::FilePurpose::Kind::Combine));
  }
  void run_command(std::string_view id) override { app_.ask(id); }

 private:
  QuarnApp& app_;
};

}  // namespace

void QuarnApp::pick_combine_folder(std::string title, std::function<void(std::filesystem::path)> chosen) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = std::move(title);
  pk::ask(pickers, hosts_->pickers, std::move(ask), std::nullopt,
          [chosen = std::move(chosen)](pk::Host&, pk::Paths folder) {
            if (!folder.empty()) chosen(folder.front());
          });
}

cu::CombineHost& QuarnApp::combine_services() {
  if (!combine_host) combine_host = std::make_unique<AppCombineHost>(*this);
  return *combine_host;
}

void QuarnApp::stage_combine_with(std::vector<cu::Incoming> incoming) {
  combine.stage(combine_services(), std::move(incoming));
}

void QuarnApp::open_combine_tab() {
  tab_state.combine_open = true;
  tab_state.combine_selected = true;
  docs.active.reset();
}

bool QuarnApp::combine_in_front() const {
  return !(docs.active && *docs.active < docs.tabs.size()) && tab_state.combine_open && tab_state.combine_selected;
}

bool QuarnApp::combine_history_step(bool undo) {
  if (frame_ctx_ != nullptr) frame_ctx_->clear_focus();
  return combine.history_step(undo);
}

void QuarnApp::draw_combine(weft_ui::tk::Ui& ui) {
  const cu::view::Settings settings{prefs.combine_columns, prefs.combine_grid, prefs.combine_zoom};
  cu::view::page(ui, combine, combine_services(), settings, combine_thumbs, palette.open);
}

void QuarnApp::combine_thumbs_frame(weft_ui::tk::Context& ctx) {
  namespace cg = workflows::combine_grid;
  // With the tab closed no pool is kept.
  if (!tab_state.combine_open) {
    combine_thumbs.clear(ctx);
    return;
  }
  // A preview that is not on screen closes.
  if (!combine_in_front()) combine.tab.preview.reset();
  std::optional<cg::Thumbs::PreviewShown> shown;
  if (combine.tab.preview && combine.tab.preview->page)
    for (const auto& f : combine.files)
      if (f.entry_id == combine.tab.preview->entry) {
        shown = cg::Thumbs::PreviewShown{f.bytes.get(), f.revision, *combine.tab.preview->page};
        break;
      }
  combine_thumbs.finish(ctx, cg::shown_sources(combine), shown);
}

std::vector<std::size_t> QuarnApp::combine_selection() const {
  return workflows::combine_grid::selected_positions(combine);
}

std::vector<std::size_t> QuarnApp::combine_expanded() const {
  return workflows::combine_grid::expanded_positions(combine);
}

std::vector<workflows::combine_grid::ThumbState> QuarnApp::combine_thumbnails() {
  return workflows::combine_grid::thumbnail_states(combine, combine_thumbs);
}

std::optional<workflows::combine_grid::PreviewReport> QuarnApp::combine_preview() const {
  return workflows::combine_grid::preview_report(combine, combine_thumbs);
}

void QuarnApp::close_combine_tab() {
  const bool in_front = combine_in_front();
  if (frame_ctx_ != nullptr) combine_thumbs.clear(*frame_ctx_);
  combine.close();
  tab_state.combine_open = false;
  tab_state.combine_selected = false;
  if (in_front && !docs.tabs.empty()) docs.active = docs.tabs.size() - 1;
}

// ---- Drops on the Combine tab ----

namespace app {

bool DropHost::combine_screen_shown() const { return app.combine_in_front(); }

// A dropped folder is scanned with its subfolders.
void DropHost::add_folder_to_combine(const std::filesystem::path& folder) {
  app.combine.add_folder(app.combine_services(), folder, true);
}

// Each dropped file is read like a picked one and staged as a step of its own.
void DropHost::combine_use_paths(std::vector<std::filesystem::path> paths) {
  app.use_paths(workflows::files::FilePurpose::of(workflows::files::FilePurpose::Kind::Combine), std::move(paths));
}

void DropHost::combine_use_files(std::vector<std::pair<std::string, drops::Bytes>> files) {
  std::vector<workflows::files::PickedFile> picked;
  for (auto& [name, bytes] : files) picked.push_back({std::move(name), std::move(bytes)});
  app.use_files(workflows::files::FilePurpose::of(workflows::files::FilePurpose::Kind::Combine), std::move(picked));
}

}  // namespace app

}  // namespace quarn_desktop
