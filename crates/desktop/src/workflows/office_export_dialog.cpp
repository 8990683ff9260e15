/*
 * Carries an office export from the open dialog to a written file. Opening it builds a draft of
 * the choices, each draw lets the user edit that draft and records whether Export was pressed, and
 * the results hook then turns the draft into bytes and asks where to save them. The draft and the
 * confirmed_ flag are the state these steps share, so the draft has to survive until the export
 * has taken it.
 */
#include "quarn_desktop/workflows/office_export_dialog.hpp"

#include <memory>
#include <utility>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/data_files.hpp"
#include "quarn_desktop/workflows/export_ui.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::workflows::export_ui {

namespace eu = workflows::export_ui;
namespace pk = platform::pickers;

namespace {

std::string path_text(const std::filesystem::path& path) { return quarn_platform::utf8::lossy(path.native()); }

}  // namespace

// The hooks capture a bare this, so the object must outlive the registry entry. The results hook
// has to run before the closed hook, because run() gives up when the draft is already gone.
void OfficeExportDialog::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, dialogs::Pending& pending) { draw(ui, pending); };
  entry.results = [this](state::Dialog, dialogs::Pending&) {
    // Exchanging the flag clears it as it is read, so one press of Export starts one export.
    if (std::exchange(confirmed_, false)) run();
  };
  // However the dialog closes, its draft goes with it.
  entry.closed = [this] { draft.reset(); };
  registry.add(kDialogs, entry);
}

void OfficeExportDialog::open(quarn_engine::exports::OfficeFormat format) {
  // Pending form typing is committed before the document is read; if that fails, no draft is made
  // and no dialog opens.
  if (!app_.commit_form_typing()) return;
  const auto* doc = app_.front_document();
  if (!doc) return;
  const open::AppState& docs = app_.documents();
  draft = eu::office_draft(docs.tabs[*docs.active].doc, *doc, format);
  app_.open_dialog(state::Dialog::of(state::DialogKind::ExportOffice));
}

void OfficeExportDialog::draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  // The document is looked up by id on each draw, not held by pointer, so a document that has gone
  // away closes the dialog.
  const auto* doc = draft ? app_.documents().session.get(draft->document) : nullptr;
  if (!doc) {
    pending.close = true;
    return;
  }
  const auto r = eu::office_body(ui, *draft, *doc, 13.0f);
  confirmed_ = r.export_;
  pending.close = r.export_ || r.cancel;
}

void OfficeExportDialog::run() {
  // Taking the draft out of the member leaves it empty, so a second call returns at the check
  // below.
  std::optional<eu::OfficeExportDraft> taken = std::exchange(draft, std::nullopt);
  if (!taken) return;
  const auto* doc = app_.documents().session.get(taken->document);
  if (!doc) return;
  auto pages = eu::office_pages(*taken, *doc);
  if (!pages) {
    app_.notify(pages.error());
    return;
  }
  const std::string extension = eu::office_extension(taken->format);
  // The export is finished in memory before the picker is asked. The callback may run after this
  // function returns, so it shares ownership of the result and does not touch the document.
  auto exported = std::make_shared<quarn_engine::exports::OfficeExport>(
      quarn_engine::exports::Exporter(*doc).office(taken->format, eu::office_options(*taken, std::move(*pages))));
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Export");
  pk::add_filter_any_case(ask.dialog, eu::office_filter_name(taken->format), {extension});
  // A stem of "report" with the extension "docx" suggests "report.docx".
  ask.dialog.file_name = eu::export_stem(doc->display_name()) + "." + extension;
  ask.dialog.start_folder = data_files::document_folder(doc->path());
  ask.dialog.keep_start_folder = true;
  pk::ask_one(app_.file_pickers(), app_.picker_host(), std::move(ask), std::nullopt,
              [this, exported](pk::Host&, std::filesystem::path target) {
                auto wrote = write_chosen_(target, exported->bytes);
                if (!wrote) return;
                // The message shows the path write_chosen_ returned, not the picked target, so it
                // names the file as written.
                app_.notify_fmt("Exported to {path}", {{"path", path_text(*wrote)}});
                if (const std::size_t n = exported->truncated_pages.size(); n > 0)
                  app_.notify(i18n::trn(i18n::current(), n,
                                        "{n} page was left out of the export because it grew too large",
                                        "{n} pages were left out of the export because it grew too large"));
              });
}

}  // namespace quarn_desktop::workflows::export_ui
