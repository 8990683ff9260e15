#pragma once
// Reading colours chosen by name: the mode names an agent or a command
// line gives, the "#rrggbb" colours of the custom mode, and the hex text
// a choice is reported back as.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_render/reading.hpp"

namespace quarn_render::reading {

// A named mode's colours: (name, text, background).
struct Preset {
  std::string_view name;
  Colour text;
  Colour background;
};
// The named pairs in the order they are offered.
std::span<const Preset> presets();

// A request by mode name (exact, lower case): "off" (no params; every other
// argument ignored), a named pair (the colour arguments ignored), or
// "custom" with both colours as "#rrggbb". `only_black` defaults to false,
// `line_art` to true. Failures are complete lower-case sentences.
std::expected<ReadingColors, std::string> parse_reading_colors(std::string_view mode,
                                                               std::optional<std::string_view> text,
                                                               std::optional<std::string_view> background,
                                                               std::optional<bool> only_black,
                                                               std::optional<bool> line_art);
// The colours as "#rrggbb" in lower case; none while reading colours are off.
std::optional<std::string> text_hex(const ReadingColors& colors);
std::optional<std::string> background_hex(const ReadingColors& colors);

// One colour as "#" and six hexadecimal digits, any case; `role` ("text",
// "background") names it in the error.
std::expected<Colour, std::string> parse_hex(std::string_view role, std::string_view text);
// "#rrggbb" in lower case.
std::string hex(const Colour& colour);

}  // namespace quarn_render::reading
