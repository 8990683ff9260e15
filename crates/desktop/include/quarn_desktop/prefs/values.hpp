#pragma once
// The small closed sets that preferences are written as, with their readers.
// Each reader accepts exactly what the preference file may hold and gives
// nothing otherwise, so a bad value leaves the preference at its default.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quarn_desktop::prefs {

enum class ThemePreference { System, Light, Dark };
std::string_view name(ThemePreference t);
std::optional<ThemePreference> parse_theme(std::string_view s);  // exact names

enum class ScrollSpeed { Slow, Normal, Fast };
std::string_view name(ScrollSpeed s);
std::optional<ScrollSpeed> parse_scroll_speed(std::string_view s);  // any ASCII case
// The stored preference names the speed in lower case only; any other name
// is refused with a text that lists the three it may be.
std::expected<ScrollSpeed, std::string> read_scroll_speed(std::string_view s);  // exact names

enum class AnimationEffects { System, On, Off };
std::string_view name(AnimationEffects a);
std::optional<AnimationEffects> parse_animation_effects(std::string_view s);  // any ASCII case
// The stored form: exactly "system", "on" or "off", or an object whose only
// member is one of them with a null value; anything else is refused with a
// text that lists the three.
std::expected<AnimationEffects, std::string> read_animation_effects(const nlohmann::json& v);

// The application mode a document opens in; "all" is AllTools.
enum class Mode { AllTools, Read, Edit, Convert, Sign };
std::string_view name(Mode m);
std::optional<Mode> parse_mode(std::string_view s);  // exact names

enum class Unit { Inches, Millimetres, Centimetres, Points };
std::string_view name(Unit u);
std::optional<Unit> parse_unit(std::string_view s);  // exact names
// The stored form: the name as a JSON string, or an object whose only
// member is the name with a null value; anything else is refused with a
// text that lists the four.
std::expected<Unit, std::string> read_unit(const nlohmann::json& v);

enum class BorderShape { Rectangle, Oval, Circle };
std::string_view name(BorderShape b);
std::optional<BorderShape> parse_border_shape(std::string_view s);  // any ASCII case

enum class OcrBeforeEdit { Never, IfNoTextLayer, Overwrite };
std::string_view name(OcrBeforeEdit o);
// Trimmed, any ASCII case; a word it does not know means Never.
OcrBeforeEdit parse_ocr_before_edit(std::string_view s);

// Page layout of a view: pages side by side, continuous scrolling.
struct Display {
  bool two_page = false;
  bool continuous = true;
  bool operator==(const Display&) const = default;
};
// Trimmed, any ASCII case: "single", "continuous", "two-up", "two-page",
// "two-up-single".
std::optional<Display> parse_display_token(std::string_view s);
// What a layout value that names none of those is told, wherever one is set.
inline constexpr std::string_view kNoSuchLayout = "layout must be single, continuous, two-up or two-page";
std::string_view display_token(Display d);

// A zoom text: "fit-width", "fit-page" (trimmed, any ASCII case) or a number
// from 8 to 6400 with an optional "%".
struct Zoom {
  enum class Fit { Width, Page, Custom } fit = Fit::Width;
  float factor = 1.0f;  // for Custom: the percentage divided by 100
};
std::optional<Zoom> parse_zoom(std::string_view s);
// A typed zoom percentage, as the zoom box and the "zoom" option take it:
// trimmed, every trailing "%" dropped, a finite number above 0, as its
// factor. No limits here: the view clamps the zoom it is set to.
std::optional<float> parse_zoom_percent(std::string_view s);

inline constexpr std::array<std::string_view, 11> kRightPanels = {
    "Comments", "Bookmarks", "Pages", "Fields", "Layers", "Attachments",
    "Signatures", "Accessibility", "Tags", "Search", "Compare"};
std::optional<std::size_t> parse_right_panel(std::string_view s);  // exact names

struct Paper {
  std::string_view name;
  double width;  // points
  double height;
};
extern const std::array<Paper, 21> kPapers;
inline constexpr std::size_t kPaperA4 = 4;
std::optional<std::size_t> parse_paper(std::string_view s);  // exact names, case included

// The languages text recognition offers by default: exactly these four.
std::optional<std::string> parse_ocr_language(std::string_view s);

}  // namespace quarn_desktop::prefs
