/*
 * Passes the pinned `folders` to the `folders_ui` functions with what they need from
 * `neighbours_`; a folder chosen in the dialog goes through `pin` too.
 */
#include "quarn_desktop/home/pinned/pinned.hpp"

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::home::pinned {

bool Pinned::pin(std::string_view path) { return folders_ui::pin(folders, path, neighbours_.notify); }

void Pinned::unpin(std::string_view path) { folders_ui::unpin(folders, path); }

void Pinned::pin_dialog() {
  // The callback captures `this`, so this object must still exist whenever it runs.
  neighbours_.ask_folder(i18n::t("Pin a folder to Home"), [this](const std::filesystem::path& folder) {
    pin(quarn_platform::utf8::lossy(folder.native()));
  });
}

void Pinned::refresh(double now) { folders_ui::refresh(folders, now, neighbours_.synchronous_jobs(), neighbours_.gui()); }

void Pinned::poll() { folders_ui::poll(folders); }

}  // namespace quarn_desktop::home::pinned
