#pragma once
// The field properties sheet: the title of the field's kind, the tab bar,
// the lock note, the selected tab's controls (which edit the draft only),
// the "Locked" switch and the OK and Cancel buttons.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quarn_desktop/tools/prepare/draft.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::prepare::properties {

using draft::FieldDraft;

struct SheetResult {
  bool ok = false;
  bool cancel = false;
};

// The sheet's title for a field kind ("Text Field Properties" …).
std::string_view title(quarn_forms::FieldKind kind);
// The tabs a kind shows, by their numbers: 0 General, 1 Appearance,
// 2 Position, 3 Options (not for signatures), 4 Format, 5 Validate and
// 6 Calculate (text fields and drop-down lists), 7 Actions.
std::vector<std::uint8_t> tabs(quarn_forms::FieldKind kind);

// One frame of the sheet.
SheetResult body(weft_ui::tk::Ui& ui, FieldDraft& draft);

// A check box bound to the bits of `mask` in `flags`, shown ticked when
// any is set (cleared, with `inverted`).
weft_ui::tk::Response flag_box(weft_ui::tk::Ui& ui, std::uint32_t& flags, std::uint32_t mask, bool inverted,
                               std::string_view label);

}  // namespace quarn_desktop::tools::prepare::properties

// The Format, Validate, Calculate and Actions tabs; each edits only the
// members it is given.
namespace quarn_desktop::tools::prepare::tabs {

// The category choice (another category starts from its defaults) and the
// controls of the chosen one, with an example of the format at work.
void format_tab(weft_ui::tk::Ui& ui, quarn_forms::af::Format& format);
// Not validated, or a range whose bounds can each be switched off.
void validate_tab(weft_ui::tk::Ui& ui, quarn_forms::af::Validate& validate);
// Not calculated, an operation over ticked fields, or field notation.
void calculate_tab(weft_ui::tk::Ui& ui, quarn_forms::af::Calculate& calculate,
                   const std::vector<std::string>& other_names);
// The action editor (one action per trigger once added) and the list.
void actions_tab(weft_ui::tk::Ui& ui, std::vector<quarn_forms::actions::TriggerAction>& actions,
                 draft::ActionDraft& draft, std::optional<quarn_forms::actions::Trigger>& editing,
                 const std::vector<quarn_forms::actions::ChainCount>& chains);

}  // namespace quarn_desktop::tools::prepare::tabs
