#pragma once
// The page properties dialog: the tab order of the form fields on the pages
// it was opened for. The body edits the dialog's choice; OK leaves one tab
// order edit with the stamp of the document as it was when the dialog
// opened, and the edit is applied only if the document is still that.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/tab_order.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::page_props {

enum class TabChoice : std::uint8_t { Rows = 0, Columns = 1, Structure = 2, Unspecified = 3, None = 255 };

// The document as the dialog found it: its id and change counter.
struct Stamp {
  quarn_engine::doc_state::DocId doc;
  std::uint64_t changes = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct PagePropsState {
  std::vector<std::size_t> pages;  // zero-based
  Stamp stamp;
  TabChoice initial = TabChoice::None;
  TabChoice current = TabChoice::None;
};

// The edit OK leaves, with the stamp it must still match.
struct PendingTabOrder {
  quarn_engine::edit::Edit edit;
  Stamp stamp;
};

// The pages' shared rule (a page without one, or with one this program does
// not set, is unspecified); none when they differ.
TabChoice initial_choice(const std::vector<std::optional<quarn_forms::tab_order::TabOrder>>& rules,
                         const std::vector<std::size_t>& pages);
// The state of the dialog opened on `pages`.
PagePropsState open_state(const std::vector<std::optional<quarn_forms::tab_order::TabOrder>>& rules,
                          std::vector<std::size_t> pages, Stamp stamp);
// What OK leaves: nothing while no choice is made or when the choice is the
// pages' own one; else the tab order edit of the choice.
std::optional<PendingTabOrder> on_ok(const PagePropsState& state);

}  // namespace quarn_desktop::dialogs::page_props

namespace quarn_desktop::panels::organize_panel {

// The body: heading, the four tab order choices and OK and Cancel. Answers
// whether OK and whether Cancel were clicked this frame.
std::pair<bool, bool> page_props_body(weft_ui::tk::Ui& ui, dialogs::page_props::PagePropsState& state);

}  // namespace quarn_desktop::panels::organize_panel
