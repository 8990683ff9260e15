// Comment and form data files: the pickers' dialogs and the formats their
// names ask for, and the import, export and merge steps of the data files
// part.

#include <memory>
#include <span>
#include <utility>

#include "quarn_desktop/editing/save.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/workflows/data_files.hpp"
#include "quarn_desktop/workflows/export_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/patterns.hpp"
#include "workflows/data_files/data_files.hpp"

namespace {

namespace pk = quarn_desktop::platform::pickers;
namespace eu = quarn_desktop::workflows::export_ui;

// For messages only: the lossy conversion may replace characters, so the result must not be used
// to open the file.
std::string path_text(const std::filesystem::path& path) { return quarn_platform::utf8::lossy(path.native()); }

}  // namespace

namespace quarn_desktop::workflows::data_files {

pk::Dialog import_data_picker(bool with_pdf) {
  pk::Dialog dialog;
  dialog.title = i18n::t("Import data");
  std::vector<std::string> extensions{"xfdf", "fdf", "xml", "xdp", "csv", "txt"};
  // Position 2 puts pdf right after xfdf and fdf: the list becomes xfdf, fdf, pdf, xml and so on.
  // The vector must hold at least two entries here.
  if (with_pdf) extensions.insert(extensions.begin() + 2, "pdf");
  pk::add_filter_any_case(dialog, i18n::t("Comment and form data"), std::move(extensions));
  return dialog;
}

// The suggested extension matches the first filter added below: xml for the data of an XFA form,
// xfdf otherwise. Comments take precedence, so exporting comments from an XFA form still suggests
// xfdf.
pk::Dialog export_data_picker(std::string_view name, bool comments, bool xfa) {
  pk::Dialog dialog;
  dialog.title = i18n::t(comments ? "Export comments" : "Export form data");
  const bool xfa_data = !comments && xfa;
  dialog.file_name = eu::export_stem(name) + (xfa_data ? ".xml" : ".xfdf");
  auto add = [&](std::string filter, std::string extension) {
    pk::add_filter_any_case(dialog, std::move(filter), {std::move(extension)});
  };
  if (xfa_data) {
    add("XML", "xml");
    add("XDP", "xdp");
  }
  add("XFDF", "xfdf");
  add("FDF", "fdf");
  if (!comments) {
    // An XFA form already has its XML filter from above, so adding it again would list it twice.
    if (!xfa) add("XML", "xml");
    add("CSV", "csv");
    add(i18n::t("Text"), "txt");
  }
  return dialog;
}

pk::Dialog merge_data_picker() {
  pk::Dialog dialog;
  dialog.title = i18n::t("Select data files to merge");
  pk::add_filter_any_case(dialog, i18n::t("Form data and PDF forms"), {"fdf", "xfdf", "pdf"});
  return dialog;
}

// Picks the format from the file name alone, and falls back to XFDF when the extension is missing
// or unknown. The leading dot is cut off before the lookup, so a.fdf asks for "fdf"; a name ending
// in a bare dot has an extension of size 1 and falls back as well.
quarn_xfdf::Format data_format_for(const std::filesystem::path& path) {
  // As a path names its extension: ".name" and ".." have none.
  const std::string extension = quarn_platform::utf8::lossy(path.filename().extension().native());
  if (extension.size() < 2) return quarn_xfdf::Format::Xfdf;
  return quarn_xfdf::Format::from_extension(std::string_view(extension).substr(1)).value_or(quarn_xfdf::Format::Xfdf);
}

// Gives no folder for a document without a file, for a bare file name, and for a temporary copy
// from a mail program, whose folder would be a poor place to suggest for an export.
std::optional<std::filesystem::path> document_folder(const std::optional<std::string>& file) {
  if (!file) return std::nullopt;
  const std::filesystem::path path(*file);
  if (!path.has_parent_path() || editing::save::is_mail_temp_copy(path)) return std::nullopt;
  return path.parent_path();
}

}  // namespace quarn_desktop::workflows::data_files

namespace quarn_desktop::workflows::data_files {

namespace wf = quarn_desktop::files;
namespace edit = quarn_engine::edit;
using quarn_engine::doc_state::DocId;

// ---- Importing ----

void DataFiles::import_dialog(bool with_pdf) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog = import_data_picker(with_pdf);
  const open::AppState& docs = services_.documents();
  std::optional<DocId> doc;
  // The index is checked as well as its presence, so a stale one leaves doc empty instead of
  // reading past the tabs.
  if (docs.active && *docs.active < docs.tabs.size()) doc = docs.tabs[*docs.active].doc;
  // The pickers act on the answer only while that document is in front and
  // unchanged.
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), doc,
              [this](pk::Host&, std::filesystem::path path) {
                // A failed read ends here with a message, before any edit is made. On success the
                // whole file goes in as one edit, with its name alongside the bytes.
                auto read = wf::read_named(path);
                if (!read) {
                  services_.notify_fmt("Couldn't read {name}: {e}",
                                       {{"name", path_text(path)}, {"e", read.error().error}});
                  return;
                }
                edit::ImportData import;
                import.file_name = quarn_platform::utf8::lossy(path.filename().native());
                import.bytes = std::make_shared<const quarn_cos::Contents>(std::move(read->bytes));
                services_.apply_edit(edit::Edit(std::move(import)));
              });
}

// ---- Exporting ----

void DataFiles::export_dialog(bool comments, bool fields) {
  // Typing still under way in a form field is committed before the dialog is built; if that fails,
  // no dialog opens.
  if (!services_.commit_form_typing()) return;
  const auto* doc = services_.front_document();
  if (!doc) return;
  const open::AppState& docs = services_.documents();
  // The id is kept rather than the doc pointer, which might no longer be valid when the answer
  // comes. The dereference of active relies on front_document having returned a document.
  const DocId id = docs.tabs[*docs.active].doc;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog = export_data_picker(doc->display_name(), comments, doc->info().xfa_dynamic.has_value());
  ask.dialog.start_folder = document_folder(doc->path());
  ask.dialog.keep_start_folder = true;
  // No document is passed as a condition, unlike in import_dialog: the captured id fixes what is
  // exported, even if another tab is in front by the time a target is chosen.
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [this, id, comments, fields](pk::Host&, std::filesystem::path target) {
                // Typing may have gone on while the dialog was open, so it is committed again,
                // this time in the captured document and not in whichever is in front.
                if (!neighbours_.commit_typing_in(id)) return;
                open::AppState& docs = services_.documents();
                // The format follows the extension of the chosen name, not the filter picked in
                // the dialog: data.csv gives CSV, and a name without an extension gives XFDF.
                auto data = docs.session.export_data(id, data_format_for(target), comments, fields);
                if (!data) {
                  docs.notices.notify_error(data.error());
                  return;
                }
                // No else branch is needed, because write_chosen has already reported a failure.
                if (auto wrote = write_chosen(target, *data))
                  services_.notify_fmt("Exported to {path}", {{"path", path_text(*wrote)}});
              });
}

// ---- Merging ----

void DataFiles::merge_dialog() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog = merge_data_picker();
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [this](pk::Host&, pk::Paths paths) {
            // All or nothing: the first file that cannot be read ends the merge with a message,
            // and the files read before it are discarded. An empty choice does nothing.
            std::vector<wf::PickedFile> files;
            for (const auto& path : paths) {
              auto read = wf::read_named(path);
              if (!read) {
                services_.notify_fmt("Couldn't read {name}: {e}",
                                     {{"name", read.error().name}, {"e", read.error().error}});
                return;
              }
              files.push_back(std::move(*read));
            }
            if (!files.empty()) merge_files(std::move(files));
          });
}

// Merges before asking where to save, so files that cannot be merged are reported without a save
// dialog appearing first.
void DataFiles::merge_files(std::vector<wf::PickedFile> files) {
  std::vector<quarn_engine::doc_state::DataFile> inputs;
  for (const auto& file : files) inputs.push_back({file.name, file.bytes});
  auto merged = quarn_engine::doc_state::merge_data_files(inputs);
  if (!merged) {
    services_.notify(merged.error());
    return;
  }
  // Taken before the files are cleared, since the closing message needs the number after their
  // contents have been let go.
  const std::size_t count = files.size();
  files.clear();
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Save the spreadsheet");
  ask.dialog.file_name = "report.csv";
  pk::add_filter_any_case(ask.dialog, "CSV", {"csv"});
  // The callback owns the merged text, because this function may have returned by the time a
  // target is chosen. The byte view made inside it stays valid for the write, as it points into
  // that captured text.
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [this, csv = std::move(*merged), count](pk::Host&, std::filesystem::path target) {
                const auto* begin = reinterpret_cast<const std::uint8_t*>(csv.data());
                auto wrote = write_chosen(target, std::span<const std::uint8_t>(begin, csv.size()));
                if (!wrote) return;
                if (count == 1)
                  services_.notify_fmt("Merged 1 file into {path}", {{"path", path_text(*wrote)}});
                else
                  services_.notify_fmt("Merged {n} files into {path}",
                                       {{"n", std::to_string(count)}, {"path", path_text(*wrote)}});
              });
}

// Returns the path written, or nothing once the failure has been shown to the user, so callers add
// only their own success message and must not report the error again.
std::optional<std::filesystem::path> DataFiles::write_chosen(const std::filesystem::path& target,
                                                             std::span<const std::uint8_t> bytes) {
  // The save dialog asked before it named an existing file, so the file is
  // replaced, in one step: a failed write leaves it as it was.
  if (auto wrote = editing::save::write_atomically(target, bytes); !wrote) {
    services_.notify_fmt("Couldn't write {name}: {e}", {{"name", path_text(target)}, {"e", wrote.error().message()}});
    return std::nullopt;
  }
  return target;
}

}  // namespace quarn_desktop::workflows::data_files
