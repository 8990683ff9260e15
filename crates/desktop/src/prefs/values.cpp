/*
 * Converts preference choices to their fixed texts and back. An enum's number is the index into
 * its name table, so writing and reading share one list and must change together. Most parsers
 * give no value for unknown text, the read functions give a message instead, and the
 * OCR-before-editing choice falls back to Never. Zoom is a percentage in text and a factor in
 * memory.
 */
#include "quarn_desktop/prefs/values.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quarn_platform/numbers.hpp"
#include "text.hpp"

namespace quarn_desktop::prefs {
namespace {

// The position found becomes the enum value: "Light" stands at 1 in kThemes and gives the
// enumerator numbered 1.
template <typename E, std::size_t N>
std::optional<E> find_exact(const std::array<std::string_view, N>& names, std::string_view s) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return static_cast<E>(i);
  return std::nullopt;
}

// Same lookup with ASCII case ignored, so "FAST" finds position 2 of kSpeeds.
template <typename E, std::size_t N>
std::optional<E> find_ascii_case(const std::array<std::string_view, N>& names, std::string_view s) {
  for (std::size_t i = 0; i < N; ++i)
    if (quarn_platform::ascii::equal_fold(names[i], s)) return static_cast<E>(i);
  return std::nullopt;
}

// Each table follows the order of its enum, counted from 0 without gaps. Moving an entry in only
// one of the two would quietly swap the meaning of stored settings, and an enumerator without an
// entry would make name read past the end.
constexpr std::array<std::string_view, 3> kThemes = {"System", "Light", "Dark"};
constexpr std::array<std::string_view, 3> kSpeeds = {"slow", "normal", "fast"};
constexpr std::array<std::string_view, 3> kEffects = {"system", "on", "off"};
constexpr std::array<std::string_view, 5> kModes = {"all", "read", "edit", "convert", "sign"};
constexpr std::array<std::string_view, 4> kUnits = {"inches", "millimetres", "centimetres", "points"};
constexpr std::array<std::string_view, 3> kShapes = {"Rectangle", "Oval", "Circle"};
constexpr std::array<std::string_view, 3> kOcrBefore = {"never", "if-missing", "overwrite"};

// A stored choice is its name, or an object whose one key is the name and
// whose value is null: the two forms settings files have held.
const std::string* variant_name(const nlohmann::json& v) {
  // Both "on" and {"on": null} give "on". The pointer leads into v, so it must not be used after v
  // is gone.
  if (v.is_string()) return &v.get_ref<const std::string&>();
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return &v.begin().key();
  return nullptr;
}

}  // namespace

std::string_view name(ThemePreference t) { return kThemes[static_cast<std::size_t>(t)]; }
std::optional<ThemePreference> parse_theme(std::string_view s) { return find_exact<ThemePreference>(kThemes, s); }

std::string_view name(ScrollSpeed s) { return kSpeeds[static_cast<std::size_t>(s)]; }
std::optional<ScrollSpeed> parse_scroll_speed(std::string_view s) {
  return find_ascii_case<ScrollSpeed>(kSpeeds, s);
}
// Stricter than parse_scroll_speed: "Fast" is accepted there but refused here, with the text
// quoted in the message.
std::expected<ScrollSpeed, std::string> read_scroll_speed(std::string_view s) {
  if (auto speed = find_exact<ScrollSpeed>(kSpeeds, s)) return *speed;
  return std::unexpected(fmt::format("unknown variant \"{}\", expected one of \"slow\", \"normal\", \"fast\"", s));
}

std::string_view name(AnimationEffects a) { return kEffects[static_cast<std::size_t>(a)]; }
std::optional<AnimationEffects> parse_animation_effects(std::string_view s) {
  return find_ascii_case<AnimationEffects>(kEffects, s);
}
std::expected<AnimationEffects, std::string> read_animation_effects(const nlohmann::json& v) {
  const std::string* text = variant_name(v);
  if (text)
    if (auto effects = find_exact<AnimationEffects>(kEffects, *text)) return *effects;
  return std::unexpected(std::string("unknown animation setting, expected one of `system`, `on`, `off`"));
}

std::string_view name(Mode m) { return kModes[static_cast<std::size_t>(m)]; }
std::optional<Mode> parse_mode(std::string_view s) { return find_exact<Mode>(kModes, s); }

std::string_view name(Unit u) { return kUnits[static_cast<std::size_t>(u)]; }
std::optional<Unit> parse_unit(std::string_view s) { return find_exact<Unit>(kUnits, s); }
std::expected<Unit, std::string> read_unit(const nlohmann::json& v) {
  const std::string* text = variant_name(v);
  if (text)
    if (auto unit = parse_unit(*text)) return *unit;
  return std::unexpected(
      std::string("unknown unit, expected one of `inches`, `millimetres`, `centimetres`, `points`"));
}

std::string_view name(BorderShape b) { return kShapes[static_cast<std::size_t>(b)]; }
std::optional<BorderShape> parse_border_shape(std::string_view s) {
  return find_ascii_case<BorderShape>(kShapes, s);
}

std::string_view name(OcrBeforeEdit o) { return kOcrBefore[static_cast<std::size_t>(o)]; }
// Has no failure to report: empty or unknown text means Never. Only "if-missing" and "overwrite"
// are written by name; the other spellings are just read.
OcrBeforeEdit parse_ocr_before_edit(std::string_view s) {
  const std::string w = quarn_platform::ascii::lower(text::trim(s));
  if (w == "missing" || w == "if-missing" || w == "if_missing") return OcrBeforeEdit::IfNoTextLayer;
  if (w == "replace" || w == "overwrite") return OcrBeforeEdit::Overwrite;
  return OcrBeforeEdit::Never;
}

// The two flags are two_page and continuous as display_token reads them: "two-up" scrolls
// continuously and "two-page" doesn't. "two-up-single" is accepted as another spelling of
// "two-page" but never written.
std::optional<Display> parse_display_token(std::string_view s) {
  const std::string w = quarn_platform::ascii::lower(text::trim(s));
  if (w == "single") return Display{false, false};
  if (w == "continuous") return Display{false, true};
  if (w == "two-up") return Display{true, true};
  if (w == "two-page" || w == "two-up-single") return Display{true, false};
  return std::nullopt;
}

std::string_view display_token(Display d) {
  if (d.two_page) return d.continuous ? "two-up" : "two-page";
  return d.continuous ? "continuous" : "single";
}

// The fit modes carry a factor of 1. A number is a percentage from 8 to 6400, both included: "150
// %" gives 1.5, while "7.9%" and "6500" give nothing.
std::optional<Zoom> parse_zoom(std::string_view s) {
  std::string_view w = text::trim(s);
  if (quarn_platform::ascii::equal_fold(w, "fit-width")) return Zoom{Zoom::Fit::Width, 1.0f};
  if (quarn_platform::ascii::equal_fold(w, "fit-page")) return Zoom{Zoom::Fit::Page, 1.0f};
  // One "%" comes off, and the space before it ("150 %").
  if (!w.empty() && w.back() == '%') w.remove_suffix(1);
  const auto value = quarn_platform::numbers::parse_double(text::trim(w));
  // The finite test is needed beside the limits, because NaN compares false with both and would
  // pass them.
  if (!value || !std::isfinite(*value) || *value < 8.0 || *value > 6400.0) return std::nullopt;
  return Zoom{Zoom::Fit::Custom, static_cast<float>(*value / 100.0)};
}

// Looser than parse_zoom: it takes off every trailing "%" and sets no range except above zero, so
// "5%" gives 0.05 here and nothing there.
std::optional<float> parse_zoom_percent(std::string_view s) {
  std::string_view t = text::trim(s);
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  t = text::trim(t);
  const auto value = quarn_platform::numbers::parse_double(t);
  if (!value) return std::nullopt;
  // The checks come after narrowing to float: 1e-60 is above zero as a double but 0 as a float,
  // and must not become a zoom of 0.
  const float v = static_cast<float>(*value);
  if (!std::isfinite(v) || !(v > 0.0f)) return std::nullopt;
  return v / 100.0f;
}

// Gives the position in kRightPanels, not an enum value; the match is exact.
std::optional<std::size_t> parse_right_panel(std::string_view s) {
  for (std::size_t i = 0; i < kRightPanels.size(); ++i)
    if (kRightPanels[i] == s) return i;
  return std::nullopt;
}

// Width and height in points, 72 to the inch: US Letter, 8.5 x 11 inches, is 612 x 792.
// parse_paper hands out positions in this table, so moving an entry changes what a position stands
// for.
const std::array<Paper, 21> kPapers = {{
    {"US Letter", 612, 792},
    {"US Legal", 612, 1008},
    {"Tabloid", 792, 1224},
    {"A3", 841.89, 1190.55},
    {"A4", 595.28, 841.89},
    {"A5", 419.53, 595.28},
    {"A6", 297.64, 419.53},
    {"ARCH A (9 x 12 in)", 648, 864},
    {"ARCH B (12 x 18 in)", 864, 1296},
    {"ARCH C (18 x 24 in)", 1296, 1728},
    {"ARCH D (24 x 36 in)", 1728, 2592},
    {"ARCH E1 (30 x 42 in)", 2160, 3024},
    {"ARCH E (36 x 48 in)", 2592, 3456},
    {"ANSI C (17 x 22 in)", 1224, 1584},
    {"ANSI D (22 x 34 in)", 1584, 2448},
    {"ANSI E (34 x 44 in)", 2448, 3168},
    {"A2", 1190.55, 1683.78},
    {"A1", 1683.78, 2383.94},
    {"A0", 2383.94, 3370.39},
    {"4 x 6 in label (101.6 x 152.4 mm)", 288, 432},
    {"US #10 Envelope (4.125 x 9.5 in)", 297, 684},
}};

// The whole name has to match, with its case and any bracketed size: "A4" is found, "a4" isn't.
std::optional<std::size_t> parse_paper(std::string_view s) {
  for (std::size_t i = 0; i < kPapers.size(); ++i)
    if (kPapers[i].name == s) return i;
  return std::nullopt;
}

std::optional<std::string> parse_ocr_language(std::string_view s) {
  if (s == "auto" || s == "en" || s == "ru" || s == "es") return std::string(s);
  return std::nullopt;
}

}  // namespace quarn_desktop::prefs
