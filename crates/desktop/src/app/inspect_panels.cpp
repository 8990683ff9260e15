// What the Inspector's views and the page properties dialog need of the
// application: attaching a file, saving an embedded file, and opening the
// page properties dialog (dialogs/page_props_dialog.cpp).

#include <filesystem>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;

void QuarnApp::attach_file_dialog() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Attach a file");
  // The answer is dropped when another tab is active by then or the
  // document changed meanwhile: the pickers check the origin.
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), doc, [this](pk::Host&, std::filesystem::path path) {
    // Through the application's edit road, which reports a refusal itself
    // and redraws what the edit changed.
    auto change = open::attachment_edit(docs, path);
    if (change && apply_edit(std::move(*change))) choose_right_panel(state::RightPanel::Attachments);
  });
}

void app::OpenHost::save_attachment(std::string suggested_name, open::open_worker::SharedBytes bytes) {
  if (!bytes) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Save attachment…");
  ask.dialog.file_name = suggested_name;
  app.ask_file(std::move(ask), false, [this, bytes = std::move(bytes)](const std::filesystem::path& path) {
    // Exactly the embedded file's bytes, replacing the target only once
    // they are all written.
    auto written = quarn_platform::files::write_atomic(path, *bytes);
    if (!written) {
      app.notify_fmt("Couldn't save: {e}", {{"e", written.error().message()}});
      return;
    }
    app.notify_fmt("Saved {name}", {{"name", quarn_platform::utf8::lossy(path.native())}});
  });
}


}  // namespace quarn_desktop
