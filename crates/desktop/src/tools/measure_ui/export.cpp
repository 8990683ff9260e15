// Exporting the document's measurements as CSV.

#include <memory>

#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_measure/annotation.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::tools::measure_ui {

namespace pk = platform::pickers;
using commands::Executed;
using commands::Outcome;

// Turns the active document's measurements into CSV text, then asks for a path and writes the text
// there. The text is built before the path is asked for, so later edits to the document don't
// reach the file. The returned outcome covers the steps up to the asking; how the write went is
// told by a notice from the callback, which keeps a reference to app.
commands::Executed export_csv(services::Services& app) {
  // The toast text is read when told is called, so the notice has to be posted first.
  auto told = [&](Outcome outcome) {
    return Executed{outcome, app.toast_text()};
  };
  const auto& docs = app.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return {Outcome::Declined, {}};
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  if (!doc) {
    app.notify_tr("no such document");
    return told(Outcome::Failed);
  }
  auto listing = doc->measurements();
  if (!listing) {
    app.notify_tr("the document can't be read");
    return told(Outcome::Failed);
  }
  // Unsupported measurements don't stop the export; the others are still written.
  if (const std::size_t n = listing->unsupported.size(); n > 0)
    app.notify_fmt("{n} measurements use an unsupported format and are left out.", {{"n", std::to_string(n)}});
  const std::string text = quarn_measure::csv(listing->measurements);
  // Shared and constant, so copies of the callback use one buffer that lives as long as the last
  // of them.
  auto bytes = std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Export measurements as CSV");
  ask.dialog.file_name = "measurements.csv";
  pk::add_filter_any_case(ask.dialog, "CSV", {"csv"});
  // Written to the path as picked, whatever became of the document since;
  // only a shown text is made readable.
  app.ask_file(std::move(ask), false, [&app, bytes = std::move(bytes)](const std::filesystem::path& path) {
    auto written = quarn_platform::files::write_atomic(path, *bytes);
    // The error's own text names the file.
    if (!written)
      app.notify(quarn_platform::utf8::lossy(written.error().message()));
    else
      app.notify_tr("Saved measurements.");
  });
  return {Outcome::Done, {}};
}

}  // namespace quarn_desktop::tools::measure_ui
