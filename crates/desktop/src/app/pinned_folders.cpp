// The application object's pinned-folder operations.

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;

bool QuarnApp::pin_folder(std::string_view path) {
  // The callback lets the folder code report a message without knowing the application; the result
  // goes back unchanged.
  return home::folders_ui::pin(folders, path, [this](std::string text) { notify(std::move(text)); });
}

void QuarnApp::unpin_folder(std::string_view path) {
  home::folders_ui::unpin(folders, path);
}

void QuarnApp::pin_folder_dialog() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Pin a folder to Home");
  // No origin document is given, unlike when attaching a file, since a pinned folder belongs to no
  // tab.
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
              [this](pk::Host&, std::filesystem::path folder) {
                // The native path becomes UTF-8 text first, the form pin_folder takes; its result
                // is not needed here.
                pin_folder(quarn_platform::utf8::lossy(folder.native()));
              });
}

void QuarnApp::refresh_pinned(double now) {
  home::folders_ui::refresh(folders, now, synchronous_jobs, docs.gui);
}

void QuarnApp::poll_pinned() {
  home::folders_ui::poll(folders);
}

}  // namespace quarn_desktop
