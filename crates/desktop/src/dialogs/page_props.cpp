/*
 * Offers one tab order for a set of pages and turns the answer into a pending edit. Opening works
 * out the choice the pages share and keeps it as both the initial and the current value. The radio
 * buttons change only the current value, and OK compares the two to decide whether there is
 * anything to write. The stamp taken at opening travels unchanged into the result, so that a later
 * step can tell whether the document is still the same.
 */
#include "quarn_desktop/dialogs/page_props.hpp"

#include <array>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"

namespace quarn_desktop::dialogs::page_props {

using quarn_forms::tab_order::TabOrder;

namespace {

TabChoice choice_of(const std::optional<TabOrder>& rule) {
  if (!rule) return TabChoice::Unspecified;
  switch (*rule) {
    case TabOrder::Rows: return TabChoice::Rows;
    case TabOrder::Columns: return TabChoice::Columns;
    case TabOrder::Structure: return TabChoice::Structure;
  }
  return TabChoice::Unspecified;
}

}  // namespace

// Gives None when the pages disagree or the list is empty. A page past the end of rules counts as
// Unspecified: with rules {Rows} and pages {0, 1}, the values are Rows and Unspecified, so the
// result is None.
TabChoice initial_choice(const std::vector<std::optional<TabOrder>>& rules, const std::vector<std::size_t>& pages) {
  std::optional<TabChoice> shared;
  for (std::size_t page : pages) {
    const TabChoice here = page < rules.size() ? choice_of(rules[page]) : TabChoice::Unspecified;
    if (shared && *shared != here) return TabChoice::None;
    shared = here;
  }
  return shared.value_or(TabChoice::None);
}

PagePropsState open_state(const std::vector<std::optional<TabOrder>>& rules, std::vector<std::size_t> pages,
                          Stamp stamp) {
  PagePropsState state;
  // Reads pages, so it has to come before the move below.
  state.initial = initial_choice(rules, pages);
  state.current = state.initial;
  state.pages = std::move(pages);
  state.stamp = stamp;
  return state;
}

std::optional<PendingTabOrder> on_ok(const PagePropsState& state) {
  if (state.current == TabChoice::None) return std::nullopt;
  // Choosing what the pages already share yields no edit, while pages that began mixed get one for
  // whichever choice is made.
  if (state.initial != TabChoice::None && state.initial == state.current) return std::nullopt;
  std::optional<TabOrder> order;
  switch (state.current) {
    case TabChoice::Rows: order = TabOrder::Rows; break;
    case TabChoice::Columns: order = TabOrder::Columns; break;
    case TabChoice::Structure: order = TabOrder::Structure; break;
    default: break;  // unspecified removes the rule
  }
  return PendingTabOrder{quarn_engine::edit::Edit(quarn_engine::edit::SetTabOrder{state.pages, order}), state.stamp};
}

}  // namespace quarn_desktop::dialogs::page_props

namespace quarn_desktop::panels::organize_panel {

namespace tk = weft_ui::tk;
using dialogs::page_props::TabChoice;

std::pair<bool, bool> page_props_body(tk::Ui& ui, dialogs::page_props::PagePropsState& state) {
  dialogs::title_row(ui, "", i18n::t("Page Properties"), 18.0f);
  widgets::section_title(ui, i18n::t("Tab Order"));
  static constexpr std::array<std::pair<std::string_view, TabChoice>, 4> kChoices{{
      {"Use Row Order", TabChoice::Rows},
      {"Use Column Order", TabChoice::Columns},
      {"Use Document Structure", TabChoice::Structure},
      {"Unspecified", TabChoice::Unspecified},
  }};
  for (const auto& [english, value] : kChoices) widgets::radio_value(ui, state.current, value, i18n::t(english));
  ui.add_space(12.0f);
  const std::array<dialogs::RowButton, 2> row{dialogs::RowButton{"OK", true, state.current != TabChoice::None},
                                              dialogs::RowButton{"Cancel"}};
  const auto pressed = dialogs::button_row(ui, row);
  // With no button pressed, the result equals neither text and both flags are false.
  return {pressed == "OK", pressed == "Cancel"};
}

}  // namespace quarn_desktop::panels::organize_panel
