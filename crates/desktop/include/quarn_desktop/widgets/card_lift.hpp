#pragma once
// The soft shadow under a hovered card, painted before the card: the home
// screen's and the All tools screen's cards.

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

// Nothing while the card is barely hovered or held down.
void card_lift(weft_ui::tk::Ui& ui, const theme::Tokens& tokens, weft_ui::tk::Rect rect, float hover, float press);

}  // namespace quarn_desktop::widgets
