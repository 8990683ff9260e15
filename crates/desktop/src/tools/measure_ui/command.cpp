// The measure commands: each opens the measurement panel; the tool words
// pick the tool on the active document.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"

namespace quarn_desktop::tools::measure_ui {

using commands::Executed;
using commands::Outcome;

commands::Executed command(QuarnApp& app, std::string_view id) {
  app.select_tool("measure");
  if (id == "measure.export") return export_csv(app);
  constexpr std::string_view kPrefix = "measure.";
  const auto tool = id.starts_with(kPrefix) ? tool_from_name(id.substr(kPrefix.size())) : std::nullopt;
  if (tool && app.docs.active && *app.docs.active < app.docs.tabs.size()) {
    const DocId doc = app.docs.tabs[*app.docs.active].doc;
    for (auto& view : app.view_state.views)
      if (view.doc == doc) view.measure.cancel();
    app.tools.quick_tool = ::quarn_desktop::state::tool::Measure{std::string(tool_name(*tool))};
  }
  return {Outcome::Done, {}};
}

}  // namespace quarn_desktop::tools::measure_ui
