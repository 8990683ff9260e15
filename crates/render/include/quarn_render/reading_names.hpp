#pragma once
// The named reading-colour pairs and the "#rrggbb" colours of the custom
// mode (`ReadingColors::parse` reads a request by mode name).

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

// One colour as "#" and six hexadecimal digits, any case; `role` ("text",
// "background") names it in the error.
std::expected<Colour, std::string> parse_hex(std::string_view role, std::string_view text);
// "#rrggbb" in lower case.
std::string hex(const Colour& colour);

}  // namespace quarn_render::reading
