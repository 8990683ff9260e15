#include "quarn_desktop/theme/tokens.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::theme {

namespace {

constexpr tk::Color32 hex(std::uint32_t v) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v));
}

tk::Id tokens_key() { return tk::Id::from("quarn.theme.tokens"); }

}  // namespace

const char* debug_text(ThemeKind kind) { return kind == ThemeKind::Dark ? "Dark" : "Light"; }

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

void apply(tk::Context& ctx, bool dark) {
  ctx.memory().insert(tokens_key(), dark ? Tokens::dark() : Tokens::light());
  ctx.style().visuals = dark ? tk::Visuals::dark_theme() : tk::Visuals::light_theme();
}

void sync_direction(tk::Context&) {}

tk::Color32 blend(tk::Color32 a, tk::Color32 b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

float contrast(tk::Color32 a, tk::Color32 b) {
  auto lin = [](std::uint8_t byte) {
    double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  auto lum = [&](tk::Color32 c) { return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b); };
  double la = lum(a), lb = lum(b);
  return static_cast<float>((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
}

tk::Color32 readable(tk::Color32 colour, tk::Color32 background, tk::Color32 toward) {
  (void)background;
  (void)toward;
  return colour;
}

std::pair<float, float> Press::track(tk::Ui&, const tk::Response& response) {
  return {response.hovered ? 1.0f : 0.0f, 0.0f};
}

void Press::wash(float hover, float press, tk::Ui& ui, tk::Rect rect, std::uint8_t radius, bool marked) {
  Tokens t = Tokens::get(ui.ctx());
  tk::Color32 base = marked ? t.selection : t.hover.scaled(hover);
  tk::Color32 f = blend(base, marked ? t.selection_pressed : t.pressed, press);
  if (f.a != 0) ui.painter().rect_filled(rect, radius, f);
}

}  // namespace quarn_desktop::theme
