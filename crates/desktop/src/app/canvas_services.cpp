#include "canvas_services.hpp"

#include <filesystem>
#include <utility>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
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

std::optional<float> pixels_per_point(const QuarnApp& app) { return app.window_info().pixels_per_point; }

bool system_clipboard_on(const QuarnApp&) { return true; }

void set_snapshot_image(QuarnApp&, canvas::snapshot::SnapshotImage) {}

void open_print(QuarnApp& app) {
  if (app.command_enabled("print.dialog"))
    app.run_command("print.dialog");
  else
    not_available(app, "print.dialog");
}

bool write_file(QuarnApp& app, std::string proposed_name, std::shared_ptr<const quarn_cos::Contents> bytes,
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

// A button's icon is chosen as every image file is: the same picker, file
// types and reading, and one undoable edit on the document that asked.
void choose_field_image(QuarnApp& app, const std::string& field) {
  app.parts().images().ask_image_file(i18n::t("Select Icon"), tools::images::ImagePick{.field = field});
}

// The button's Mouse Up script, run as a person starts it: typing still
// open in a field is committed first, its changes are one "Run JavaScript"
// step, and what it said and asked for is carried out like any other run's.
// Only a run the engine refused or could not carry out names the button.
void run_button_script(QuarnApp& app, quarn_engine::doc_state::DocId doc, const std::string& field,
                       const std::string& script) {
  if (!app.commit_form_typing()) return;
  auto outcome = app.docs.session.run_javascript(doc, script, field);
  if (!outcome) {
    app.notify_fmt("{field}: {e}", {{"field", field}, {"e", outcome.error().message()}});
    return;
  }
  if (canvas::DocView* view = app.view_showing(doc))
    if (const auto* d = app.docs.session.get(doc)) canvas::cache::document_changed(*view, d->info());
  quarn_engine::js::JsOutput output;
  output.messages = std::move(outcome->messages);
  output.console = std::move(outcome->console);
  output.requests = std::move(outcome->requests);
  if (outcome->error) output.errors.push_back(std::move(*outcome->error));
  app.parts().scripts().handle_js(doc, std::move(output));
}

}  // namespace quarn_desktop::app::canvas_services
