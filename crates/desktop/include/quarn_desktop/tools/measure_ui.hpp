#pragma once
// The measure tool's commands. Of them this build carries out the export of
// the document's measurements as CSV; measuring on the page is not built.

#include <string_view>

#include "quarn_desktop/commands/commands.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::tools::measure_ui {

// "measure.export": the saved measurements of the active document as CSV,
// written where the save dialog says ("measurements.csv" proposed).
commands::Executed command(QuarnApp& app, std::string_view id);

}  // namespace quarn_desktop::tools::measure_ui
