#pragma once
// The JavaScript console and the Document JavaScripts dialog: their state,
// kept for the whole run of the program, and their bodies, which only say
// what the user asked for; the application carries it out after drawing.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_forms/scripts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::js_ui {

// The console's input (kept after a run) and its output lines, which also
// gather what every other script run printed or raised.
struct JsConsole {
  std::string input;
  std::vector<std::string> output;
};

// The script being written in Document JavaScripts.
struct DocJsDraft {
  std::string name;
  std::string source;
};

// A row of pill buttons, the primary one first; the English label of the
// button pressed this frame.
std::optional<std::string_view> buttons(weft_ui::tk::Ui& ui, std::string_view primary,
                                        std::span<const std::string_view> secondary);

struct ConsoleResult {
  bool run = false;
  bool close = false;
};
// One frame of the console. "Clear" empties the output here and wins over a
// keyboard run in the same frame.
ConsoleResult console_body(weft_ui::tk::Ui& ui, JsConsole& console, bool scripts_on);

struct ScriptsResult {
  std::optional<quarn_engine::edit::Edit> edit;
  bool close = false;
};
// One frame of Document JavaScripts over the scripts read from the active
// document (an error when they could not be read, none without a document).
ScriptsResult document_js_body(weft_ui::tk::Ui& ui, DocJsDraft& draft,
                               const std::optional<std::expected<quarn_forms::scripting::DocumentScripts, std::string>>& read);

// The edit "Save" or "Delete" makes of the draft, if any; a deletion
// empties the draft.
std::optional<quarn_engine::edit::Edit> save_edit(const DocJsDraft& draft);
std::optional<quarn_engine::edit::Edit> delete_edit(DocJsDraft& draft,
                                                    const std::vector<quarn_forms::scripting::NamedScript>& listed);

}  // namespace quarn_desktop::workflows::js_ui
