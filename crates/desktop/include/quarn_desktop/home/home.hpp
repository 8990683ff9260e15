#pragma once
// The home screen, shown in the central area while no document tab is
// active: a greeting, recommended and pinned tool cards, the pinned folders,
// the recent files and the privacy note. It keeps nothing between frames
// and changes nothing while it draws: a click becomes an intent, which the
// frame carries out once everything is drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/card_lift.hpp"
#include "quarn_engine/catalog.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::home {

namespace tk = weft_ui::tk;

// What a click on the home screen asked for.
namespace intent {
struct SelectTool {  // a tool card: its group opens in the Tools panel
  std::string group;
};
struct UnpinTool {
  std::string group;
};
struct PinTool {};  // the dialog that pins a tool
struct PinFolder {};  // the folder picker whose folder is pinned
struct UnpinFolder {
  std::string path;
};
struct ToggleFolder {  // shows all of a folder's files, or its first rows again
  std::string path;
};
struct OpenListed {  // a folder's file: its tab, else opened
  std::string path;
};
struct OpenRecent {
  std::string path;
};
struct ForgetRecent {
  std::string path;
};
struct Run {  // a catalogue entry: Open file, Clear
  std::string id;
};
}  // namespace intent
using Intent = std::variant<intent::SelectTool, intent::UnpinTool, intent::PinTool, intent::PinFolder,
                            intent::UnpinFolder, intent::ToggleFolder, intent::OpenListed, intent::OpenRecent,
                            intent::ForgetRecent, intent::Run>;

// What the page reads.
struct HomeState {
  const std::vector<std::string>& pinned_tools;
  const open::AppState& docs;  // the recent files and their limit
  const folders_ui::PinnedFolders& folders;
};

// Draws the page into `ui` (the central area) inside a vertical scroll
// area; returns what was clicked, in the order drawn.
std::vector<Intent> show(tk::Ui& ui, const HomeState& state);
// One tool card at the region's cursor; a click on the card asks to open
// its group in the Tools panel, the unpin button of a pinned card to unpin
// it.
std::optional<Intent> tool_card(tk::Ui& ui, const theme::Tokens& tokens,
                                const quarn_engine::catalog::ToolGroup& group, bool pinned);
// The soft shadow under a hovered card (widgets/card_lift.hpp).
using widgets::card_lift;
// A card's summary: the titles of its first three ready sections.
std::string card_summary(const quarn_engine::catalog::ToolGroup& group);

// A file size as the file rows show it: the byte count below 1024 bytes,
// then "12.3 KB", from 1,048,576 bytes on "4.5 MB".
std::string size_text(std::uint64_t bytes);

}  // namespace quarn_desktop::home
