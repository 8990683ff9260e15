#pragma once
// The Action Wizard's side of the application: the open wizard, the one run
// of the program on the "quarn-action" thread, its progress and its closing
// toast. Everything here runs on the UI thread.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/workflows/action_wizard_ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::workflows::action_wizard {

// The built-in actions, then the user's stored ones.
std::vector<Action> all_actions(const QuarnApp& app);
// The wizard's state for the application.
Wizard& wizard(QuarnApp& app);

// Asks for PDF files ("Files for {name}"), reads them (regular files only)
// and hands them to run_on; the first unreadable file stops it all. An
// action with no steps is refused before anything is asked.
void start_on_files(QuarnApp& app, const Action& action);
// Asks for the folder of the results, then run_into.
void run_on(QuarnApp& app, Action action, std::vector<RunFile> files);
// Starts the run; refused while one runs or when the action has no steps.
void run_into(QuarnApp& app, Action action, std::vector<RunFile> files, const std::filesystem::path& folder);
// Once a frame: the progress toast, then the closing one. A run cannot be
// stopped once started.
void poll(QuarnApp& app);
bool running(QuarnApp& app);

// The dialog's frame and what it asked for, carried out after drawing.
void draw(QuarnApp& app, weft_ui::tk::Ui& ui, dialogs::Pending& pending);
void apply(QuarnApp& app);

// The wizard's dialog, drawn at 620 points through the registry.
inline constexpr std::array kDialogs{state::DialogKind::ActionWizard};
void register_dialogs(QuarnApp& app, dialogs::Registry& registry);

}  // namespace quarn_desktop::workflows::action_wizard
