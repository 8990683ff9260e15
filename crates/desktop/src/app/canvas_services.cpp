#include "canvas_services.hpp"

#include <filesystem>
#include <utility>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_desktop::app::canvas_services {

namespace pk = platform::pickers;

namespace {

void not_available(QuarnApp& app, std::string_view command) {
  app.notify(commands::not_available_text(command));
}

}  // namespace

std::optional<float> pixels_per_point(const QuarnApp&) { return std::nullopt; }

bool system_clipboard_on(const QuarnApp&) { return true; }

void set_snapshot_image(QuarnApp&, canvas::snapshot::SnapshotImage) {}

void open_print(QuarnApp& app) {
  if (app.command_enabled("print.dialog"))
    app.run_command("print.dialog");
  else
    not_available(app, "print.dialog");
}

bool write_file(QuarnApp& app, std::string proposed_name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                std::string title) {
  if (!bytes) return false;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = std::move(title);
  ask.dialog.file_name = std::move(proposed_name);
  // The host only names the request's origin here; the answer is delivered
  // through the frame's own picker host.
  PickerHost asking(app);
  pk::ask_one(app.pickers, asking, std::move(ask), std::nullopt,
              [bytes = std::move(bytes)](pk::Host& host, std::filesystem::path path) {
                auto written = quarn_platform::files::write_atomic(path, *bytes);
                if (!written) host.notify_fmt("Couldn't save the image: {e}", {{"e", written.error().message()}});
              });
  return true;
}

void request_button_url(QuarnApp& app, const std::string& url) {
  links::request_document_url(app.docs, url, links::kButton);
}

void choose_field_image(QuarnApp& app, const std::string& field) {
  const auto doc = app.docs.active && *app.docs.active < app.docs.tabs.size()
                       ? std::optional(app.docs.tabs[*app.docs.active].doc)
                       : std::nullopt;
  if (!doc) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Select Icon");
  pk::add_filter_any_case(ask.dialog, i18n::t("Image"), {"png", "jpg", "jpeg", "pdf"});
  PickerHost asking(app);
  // A picture larger than this is not a button icon.
  constexpr std::uint64_t kMaxIcon = 32ull << 20;
  pk::ask_one(app.pickers, asking, std::move(ask), doc,
              [&app, doc = *doc, field](pk::Host& host, std::filesystem::path path) {
                quarn_platform::files::ReadOptions options;
                options.max_bytes = kMaxIcon + 1;
                auto bytes = quarn_platform::files::read_file(path, options);
                if (!bytes) {
                  host.notify_fmt("Couldn't read the image: {e}", {{"e", bytes.error().message()}});
                  return;
                }
                if (bytes->size() > kMaxIcon) {
                  host.notify_tr("Choose an image smaller than 32 MiB.");
                  return;
                }
                // The view's pending edit is applied as one undo step after the frame.
                const auto tab = app.docs.tab_of(doc);
                if (!tab || *tab >= app.view_state.views.size()) return;
                auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
                app.view_state.views[*tab].requests.queue_edit(
                    quarn_engine::edit::Edit(quarn_engine::edit::SetButtonImage{field, std::move(shared)}));
              });
}

void run_button_script(QuarnApp& app, quarn_engine::doc_state::DocId, const std::string&, const std::string&) {
  not_available(app, "forms.script");
}

}  // namespace quarn_desktop::app::canvas_services
