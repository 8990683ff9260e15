#pragma once
// The All Tools screen: every tool group as a card under its category, with
// a search over group titles, item labels and the labels of the commands an
// item offers. The screen keeps nothing: the query and the expanded flag
// belong to the tool state. Expanded, it takes the place of the document area
// or the home screen it was opened from, and collapses once that place is
// left.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/doc_state.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::panels::all_tools_ui {

namespace tk = weft_ui::tk;

// Draws the screen over the whole of `ui`; the id of the group whose card
// was clicked this frame. The collapse button clears `expanded`.
std::optional<std::string> show(tk::Ui& ui, const theme::Tokens& tokens, bool& expanded, std::string& query);

// Where the window is this frame: the front tab's document (none on the home
// screen), and whether the Combine tab is the place.
struct Place {
  std::optional<quarn_engine::doc_state::DocId> tab;
  bool combine = false;
};
// Collapses the expanded screen once the place it was opened from is left
// (another tab, or the home screen); checked before the panes are drawn, so
// they show again in the same frame.
void collapse_elsewhere(state::ToolState& tools, const Place& here);
// While the screen is expanded: collapses it after a change of place or an
// Escape (not taken while something `modal` is shown), else draws it over
// `ui`. `drawn` when it stands in for the document area or the home screen
// this frame; `group` is the card clicked.
struct Screen {
  bool drawn = false;
  std::optional<std::string> group;
};
Screen screen(tk::Ui& ui, state::ToolState& tools, const Place& here, bool modal);

// The query as matching takes it: trimmed of white space, in lower case.
std::string normalise(std::string_view query);
// Whether the English label or its translation holds the normalised query;
// with a right-to-left UI language a query of several words also hits when
// every word is in the translation.
bool label_hit(std::string_view english, std::string_view translated, std::string_view query, bool rtl);
// Whether a ready item matches: its label, or the label of one of the
// commands it offers.
bool matches(const quarn_engine::catalog::ToolItem& item, std::string_view query, bool rtl);

// What the screen lists for a normalised query: the categories that keep a
// group, each group with the English labels of its matched items (none when
// the query is empty or the title itself matched).
struct ShownGroup {
  const quarn_engine::catalog::ToolGroup* group = nullptr;
  std::vector<std::string_view> matched;
};
struct ShownCategory {
  std::string_view title;
  std::vector<ShownGroup> groups;
};
std::vector<ShownCategory> shown(std::string_view query, bool rtl);

}  // namespace quarn_desktop::panels::all_tools_ui
