/*
 * Opens or saves a file attached to a document, and turns a file on disk into an edit that
 * attaches it. Read and open errors are shown as toasts, while a document, index or active tab
 * that no longer exists ends the call silently. Saving is left to the host, and the edit is
 * returned for the caller to apply.
 */
#include "quarn_desktop/open/attachments.hpp"

#include "quarn_desktop/files/files.hpp"
#include "files/read_text.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/attachments.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/inspect/resources.hpp"

namespace quarn_desktop::open {

void attachment_action(AppState& app, DocId doc_id, std::size_t index, bool open) {
  const auto* doc = app.session.get(doc_id);
  if (!doc || index >= doc->info().attachments.size()) return;
  // Copies: the document may change or go away while the dialog is up.
  auto attachment = doc->info().attachments[index];
  auto source = doc->current_bytes();
  auto bytes = quarn_render::inspect::resources::attachment_data(source, attachment);
  if (!bytes) {
    app.notices.notify_fmt("Couldn't read {name}: {e}", {{"name", attachment.name}, {"e", bytes.error()}});
    return;
  }
  std::string file_name = files::attachment_file_name(attachment.name);
  // Both ways move the bytes out, so the opening branch has to return before the save below.
  if (open) {
    app.user_engaged = true;
    auto opened = open_bytes_with_focus(app, file_name, std::nullopt, std::move(*bytes), true);
    if (!opened)
      app.notices.notify_fmt("Couldn't open {name}: {e}", {{"name", attachment.name}, {"e", opened.error()}});
    return;
  }
  // Shared ownership keeps the bytes alive if the host holds on to them after this call returns.
  app.host->save_attachment(std::move(file_name),
                            std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
}

// Gives nothing both without a valid active tab and when the read fails; only the failed read
// posts a notice.
std::optional<quarn_engine::edit::Edit> attachment_edit(AppState& app, const std::filesystem::path& path) {
  if (!app.active || *app.active >= app.tabs.size()) return std::nullopt;
  auto last = path.filename();
  // The converted name is for display and for the attachment only; the file is read through the
  // original path, so a name that is not valid UTF-8 can still be opened.
  std::string name = quarn_platform::utf8::lossy(last.native());
  auto bytes = quarn_platform::files::read_file(path);
  if (!bytes) {
    app.notices.notify_fmt("Couldn't read {name}: {e}", {{"name", name}, {"e", quarn_desktop::files::detail::read_error_text(bytes.error())}});
    return std::nullopt;
  }
  std::optional<std::string> mime;
  // An unrecognised name leaves the type unset, and the file is attached all the same.
  if (auto guessed = quarn_organize::attachments::mime_for_name(name)) mime = std::string(*guessed);
  quarn_engine::edit::AddAttachment add{name, std::make_shared<const quarn_cos::Contents>(std::move(*bytes)),
                                        std::nullopt, std::move(mime)};
  return quarn_engine::edit::Edit(std::move(add));
}

}  // namespace quarn_desktop::open
