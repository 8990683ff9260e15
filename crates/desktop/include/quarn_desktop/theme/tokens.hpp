#pragma once
// The named colours every screen draws with, in a light and a dark palette,
// and the hover-and-press feedback buttons, cards, tabs and rows share.
// One record per GUI context lives in the toolkit's temporary data: `apply`
// replaces it, `Tokens::get` copies it out (the light palette until then).

#include <cstdint>
#include <optional>
#include <utility>

#include "quarn_desktop/prefs/values.hpp"

#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::theme {

namespace tk = weft_ui::tk;

// The user's choice, stored under "theme": System, Light or Dark.
using ThemePreference = prefs::ThemePreference;

enum class ThemeKind : std::uint8_t { Light, Dark };
const char* debug_text(ThemeKind kind);  // "Light" / "Dark"

struct Tokens {
  tk::Color32 backdrop, panel, surface, sunken, raised, border, divider, text, text_muted, text_faint,
      icon, hover, pressed, selection_pressed, accent, accent_text, selection, field, accent_fill, shadow;
  std::uint8_t radius = 6;
  ThemeKind kind = ThemeKind::Light;

  static Tokens light();
  static Tokens dark();
  // The record stored in `ctx`, or the light palette when none is.
  static Tokens get(const tk::Context& ctx);
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

// A drop shadow: offset, blur and spread in points, and its colour.
using Shadow = tk::Shadow;

// The parts of the theme the toolkit's style has no place for; `apply`
// stores them beside the tokens and the program's own widgets read them.
struct StyleExtras {
  float window_rounding = 10;
  float menu_rounding = 8;
  Shadow window_shadow;
  Shadow popup_shadow;
  float scroll_bar_width = 8;
  float floating_scroll_bar_width = 3;
  float tooltip_delay = 0.35f;  // seconds
  bool pointing_hand_on_interactive = true;
  // Glyph coverage turned into alpha as coverage^gamma (1: the stock
  // mapping); `apply` hands it to the context's fonts.
  float glyph_gamma = 1;
  // The toolkit's own theme selection follows the system; both of its
  // slots hold the same style, so the selection never changes the look.
  bool follows_system = true;
  friend bool operator==(const StyleExtras&, const StyleExtras&) = default;

  // What `apply` stored, or the light theme's values.
  static StyleExtras get(const tk::Context& ctx);
};

// Whether `apply` stored a record in the context.
bool has_tokens(const tk::Context& ctx);

// Installs the light or dark palette into the context's style.
void apply(tk::Context& ctx, bool dark);
// Follows the interface language's writing direction; writes only on a change.
void sync_direction(tk::Context& ctx);
// The right-to-left state last written into the style; none before the
// first `apply`.
std::optional<bool> direction_flag(const tk::Context& ctx);

// WCAG 2 contrast ratio of two colours, 1…21; alpha is ignored.
float contrast(tk::Color32 a, tk::Color32 b);
// `colour`, or the first mix toward `toward` that reaches a contrast of 3
// against `background`, else `toward`.
tk::Color32 readable(tk::Color32 colour, tk::Color32 background, tk::Color32 toward);
// Per channel, alpha included: a·(1 − t) + b·t + 0.5, clamped and truncated.
tk::Color32 blend(tk::Color32 a, tk::Color32 b, float t);

struct Press {
  // The animated hover and press amounts (0…1) of one widget.
  static std::pair<float, float> track(tk::Ui& ui, const tk::Response& response);
  // Paints the feedback background behind a widget (before its content).
  static void wash(float hover, float press, tk::Ui& ui, tk::Rect rect, std::uint8_t radius, bool marked);
  // The colour `wash` paints (transparent: nothing).
  static tk::Color32 colour(const Tokens& tokens, float hover, float press, bool marked);
};

}  // namespace quarn_desktop::theme
