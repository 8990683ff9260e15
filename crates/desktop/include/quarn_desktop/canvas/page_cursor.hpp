#pragma once
// Which pointer cursor the pages ask for this frame, by layer. Anything that
// draws or handles the pages may fill a slot; the page loop picks the winner
// once per frame and empties every slot.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "weft_ui/tk/layer.hpp"

namespace quarn_desktop::canvas::page_cursor {

// Layers 0 to 8; a higher layer wins. Layer 2 counts only for the Select and
// Link tools, layer 3 only for Select.
enum class Layer : std::uint8_t { L0 = 0, L1, L2, L3, L4, L5, L6, L7, L8 };
inline constexpr std::size_t kLayers = 9;

struct Claim {
  std::optional<std::string> text;  // hover text shown with the cursor
  weft_ui::tk::CursorIcon cursor = weft_ui::tk::CursorIcon::Default;
};

struct PageCursor {
  std::optional<std::string> hover_text;
  std::array<std::optional<Claim>, kLayers> slots{};

  void claim(Layer layer, Claim c) { slots[static_cast<std::size_t>(layer)] = std::move(c); }
};

// The frame's winner: the cursor shape and the hover text.
struct Resolved {
  weft_ui::tk::CursorIcon cursor = weft_ui::tk::CursorIcon::Default;
  bool claimed = false;
  std::optional<std::string> text;
};

// Takes every slot and the hover text out of `cursor` (all empty
// afterwards) and picks the highest claim the tool admits.
Resolved take_winner(PageCursor& cursor, bool select_tool, bool link_tool);

}  // namespace quarn_desktop::canvas::page_cursor
