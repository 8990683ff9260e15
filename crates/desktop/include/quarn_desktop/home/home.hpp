#pragma once
// The home screen, shown in the central area while no document tab is
// active: a greeting, recommended and pinned tool cards, the pinned folders,
// the recent files and the privacy note. It keeps nothing between frames;
// a click becomes a request carried out after the list that raised it.

#include <cstdint>
#include <optional>
#include <string>

#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/catalog.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::home {

namespace tk = weft_ui::tk;

// Draws the page into `ui` (the central area) inside a vertical scroll area.
void show(tk::Ui& ui, QuarnApp& app);

// One tool card at the region's cursor; a click on the card opens its group
// in the Tools panel. Returns the group's id when the unpin button of a
// pinned card was clicked (the caller unpins after its whole grid).
std::optional<std::string> tool_card(QuarnApp& app, tk::Ui& ui, const theme::Tokens& tokens,
                                     const quarn_engine::catalog::ToolGroup& group, bool pinned);
// The soft shadow under a hovered card, painted before the card.
void card_lift(tk::Ui& ui, const theme::Tokens& tokens, tk::Rect rect, float hover, float press);
// A card's summary: the titles of its first three ready sections.
std::string card_summary(const quarn_engine::catalog::ToolGroup& group);

// A file size as the file rows show it: the byte count below 1024 bytes,
// then "12.3 KB", from 1,048,576 bytes on "4.5 MB".
std::string size_text(std::uint64_t bytes);

}  // namespace quarn_desktop::home
