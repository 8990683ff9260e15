#pragma once
// The command table: every command a user can give the desktop program, with
// its identifier, English label, icon, menu, shortcut and the rule that says
// when it is available. Menus, hotbar, palette, shortcut handling, the tool
// catalogue and the automation tools all name commands by these identifiers.
// The table is constant data; the tests below read only what a document
// already holds, so the menus can ask every frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_edit/added.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::commands {

using quarn_edit::marks::MarkKind;

// A keyboard shortcut: the key's name ("O", "Tab", "F4", "[", ",") and its
// modifiers. `command` is the platform's command modifier (Control here);
// `ctrl` is the Control key itself.
struct Shortcut {
  std::string_view key;
  bool command = false;
  bool shift = false;
  bool ctrl = false;

  // "Ctrl+Shift+S", "Ctrl+Tab", "F4"; with the macOS symbols "⇧⌘S", "⌃⌘H".
  std::string label(bool symbols) const;
  bool operator==(const Shortcut&) const = default;
};

// When a command is available. Rules that test the same thing stay distinct:
// the desktop program adds conditions of its own to some of them.
namespace rule {
struct Always {
  bool operator==(const Always&) const = default;
};
struct Document {  // a document is active
  bool operator==(const Document&) const = default;
};
struct EditPages {  // the active document can be edited
  bool operator==(const EditPages&) const = default;
};
struct EditContent {  // as EditPages
  bool operator==(const EditContent&) const = default;
};
struct Annotate {  // as EditPages
  bool operator==(const Annotate&) const = default;
};
struct Extract {  // a document is active
  bool operator==(const Extract&) const = default;
};
struct Print {  // a document is active
  bool operator==(const Print&) const = default;
};
struct FormValues {  // editable, with at least one form field
  bool operator==(const FormValues&) const = default;
};
struct HasComments {  // editable, with at least one annotation
  bool operator==(const HasComments&) const = default;
};
struct FormFields {  // as FormValues
  bool operator==(const FormFields&) const = default;
};
struct HasRedactions {  // editable, with at least one Redact annotation
  bool operator==(const HasRedactions&) const = default;
};
struct HasMark {  // editable, and the scan of added content found this kind
  MarkKind kind = MarkKind::HeaderFooter;
  bool operator==(const HasMark&) const = default;
};
struct CanUndo {  // editable, with a step to undo
  bool operator==(const CanUndo&) const = default;
};
struct CanRedo {  // editable, with a step to redo
  bool operator==(const CanRedo&) const = default;
};
struct TwoPageLayout {  // a document is active
  bool operator==(const TwoPageLayout&) const = default;
};
}  // namespace rule

using EnableRule =
    std::variant<rule::Always, rule::Document, rule::EditPages, rule::EditContent, rule::Annotate,
                 rule::Extract, rule::Print, rule::FormValues, rule::HasComments, rule::FormFields,
                 rule::HasRedactions, rule::HasMark, rule::CanUndo, rule::CanRedo, rule::TwoPageLayout>;

struct CommandSpec {
  // "File", "Edit", "View", "Pages" or "Help"; none for commands reached
  // only from tools, panels, the palette or shortcuts.
  std::optional<std::string_view> menu;
  std::string_view id;
  std::string_view label;  // English; the interface translates it
  std::string_view icon;
  std::optional<Shortcut> shortcut;
  EnableRule enabled;
  // The shortcut is taken even while a text field has keyboard focus; false
  // only for Undo and Redo, whose keys then stay with the text field.
  bool while_typing = true;
};

inline constexpr std::size_t kCommandCount = 210;

// Every command, in the table's fixed order.
extern const std::array<CommandSpec, kCommandCount> COMMANDS;

// The entry whose identifier is exactly `id` (byte for byte), or null.
const CommandSpec* command(std::string_view id);

// Whether the command is available by its rule for the active document. A
// document the session does not hold counts as no active document; a
// document open for viewing only fails every rule that needs editing.
bool is_enabled(const CommandSpec& spec, const session::Session& session,
                std::optional<doc_state::DocId> active);

// The label to show now: "Undo {step}" / "Redo {step}" for Undo and Redo
// when the active editable document has such a step, else the entry's label.
std::string current_label(const CommandSpec& spec, const session::Session& session,
                          std::optional<doc_state::DocId> active);

}  // namespace quarn_engine::commands
