// The Combine tab as part of the application: the part it is made of gets
// the tab labels and the file workflows' road, and the
// application's own operations on it, and drops on it, call the part.

#include "app/hosts.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"

namespace quarn_desktop {

namespace cu = workflows::combine_ui;

std::unique_ptr<cu::Combining> app::make_combining(QuarnApp& app) {
  const auto combine = files::FilePurpose::of(files::FilePurpose::Kind::Combine);
  return std::make_unique<cu::Combining>(
      app, cu::Combining::Neighbours{
               .tab_labels =
                   [&app] {
                     std::vector<std::optional<std::string>> out;
                     for (const auto& view : app.view_state.views) out.push_back(canvas::tab_label(app.docs.session, view));
                     return out;
                   },
               .use_paths = [&app, combine](std::vector<std::filesystem::path> paths) {
                 app.parts().file_work().use_paths(combine, std::move(paths));
               },
               .pick_files = [&app, combine] { app.parts().file_work().pick_files(combine); },
           });
}

void QuarnApp::close_combine_tab() { parts_->combining().close_tab(); }

// ---- Drops on the Combine tab ----

namespace app {

bool DropHost::combine_screen_shown() const { return app.parts().combining().in_front(); }

// A dropped folder is scanned with its subfolders.
void DropHost::add_folder_to_combine(const std::filesystem::path& folder) { app.parts().combining().add_folder(folder); }

// Each dropped file is read like a picked one and staged as a step of its own.
void DropHost::combine_use_paths(std::vector<std::filesystem::path> paths) {
  app.parts().file_work().use_paths(files::FilePurpose::of(files::FilePurpose::Kind::Combine),
                            std::move(paths));
}

void DropHost::combine_use_files(std::vector<std::pair<std::string, drops::Bytes>> files) {
  std::vector<files::PickedFile> picked;
  for (auto& [name, bytes] : files) picked.push_back({std::move(name), std::move(bytes)});
  app.parts().file_work().use_files(files::FilePurpose::of(files::FilePurpose::Kind::Combine),
                            std::move(picked));
}

}  // namespace app

}  // namespace quarn_desktop
