#pragma once
// The Action Wizard: the list of built-in and stored actions with the
// chosen one's steps, and the worker body that runs an action over files,
// each in an engine session of its own, writing every result into a folder
// under a name that was free. The application's side (asking for files and
// a folder, starting the "quarn-action" thread and polling it) is
// declared with QuarnApp and defined in workflows/action_wizard_app.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/actions.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::action_wizard {

using quarn_engine::actions::Action;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// The action being edited: the name it is stored under (none for a new
// one) and a copy that changes nothing until it is saved.
struct Draft {
  std::optional<std::string> stored;
  Action action;
};

// What the wizard keeps between frames: the name of the chosen action, the
// draft while the editor is open, and the step catalogue entry Add Step
// adds (kept from one editor opening to the next).
struct Wizard {
  std::optional<std::string> selected;
  std::optional<Draft> editing;
  std::size_t step_choice = 0;
};

// One input of a run: the name it is shown and written by, and its bytes.
struct RunFile {
  std::string name;
  SharedBytes bytes;
};

// What the worker and the UI thread share, always under `mutex`.
struct RunProgress {
  std::mutex mutex;
  std::optional<std::string> message;  // the closing summary, set once
  std::size_t current = 0;             // 0-based file being worked on
  std::size_t total = 0;
};

// The built-in actions, then the user's, in their stored order.
std::vector<Action> all_actions(const std::vector<Action>& user);
// The first action of that stored name.
const Action* find_action(const std::vector<Action>& actions, std::string_view name);
// The name as shown: built-in names in the UI language, the user's as typed.
std::string shown_name(const Action& action);
// Why the action cannot run at all (a stored action whose steps were all
// unknown to this build), or nothing.
std::optional<std::string> unusable(const Action& action);

// Whether the draft's trimmed name is taken: by a built-in action, or by a
// user action other than the one the draft is stored as (exact comparison).
bool name_taken(const std::vector<Action>& user, const Draft& draft);
// Save is offered: a trimmed name that is not empty and not taken, and at
// least one step.
bool can_save(const std::vector<Action>& user, const Draft& draft);
// Stores the draft under its trimmed name in place of the user action of
// its stored name, else at the end; selects it and closes the editor.
void save_draft(Wizard& wizard, std::vector<Action>& user);

struct BodyResult {
  bool start = false;            // run the chosen action over picked files
  bool close = false;
};
// One frame of the wizard over the built-in actions and `user`, which Save
// and Delete change; the preferences take the change at their next save.
BodyResult body(weft_ui::tk::Ui& ui, Wizard& wizard, std::vector<Action>& user);

// Runs `action` over every file in order into `folder`: a file stops at its
// first failing step and the others still run; a result never replaces a
// file already there but takes the next "stem (k)". Stores the summary in
// `progress` and answers it.
std::string run_files(const Action& action, const std::vector<RunFile>& files, const std::filesystem::path& folder,
                      RunProgress& progress);

// "Running action… file 2 of 5" for the 0-based `current` of `total`.
std::string progress_text(std::size_t current, std::size_t total);

}  // namespace quarn_desktop::workflows::action_wizard
