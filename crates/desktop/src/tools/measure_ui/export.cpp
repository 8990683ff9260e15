// Exporting the document's measurements as CSV.

#include <memory>

#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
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

commands::Executed export_csv(QuarnApp& app) {
  auto told = [&](Outcome outcome) {
    return Executed{outcome, app.docs.notices.toast ? app.docs.notices.toast->text : std::string()};
  };
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return {Outcome::Declined, {}};
  const auto* doc = app.docs.session.get(app.docs.tabs[*app.docs.active].doc);
  if (!doc) {
    app.notify_tr("no such document");
    return told(Outcome::Failed);
  }
  auto listing = doc->measurements();
  if (!listing) {
    app.notify_tr("the document can't be read");
    return told(Outcome::Failed);
  }
  if (const std::size_t n = listing->unsupported.size(); n > 0)
    app.notify_fmt("{n} measurements use an unsupported format and are left out.", {{"n", std::to_string(n)}});
  const std::string text = quarn_measure::csv(listing->measurements);
  auto bytes = std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Export measurements as CSV");
  ask.dialog.file_name = "measurements.csv";
  pk::add_filter_any_case(ask.dialog, "CSV", {"csv"});
  app::PickerHost asking(app);
  // Written to the path as picked; only a shown text is made readable.
  pk::ask_one(app.pickers, asking, std::move(ask), std::nullopt,
              [bytes = std::move(bytes)](pk::Host& host, std::filesystem::path path) {
                auto written = quarn_platform::files::write_atomic(path, *bytes);
                if (!written)
                  host.notify_fmt("Couldn't save {name}: {e}", {{"name", quarn_platform::utf8::lossy(path.string())},
                                                                {"e", written.error().message()}});
                else
                  host.notify_tr("Saved measurements.");
              });
  return {Outcome::Done, {}};
}

}  // namespace quarn_desktop::tools::measure_ui
