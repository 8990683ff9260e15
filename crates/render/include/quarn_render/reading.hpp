#pragma once
// Reading colours: the user's preference that recolours text (and optionally
// line art) and the page background for comfortable reading.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quarn_render::reading {

using Colour = std::array<std::uint8_t, 3>;

struct ReadingParams {
  Colour text{0, 0, 0};
  Colour background{255, 255, 255};
  bool only_black = false;
  bool line_art = false;
  bool operator==(const ReadingParams&) const = default;
};

struct ReadingColors {
  std::optional<ReadingParams> params;  // none: reading colours are off
  bool operator==(const ReadingColors&) const = default;

  // "off", "black-on-white", "white-on-black", "yellow-on-black",
  // "green-on-black" or "custom".
  std::string_view mode_name() const;

  // A request by mode name (exact, lower case): "off" (no params; every
  // other argument ignored), a named pair (the colour arguments ignored),
  // or "custom" with both colours as "#rrggbb". `only_black` defaults to
  // false, `line_art` to true. Failures are complete lower-case sentences.
  static std::expected<ReadingColors, std::string> parse(std::string_view mode, std::optional<std::string_view> text,
                                                         std::optional<std::string_view> background,
                                                         std::optional<bool> only_black, std::optional<bool> line_art);
  // The colours as "#rrggbb" in lower case; none while reading colours are
  // off.
  static std::optional<std::string> text_hex(const ReadingColors& colors);
  static std::optional<std::string> background_hex(const ReadingColors& colors);
};

// The stored preference form: {"params": null} or {"params": {"text": [r,g,b],
// "background": [r,g,b], "only_black": bool, "line_art": bool}}; sequences of
// the fields in order are read too. Reading errors name "struct
// ReadingParams" or "struct ReadingColors".
void to_json(nlohmann::json& j, const ReadingParams& p);
void from_json(const nlohmann::json& j, ReadingParams& p);
void to_json(nlohmann::json& j, const ReadingColors& c);
void from_json(const nlohmann::json& j, ReadingColors& c);

}  // namespace quarn_render::reading
