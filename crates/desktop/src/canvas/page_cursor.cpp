/*
 * Settles which claim decides the cursor: the highest filled slot that the active tool allows.
 * Every slot and the hover text are emptied on the way, so nothing carries over to the next call.
 */
#include "quarn_desktop/canvas/page_cursor.hpp"

namespace quarn_desktop::canvas::page_cursor {

Resolved take_winner(PageCursor& cursor, bool select_tool, bool link_tool) {
  Resolved out;
  std::optional<std::string> hover = std::move(cursor.hover_text);
  // A moved-from optional still counts as filled, hence the reset.
  cursor.hover_text.reset();
  for (std::size_t i = kLayers; i-- > 0;) {
    std::optional<Claim> slot = std::move(cursor.slots[i]);
    cursor.slots[i].reset();
    if (!slot || out.claimed) continue;
    if (i == 2 && !(select_tool || link_tool)) continue;
    if (i == 3 && !select_tool) continue;
    out.claimed = true;
    out.cursor = slot->cursor;
    out.text = std::move(slot->text);
  }
  if (!out.text) out.text = std::move(hover);
  return out;
}

}  // namespace quarn_desktop::canvas::page_cursor
