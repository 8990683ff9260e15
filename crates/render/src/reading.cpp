/*
 * Converts reading-colour settings between mode names, #rrggbb strings, JSON and ReadingColors,
 * checking them on the way in. A ReadingColors without params means the colours are off. parse()
 * and mode_name() share the presets() table, so a preset chosen with default flags is reported
 * under the same name. parse() and parse_hex() return their errors as text, while the JSON readers
 * throw through fail().
 */
#include "quarn_render/reading.hpp"
#include "quarn_render/reading_names.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "quarn_platform/quote.hpp"

namespace quarn_render::reading {

namespace {

using nlohmann::json;

// Throws one of the JSON library's own exception types, so a handler for json::exception catches
// these errors along with the library's.
[[noreturn]] void fail(const std::string& what) { throw json::other_error::create(501, what, nullptr); }

Colour colour_of(const json& j, const char* field) {
  if (!j.is_array() || j.size() != 3) fail(std::string("invalid value for field `") + field + "`, expected a sequence of 3 numbers");
  Colour c{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Negative numbers and fractions such as 1.0 are refused, not rounded. The range is tested at
    // 64 bits before narrowing, otherwise 256 would turn into 0.
    if (!j[i].is_number_unsigned() || j[i].get<std::uint64_t>() > 255)
      fail(std::string("invalid value for field `") + field + "`, expected a number from 0 to 255");
    c[i] = static_cast<std::uint8_t>(j[i].get<std::uint64_t>());
  }
  return c;
}

bool bool_of(const json& j, const char* field) {
  if (!j.is_boolean()) fail(std::string("invalid type for field `") + field + "`, expected a boolean");
  return j.get<bool>();
}

}  // namespace

// The span refers to static storage, so it stays valid for the rest of the program.
std::span<const Preset> presets() {
  static constexpr Preset kPresets[] = {
      {"black-on-white", {0, 0, 0}, {255, 255, 255}},
      {"white-on-black", {255, 255, 255}, {0, 0, 0}},
      {"yellow-on-black", {255, 255, 0}, {0, 0, 0}},
      {"green-on-black", {0, 255, 0}, {0, 0, 0}},
  };
  return kPresets;
}

std::string_view ReadingColors::mode_name() const {
  if (!params) return "off";
  const auto& p = *params;
  // A preset's flags are its defaults: other flags make it custom.
  if (p.only_black || !p.line_art) return "custom";
  // Compares colours, not how they were chosen: a custom yellow {255, 255, 0} on black with
  // default flags is also reported as yellow-on-black.
  for (const Preset& preset : presets())
    if (p.text == preset.text && p.background == preset.background) return preset.name;
  return "custom";
}

// Accepts both letter cases. The role appears only in the error message.
std::expected<Colour, std::string> parse_hex(std::string_view role, std::string_view text) {
  auto bad = [&] {
    return std::unexpected(fmt::format("invalid {} colour {}; expected #rrggbb (six hex digits, e.g. #00ff00)", role,
                                       quarn_platform::quote::quoted(text)));
  };
  // Checking the length first keeps text[0] and the digit indices below, which reach 6, within the
  // string.
  if (text.size() != 7 || text[0] != '#') return bad();
  Colour c{};
  for (std::size_t i = 0; i < 3; ++i) {
    int v = 0;
    for (std::size_t k = 1; k <= 2; ++k) {
      // Channel i has its digits at 2i + 1 and 2i + 2, so green (i = 1) reads positions 3 and 4.
      const char ch = text[i * 2 + k];
      const int h = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
      if (h < 0) return bad();
      // For the digits 1f this gives 1 * 16 + 15 = 31. Two digits reach at most 255, so the
      // narrowing below loses nothing.
      v = v * 16 + h;
    }
    c[i] = static_cast<std::uint8_t>(v);
  }
  return c;
}

// Writes lower case with leading zeros, so {255, 10, 0} becomes #ff0a00, a form parse_hex() reads
// back.
std::string hex(const Colour& c) { return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]); }

std::expected<ReadingColors, std::string> ReadingColors::parse(std::string_view mode,
                                                               std::optional<std::string_view> text,
                                                               std::optional<std::string_view> background,
                                                               std::optional<bool> only_black,
                                                               std::optional<bool> line_art) {
  // The other arguments are ignored here, even if a colour string is malformed.
  if (mode == "off") return ReadingColors{};
  ReadingParams params;
  bool known = false;
  for (const Preset& preset : presets())
    if (mode == preset.name) {
      // A preset brings its own colours, and the text and background arguments are not looked at.
      params.text = preset.text;
      params.background = preset.background;
      known = true;
    }
  if (!known) {
    if (mode != "custom")
      return std::unexpected(fmt::format(
          "unknown mode {}; expected one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, "
          "custom",
          quarn_platform::quote::quoted(mode)));
    // The case with both missing comes first, so the message names both instead of just the text
    // colour.
    if (!text && !background) return std::unexpected(std::string("custom needs text and background as #rrggbb"));
    if (!text) return std::unexpected(std::string("custom needs text as #rrggbb"));
    if (!background) return std::unexpected(std::string("custom needs background as #rrggbb"));
    auto t = parse_hex("text", *text);
    if (!t) return std::unexpected(t.error());
    auto b = parse_hex("background", *background);
    if (!b) return std::unexpected(b.error());
    params.text = *t;
    params.background = *b;
  }
  // The flags apply to presets and custom colours alike. These defaults must match the ones
  // mode_name() expects, or a plain preset would be reported as custom.
  params.only_black = only_black.value_or(false);
  params.line_art = line_art.value_or(true);
  return ReadingColors{params};
}

std::optional<std::string> ReadingColors::text_hex(const ReadingColors& colors) {
  if (!colors.params) return std::nullopt;
  return hex(colors.params->text);
}

std::optional<std::string> ReadingColors::background_hex(const ReadingColors& colors) {
  if (!colors.params) return std::nullopt;
  return hex(colors.params->background);
}

void to_json(json& j, const ReadingParams& p) {
  j = json{{"text", p.text}, {"background", p.background}, {"only_black", p.only_black}, {"line_art", p.line_art}};
}

// Accepts an array of four values in the order of fields, or an object with those names, where
// extra keys are ignored. A bad value throws midway, so p may then be partly overwritten.
void from_json(const json& j, ReadingParams& p) {
  static const char* const fields[] = {"text", "background", "only_black", "line_art"};
  if (j.is_array()) {
    if (j.size() != 4) fail("invalid length " + std::to_string(j.size()) + ", expected struct ReadingParams with 4 elements");
    p.text = colour_of(j[0], fields[0]);
    p.background = colour_of(j[1], fields[1]);
    p.only_black = bool_of(j[2], fields[2]);
    p.line_art = bool_of(j[3], fields[3]);
    return;
  }
  if (!j.is_object()) fail("invalid type, expected struct ReadingParams");
  // Missing names are checked before any value is read, so a missing field is reported ahead of an
  // invalid one.
  for (const char* f : fields)
    if (!j.contains(f)) fail(std::string("missing field `") + f + "`");
  p.text = colour_of(j.at("text"), "text");
  p.background = colour_of(j.at("background"), "background");
  p.only_black = bool_of(j.at("only_black"), "only_black");
  p.line_art = bool_of(j.at("line_art"), "line_art");
}

void to_json(json& j, const ReadingColors& c) {
  j = json::object();
  // Off is written as an explicit null, so the params key is present either way.
  if (c.params) j["params"] = *c.params;
  else j["params"] = nullptr;
}

void from_json(const json& j, ReadingColors& c) {
  // Cleared first, so an object that held colours before does not keep them when the input says
  // off.
  c.params.reset();
  const json* params = nullptr;
  if (j.is_array()) {
    if (j.size() != 1) fail("invalid length " + std::to_string(j.size()) + ", expected struct ReadingColors with 1 element");
    params = &j[0];
  } else if (j.is_object()) {
    // An object without params reads as off, just like one holding null. The array form must have
    // its one element, which may be null.
    if (auto it = j.find("params"); it != j.end()) params = &*it;
  } else {
    fail("invalid type, expected struct ReadingColors");
  }
  if (params && !params->is_null()) c.params = params->get<ReadingParams>();
}

}  // namespace quarn_render::reading
