#pragma once
// Fill & Sign text being typed on the page: where it was clicked, the size,
// colour and border it will have, and the text so far. Committed, it
// becomes one typed-text comment; Escape drops it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn_desktop::tool_states::fill_sign {

// The look of Fill & Sign text: an optional border colour, a border width
// (points), a border shape (0 rectangle, 1 oval, 2 circle) and the text
// colour, each component 0 to 1.
struct TextStyle {
  std::optional<std::array<double, 3>> border_color;
  double border_width = 0;
  std::uint8_t border_shape = 0;
  std::array<double, 3> text_color{0, 0, 0};
};

struct TypeBox {
  std::size_t page = 0;
  // The anchor in user space: the text's top-left corner as the page shows.
  double x = 0, y = 0;
  double size = 10;
  TextStyle style;
  std::string author;
  std::string text;
  // One-shot: the field takes the keyboard on its next frame.
  bool focus_request = true;
  // The field has held the keyboard, so losing it commits.
  bool had_focus = false;
  // Its page went off screen while it held the keyboard: undrawn, the field
  // lost it without the user moving it anywhere, so it takes the keyboard
  // back when drawn again unless something else has it by then.
  bool away = false;
};

}  // namespace quarn_desktop::tool_states::fill_sign
