// What the Inspector's views and the page properties dialog need of the
// application: attaching a file, saving an embedded file, and opening,
// drawing and finishing the page properties dialog.

#include <filesystem>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;
namespace pp = dialogs::page_props;

void QuarnApp::attach_file_dialog() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Attach a file…");
  // The answer is dropped when another tab is active by then or the
  // document changed meanwhile: the pickers check the origin.
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), doc, [this](pk::Host&, std::filesystem::path path) {
    if (open::attach_file(docs, path)) choose_right_panel(state::RightPanel::Attachments);
  });
}

void QuarnApp::save_attachment(std::string suggested_name, platform::open_worker::SharedBytes bytes) {
  if (!bytes) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Save attachment…");
  ask.dialog.file_name = suggested_name;
  ask_file(std::move(ask), false, [this, bytes = std::move(bytes)](const std::filesystem::path& path) {
    // Exactly the embedded file's bytes, replacing the target only once
    // they are all written.
    auto written = quarn_platform::files::write_atomic(path, *bytes);
    if (!written) {
      notify_fmt("Couldn't save: {e}", {{"e", written.error().message()}});
      return;
    }
    notify_fmt("Saved {name}", {{"name", quarn_platform::utf8::lossy(path.native())}});
  });
}

bool QuarnApp::open_page_props(std::vector<std::size_t> pages) {
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size())
    return false;
  const canvas::DocView& view = view_state.views[*docs.active];
  const auto* doc = docs.session.get(view.doc);
  if (!doc) return false;
  auto rules = doc->tab_orders();
  if (!rules) {
    docs.notices.notify_error(rules.error());
    return false;
  }
  if (pages.empty()) pages = view.target_pages();
  page_props = pp::open_state(*rules, std::move(pages), pp::Stamp{view.doc, doc->changes()});
  page_props_ok_.reset();
  dialog_state.dialog = state::Dialog::of(state::DialogKind::PageProps);
  return true;
}

void QuarnApp::draw_page_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!page_props) {
    pending.close = true;
    return;
  }
  auto [ok, cancel] = panels::organize_panel::page_props_body(ui, *page_props);
  if (ok) {
    page_props_ok_ = pp::on_ok(*page_props);
    pending.close = true;
  } else if (cancel) {
    pending.close = true;
  }
}

void QuarnApp::finish_page_props() {
  const bool open = dialog_state.dialog && dialog_state.dialog->kind == state::DialogKind::PageProps;
  if (!open) page_props.reset();
  std::optional<pp::PendingTabOrder> ok = std::exchange(page_props_ok_, std::nullopt);
  if (!ok) return;
  const std::optional<DocId> active =
      docs.active && *docs.active < docs.tabs.size() ? std::optional(docs.tabs[*docs.active].doc) : std::nullopt;
  const auto* doc = active ? docs.session.get(*active) : nullptr;
  if (!doc || *active != ok->stamp.doc || doc->changes() != ok->stamp.changes) {
    notify_tr(
        "The document changed while the dialog was open, so nothing was changed. Open Page properties again to set "
        "the tab order.");
    return;
  }
  apply_edit(std::move(ok->edit));
}

}  // namespace quarn_desktop
