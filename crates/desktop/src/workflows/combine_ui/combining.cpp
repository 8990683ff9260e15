// The Combine tab as a part of the window: the host its workflow uses,
// staging, showing and closing the tab, its own undo history while it is in
// front, and the thumbnails it keeps going once a frame.

#include "quarn_desktop/workflows/combine_ui/combining.hpp"

#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "quarn_desktop/workflows/combine_ui/view.hpp"

namespace quarn_desktop::workflows::combine_ui {

namespace pk = platform::pickers;
namespace cg = combine_grid;

class Combining::Host final : public CombineHost {
 public:
  explicit Host(Combining& part) : part_(part), app_(part.services_) {}

  quarn_engine::session::Session& session() override { return app_.documents().session; }
  void notify_tr(std::string_view english) override { app_.notify_tr(english); }
  void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs) override {
    app_.notify_fmt(english, pairs);
  }
  bool open_created(const std::string& name, files::SharedBytes bytes, std::string_view message) override {
    return app_.open_created(name, std::move(bytes), message);
  }
  void use_paths(std::vector<std::filesystem::path> paths) override { part_.neighbours_.use_paths(std::move(paths)); }
  std::vector<files::DocId> document_tabs() const override {
    std::vector<files::DocId> out;
    for (const auto& tab : app_.documents().tabs) out.push_back(tab.doc);
    return out;
  }
  std::vector<std::optional<std::string>> document_tab_labels() override { return part_.neighbours_.tab_labels(); }
  void show_combine_tab() override { part_.show(true); }
  void hide_combine_tab() override { part_.show(false); }
  void pick_folder(std::string title, std::function<void(std::filesystem::path)> chosen) override {
    part_.pick_folder(std::move(title), std::move(chosen));
  }
  void pick_files() override { part_.neighbours_.pick_files(); }
  void run_command(std::string_view id) override { app_.run_command(id); }

 private:
  Combining& part_;
  services::Services& app_;
};

Combining::Combining(services::Services& services, Neighbours neighbours)
    : services_(services), neighbours_(std::move(neighbours)) {}

Combining::~Combining() = default;

CombineHost& Combining::services() {
  if (!host) host = std::make_unique<Host>(*this);
  return *host;
}

// Showing puts the tab in front with no document tab selected; hiding takes
// it out of the strip.
void Combining::show(bool shown) {
  workflow.tab.open = shown;
  workflow.tab.front = shown;
  if (shown) services_.documents().active.reset();
}

void Combining::pick_folder(std::string title, std::function<void(std::filesystem::path)> chosen) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = std::move(title);
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [chosen = std::move(chosen)](pk::Host&, pk::Paths folder) {
            if (!folder.empty()) chosen(folder.front());
          });
}

void Combining::stage(std::vector<Incoming> incoming) { workflow.stage(services(), std::move(incoming)); }

void Combining::add_folder(const std::filesystem::path& folder) { workflow.add_folder(services(), folder, true); }

void Combining::open_tab() { show(true); }

bool Combining::in_front() const {
  const open::AppState& docs = services_.documents();
  return !(docs.active && *docs.active < docs.tabs.size()) && workflow.tab.open && workflow.tab.front;
}

bool Combining::history_step(bool undo) {
  // Only a step taken lets go of the focus: with the unlock prompt open
  // nothing happens, and its password field keeps the keys.
  if (!workflow.history_step(undo)) return false;
  if (auto* ctx = services_.frame_context()) ctx->clear_focus();
  return true;
}

void Combining::draw(weft_ui::tk::Ui& ui, bool palette_open) {
  prefs::Preferences& prefs = services_.preferences();
  const view::Settings settings{prefs.combine_columns, prefs.combine_grid, prefs.combine_zoom};
  view::page(ui, workflow, services(), settings, thumbs, palette_open);
}

void Combining::thumbs_frame(weft_ui::tk::Context& ctx) {
  // With the tab closed no pool is kept.
  if (!workflow.tab.open) {
    thumbs.clear(ctx);
    return;
  }
  // A preview that is not on screen closes.
  if (!in_front()) workflow.tab.preview.reset();
  std::optional<cg::Thumbs::PreviewShown> shown;
  if (workflow.tab.preview && workflow.tab.preview->page)
    for (const auto& f : workflow.files)
      if (f.entry_id == workflow.tab.preview->entry) {
        shown = cg::Thumbs::PreviewShown{f.bytes.get(), f.revision, *workflow.tab.preview->page};
        break;
      }
  thumbs.finish(ctx, cg::shown_sources(workflow), shown);
}

void Combining::close_tab() {
  const bool was_in_front = in_front();
  if (auto* ctx = services_.frame_context()) thumbs.clear(*ctx);
  workflow.close();
  show(false);
  open::AppState& docs = services_.documents();
  if (was_in_front && !docs.tabs.empty()) docs.active = docs.tabs.size() - 1;
}

std::vector<std::size_t> Combining::selection() const { return cg::selected_positions(workflow); }

std::vector<std::size_t> Combining::expanded() const { return cg::expanded_positions(workflow); }

std::vector<cg::ThumbState> Combining::thumbnails() { return cg::thumbnail_states(workflow, thumbs); }

std::optional<cg::PreviewReport> Combining::preview() const { return cg::preview_report(workflow, thumbs); }

}  // namespace quarn_desktop::workflows::combine_ui
