/*
 * Defines the light and dark colour sets and installs them in the toolkit's context. apply stores
 * the tokens, the style extras and the text direction in the context's memory and fills in the
 * toolkit's style from them; the getters read that memory back and fall back to light values
 * before the first apply. sync_direction updates the direction alone after a language change. The
 * colour helpers blend and measure colours, and Press uses blending for hover and press feedback.
 */
#include "quarn_desktop/theme/tokens.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/animation.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::theme {

namespace {

// Takes 0xRRGGBB; each cast keeps the low 8 bits after the shift. 0x1B63E0 gives 27, 99 and 224.
constexpr tk::Color32 hex(std::uint32_t v) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v));
}

// Readers and writers must use the same key for the same type, so the key strings are kept in one
// place.
tk::Id tokens_key() { return tk::Id::from("quarn.theme.tokens"); }
tk::Id extras_key() { return tk::Id::from("quarn.theme.extras"); }
tk::Id direction_key() { return tk::Id::from("quarn.theme.direction"); }

constexpr float kWidgetRounding = 6.0f;
constexpr float kWindowRounding = 10.0f;
constexpr float kMenuRounding = 8.0f;
constexpr float kHoverSeconds = 0.12f;
constexpr float kPressSeconds = 0.06f;
// The marked widgets' hover tint: mostly the selection, a little accent.
constexpr float kMarkedAccentShare = 0.16f;

StyleExtras extras_for(bool dark) {
  StyleExtras e;
  e.window_shadow = {{0.0f, 8.0f}, 28.0f, 0.0f, tk::Color32::premultiplied(0, 0, 0, dark ? 110 : 38)};
  e.popup_shadow = {{0.0f, 4.0f}, 16.0f, 0.0f, tk::Color32::premultiplied(0, 0, 0, dark ? 90 : 30)};
  // Dark glyphs on a light ground read thin; a gamma below 1 gives their
  // edges more coverage.
  e.glyph_gamma = dark ? 1.0f : 0.75f;
  return e;
}

}  // namespace

const char* debug_text(ThemeKind kind) { return kind == ThemeKind::Dark ? "Dark" : "Light"; }

// The values are positional: they must follow the order in which the struct declares its fields,
// and dark() must list them in the same order. Swapping two colours still compiles.
Tokens Tokens::light() {
  return {hex(0xE9E9EB), hex(0xFFFFFF), hex(0xFFFFFF), hex(0xF1F1F3), hex(0xFFFFFF), hex(0xDADADE),
          hex(0xE8E8EB), hex(0x222226), hex(0x5E5E66), hex(0x6B6B73), hex(0x44444B), hex(0xF0F0F3),
          hex(0xE4E4E9), hex(0xE6EEFD), hex(0x1B63E0), hex(0x1755C4), hex(0xE3ECFD), hex(0xFFFFFF),
          hex(0x1B63E0), tk::Color32::premultiplied(0, 0, 0, 34), 6, ThemeKind::Light};
}

Tokens Tokens::dark() {
  return {hex(0x1B1B1E), hex(0x26262A), hex(0x26262A), hex(0x19191C), hex(0x2E2E33), hex(0x3C3C43),
          hex(0x333339), hex(0xECECEF), hex(0xAEAEB6), hex(0x97979E), hex(0xD4D4DA), hex(0x34343A),
          hex(0x3E3E45), hex(0x233A63), hex(0x4B8BF5), hex(0x8CB6FA), hex(0x243657), hex(0x1E1E22),
          hex(0x3D7DEE), tk::Color32::premultiplied(0, 0, 0, 120), 6, ThemeKind::Dark};
}

Tokens Tokens::get(const tk::Context& ctx) {
  if (const Tokens* t = ctx.memory().get<Tokens>(tokens_key())) return *t;
  return light();
}

bool has_tokens(const tk::Context& ctx) { return ctx.memory().get<Tokens>(tokens_key()) != nullptr; }

// Falls back to the light extras, matching the light tokens that Tokens::get returns in the same
// situation.
StyleExtras StyleExtras::get(const tk::Context& ctx) {
  if (const StyleExtras* e = ctx.memory().get<StyleExtras>(extras_key())) return *e;
  return extras_for(false);
}

void apply(tk::Context& ctx, bool dark) {
  // The program's own style is the one in force whichever theme the
  // toolkit would pick itself.
  const bool rtl = i18n::current().rtl();
  const Tokens t = dark ? Tokens::dark() : Tokens::light();
  ctx.memory().insert(tokens_key(), t);
  const StyleExtras extras = extras_for(dark);
  ctx.memory().insert(extras_key(), extras);
  // The gamma lives in the fonts, not in the style, so it has to be set again with each theme
  // change.
  ctx.fonts().set_coverage_gamma(extras.glyph_gamma);

  // Starts from the toolkit's own theme of the same darkness; whatever is not set below, such as
  // the active state's background stroke, keeps that theme's value.
  tk::Visuals v = dark ? tk::Visuals::dark_theme() : tk::Visuals::light_theme();
  v.dark = dark;
  v.override_text_color = t.text;
  tk::Widgets& w = v.widgets;
  for (tk::WidgetVisuals* state : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open}) {
    state->fg_stroke.color = t.text;
    state->rounding = kWidgetRounding;
  }
  w.noninteractive.bg_stroke = {1.0f, t.divider};
  w.inactive.bg_fill = t.field;
  // A widget at rest has no weak fill and no outline; its weak background appears only on hover,
  // press or while open.
  w.inactive.weak_bg_fill = tk::Color32::transparent();
  w.inactive.bg_stroke = {0.0f, tk::Color32::transparent()};
  w.hovered.bg_fill = t.hover;
  w.hovered.weak_bg_fill = t.hover;
  w.hovered.bg_stroke = {0.0f, tk::Color32::transparent()};
  w.active.bg_fill = t.pressed;
  w.active.weak_bg_fill = t.pressed;
  w.open.weak_bg_fill = t.hover;
  v.panel_fill = t.panel;
  v.window_fill = t.raised;
  v.window_stroke = {1.0f, t.border};
  v.faint_bg_color = t.hover;
  v.extreme_bg_color = t.field;
  v.selection_fill = t.selection;
  v.selection_stroke = {1.0f, t.accent};
  v.window_rounding = kWindowRounding;
  v.menu_rounding = kMenuRounding;
  v.hyperlink_color = t.accent_text;
  v.interact_cursor = tk::CursorIcon::PointingHand;

  tk::Style& style = ctx.style();
  style.visuals = v;
  style.mirrored = rtl;
  style.spacing.item_spacing = {8.0f, 6.0f};
  style.spacing.button_padding = {10.0f, 5.0f};
  style.body_size = 13.0f;
  style.button_size = 13.0f;
  style.small_size = 11.0f;
  style.heading_size = 17.0f;
  // Records the direction just applied, so that sync_direction finds it current and does nothing
  // until the language's direction changes.
  ctx.memory().insert(direction_key(), rtl);
}

void sync_direction(tk::Context& ctx) {
  const bool rtl = i18n::current().rtl();
  // Writes only when no direction is stored or it differs, which makes repeated calls cheap. The
  // colours and sizes are left alone.
  if (const bool* flag = ctx.memory().get<bool>(direction_key()); flag && *flag == rtl) return;
  ctx.memory().insert(direction_key(), rtl);
  ctx.style().mirrored = rtl;
}

// Empty until apply or sync_direction has stored a direction, which sets it apart from a stored
// false.
std::optional<bool> direction_flag(const tk::Context& ctx) { return ctx.memory().read<bool>(direction_key()); }

// t = 0 gives a and t = 1 gives b, alpha included. Adding 0.5 before the cast rounds to nearest:
// from 0 to 255 at 0.25 is 63.75, plus 0.5 is 64.25, stored as 64. The clamp keeps a t outside 0
// to 1 from overflowing the byte.
tk::Color32 blend(tk::Color32 a, tk::Color32 b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// The ratio of the two luminances, lighter over darker, so the order of the arguments does not
// matter. It runs from 1 for equal colours to 21 for black and white, 1.05 / 0.05. Alpha is
// ignored.
float contrast(tk::Color32 a, tk::Color32 b) {
  auto lin = [](std::uint8_t byte) {
    double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  auto lum = [&](tk::Color32 c) { return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b); };
  double la = lum(a), lb = lum(b);
  return static_cast<float>((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
}

// Returns the least altered candidate that reaches the minimum contrast, so a colour that is
// already readable comes back unchanged. If even the 0.75 share falls short, toward is returned
// without a check of its own contrast.
tk::Color32 readable(tk::Color32 colour, tk::Color32 background, tk::Color32 toward) {
  constexpr float kMinContrast = 3.0f;
  // The colour itself, then ever more of `toward`; blend rounds to nearest.
  for (float share : {0.0f, 0.25f, 0.5f, 0.75f}) {
    tk::Color32 candidate = blend(colour, toward, share);
    if (contrast(candidate, background) >= kMinContrast) return candidate;
  }
  return toward;
}

// A held widget counts as hovered too, so the hover tint stays while the press fades in on top of
// it. The two id suffixes keep the animations' states apart.
std::pair<float, float> Press::track(tk::Ui& ui, const tk::Response& response) {
  tk::Context& ctx = ui.ctx();
  const bool held = response.is_pointer_down_on;
  float hover = tk::animation::animate_bool(ctx, response.id.with("press-feedback.hover"),
                                            response.hovered || held, kHoverSeconds);
  float press = tk::animation::animate_bool(ctx, response.id.with("press-feedback.press"), held, kPressSeconds);
  return {hover, press};
}

// An unmarked widget starts from the hover colour scaled by the hover amount, a marked one from
// the selection colour, so it is tinted even at rest. At hover 1 and press 0 a marked widget shows
// 84% selection and 16% accent; at press 1 both kinds reach their pressed colour whatever the
// hover.
tk::Color32 Press::colour(const Tokens& t, float hover, float press, bool marked) {
  if (!marked) return blend(t.hover.scaled(hover), t.pressed, press);
  tk::Color32 tint = blend(t.selection, t.accent, kMarkedAccentShare);
  return blend(blend(t.selection, tint, hover), t.selection_pressed, press);
}

void Press::wash(float hover, float press, tk::Ui& ui, tk::Rect rect, std::uint8_t radius, bool marked) {
  tk::Color32 f = colour(Tokens::get(ui.ctx()), hover, press, marked);
  // A fully transparent result is not sent to the painter.
  if (f.a != 0) ui.painter().rect_filled(rect, radius, f);
}

}  // namespace quarn_desktop::theme
