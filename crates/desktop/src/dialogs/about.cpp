// The About dialog: logo, name, version, and the third-party notices on request.

#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_engine/build_info.hpp"
#include "quarn_engine/signature_scan.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

// Drawn as it stands, without going through i18n::t. Each entry needs its own "\n", since adjacent
// literals are joined with nothing between them.
constexpr std::string_view kNotices =
    "Logo, window icon and help screenshots: QUARN's own, AGPL-3.0-or-later (as the program)\n"
    "Icons: Lucide (lucide-static 1.48.0), ISC licence, https://lucide.dev\n"
    "Interface font: Inter, SIL Open Font License 1.1, https://rsms.me/inter\n"
    "Monospace font: JetBrains Mono, SIL Open Font License 1.1, https://www.jetbrains.com/lp/mono\n"
    "Page fonts: URW base 35 fonts, AGPL-3.0 with font exception, and Noto fonts, SIL Open Font License 1.1\n"
    "PDF rendering: MuPDF, AGPL-3.0-or-later, https://mupdf.com\n"
    "JBIG2 decoding: jbig2dec, AGPL-3.0-or-later\n"
    "Interface toolkit: Dear ImGui, MIT licence; GLFW, zlib licence\n"
    "Text: FreeType (FreeType licence), HarfBuzz (MIT licence), ICU (Unicode licence)\n"
    "Images: libjpeg-turbo, libpng, libtiff, giflib, OpenJPEG, zlib, librsvg\n"
    "Scripts: SpiderMonkey, MPL 2.0\n";

// Key of the flag that tells whether the notices are unfolded, and the base of the key for their
// measured height.
tk::Id notices_open_id() {
  return tk::Id::from("about-dialog").with("notices-open");
}

constexpr float kLogoPoints = 72.0f;
constexpr float kLogoGap = 12.0f;

// Decoded and resampled once for the whole run; absent when the carried
// picture can't be read.
const std::optional<tk::ColorImage>& program_logo() {
  // A static local is initialised once, on first use. A failed decode is kept as well, so it isn't
  // tried again on every frame.
  static const std::optional<tk::ColorImage> logo = about_logo(theme::pictures::logo_png());
  return logo;
}

// The logo's texture lives as long as the toolkit context that drew it.
tk::TextureId logo_texture(tk::Context& ctx, const tk::ColorImage& logo) {
  // The key doesn't depend on the picture, so a context goes on showing the first logo it was
  // given. The upload happens only while no valid id is stored.
  const tk::Id id = tk::Id::from("about-dialog").with("logo-texture");
  if (const auto* texture = ctx.memory().get<tk::TextureId>(id); texture && *texture) return *texture;
  const tk::TextureId texture = ctx.load_texture("quarn-about-logo", logo);
  ctx.memory().insert(id, texture);
  return texture;
}

}  // namespace

// The result is kAboutLogoSide on both sides, whatever comes in. An empty picture gives a
// transparent square, one already of that size is copied unchanged, and others go through the
// resampler.
tk::ColorImage about_logo_from(const tk::ColorImage& decoded) {
  constexpr std::size_t side = kAboutLogoSide;
  if (decoded.width == 0 || decoded.height == 0)
    return tk::ColorImage{side, side, std::vector<tk::Color32>(side * side, tk::Color32::transparent())};
  if (decoded.width == side && decoded.height == side) return decoded;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(decoded.pixels.size() * 4);
  for (const tk::Color32& c : decoded.pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  const std::vector<std::uint8_t> scaled = quarn_engine::signature_scan::resize_tent(
      rgba, 4, static_cast<std::size_t>(decoded.width), static_cast<std::size_t>(decoded.height), side, side);
  // Starts transparent, so the early return below still hands back a complete picture.
  tk::ColorImage out{side, side, std::vector<tk::Color32>(side * side, tk::Color32::transparent())};
  // The resampler answers nothing for pixels that do not fill the stated size.
  if (scaled.size() != side * side * 4) return out;
  // Pixel i sits in bytes 4i to 4i + 3, so pixel 5 is read from bytes 20 to 23.
  for (std::size_t i = 0; i < side * side; ++i)
    out.pixels[i] = {scaled[4 * i], scaled[4 * i + 1], scaled[4 * i + 2], scaled[4 * i + 3]};
  return out;
}

// Only a failed decode gives nullopt. A picture that decodes with no pixels still yields the
// transparent square.
std::optional<tk::ColorImage> about_logo(std::span<const std::uint8_t> png) {
  auto decoded = theme::pictures::decode_png(png);
  if (!decoded) return std::nullopt;
  return about_logo_from(*decoded);
}

// Logo and text stand side by side. With a logo the text starts 72 + 12 = 84 points to the right
// of the cursor, and with a null logo it starts at the cursor itself.
void about_header(tk::Ui& ui, const tk::ColorImage* logo, std::string_view version) {
  const tk::Vec2 at = ui.cursor();
  float text_left = at.x;
  float bottom = at.y;
  if (logo) {
    const tk::Rect rect = tk::Rect::from_min_size(at, {kLogoPoints, kLogoPoints});
    ui.painter().image(logo_texture(ui.ctx(), *logo), rect, tk::Color32::white());
    text_left = rect.max.x + kLogoGap;
    bottom = rect.max.y;
  }
  // The max keeps the column from getting a negative width when the logo alone is wider than the
  // space left.
  const tk::Rect column = tk::Rect::from_min_max({text_left, at.y}, {std::max(text_left, ui.max_rect().max.x), ui.max_rect().max.y});
  tk::Ui text = ui.child(column);
  title_row(text, "", "QUARN", 20.0f);
  text.label(i18n::fmt(i18n::t("Version {v}"), {{"v", std::string(version)}}));
  const tk::Rect used = text.min_rect();
  // The text is laid out in a child Ui, so the parent's cursor is moved here past whichever part
  // reaches lower. Text 50 points high beside the logo still moves it by 72, and without this step
  // the next label would overlap the header.
  ui.advance_past(tk::Rect::from_min_max(at, {std::max(used.max.x, text_left), std::max(bottom, used.max.y)}));
}

void dialog_about(tk::Ui& ui) {
  const Tokens tokens = Tokens::get(ui.ctx());
  tk::Context& ctx = ui.ctx();
  const std::string version = quarn_engine::build_info::version_text(quarn_engine::build_info::VERSION_NUMBER,
                                                                      quarn_engine::build_info::BUILD_DATE);
  const auto& logo = program_logo();
  about_header(ui, logo ? &*logo : nullptr, version);
  ui.add_space(6);
  ui.label(i18n::t("Open PDF editor"));
  ui.add_space(12);
  // The dialog is drawn anew each frame, so the flag lives in the context's memory. No stored
  // value means folded.
  bool open = ctx.memory().read<bool>(notices_open_id()).value_or(false);
  if (widgets::pill_button_marked(ui, i18n::t("Third-party components"), false, false).clicked) {
    // Flipped before the test below, so the notices appear or vanish in the same frame as the
    // click.
    open = !open;
    ctx.memory().insert(notices_open_id(), open);
  }
  if (!open) return;
  ui.add_space(6);
  const float width = std::max(64.0f, ui.available_rect().width());
  const tk::Id height_id = notices_open_id().with("height");
  // This is the height measured when the notices were last drawn, as the text has to be laid out
  // before its height is known. The first time, 260 stands in for it.
  const float height = ctx.memory().read<float>(height_id).value_or(260.0f);
  // The visible area is held between 64 and 260 points, while the content keeps its full height. A
  // measured height of 400 shows 260 points and leaves 140 to scroll.
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, std::clamp(height, 64.0f, 260.0f)});
  tk::ScrollAreaOptions options;
  options.content_size = {width, height};
  tk::scroll_area(ui, ui.make_id("notices"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& text = body.ui();
    const float top = text.cursor().y;
    wrapped_text(text, kNotices, family_font(ctx, "proportional", 12.0f), tokens.secondary_text);
    // Measured from the text's own top, so the scroll position doesn't enter into it, and stored
    // for the next frame's layout.
    ctx.memory().insert(height_id, text.min_rect().max.y - top);
  });
  ui.advance_past(area);
}

}  // namespace quarn_desktop::dialogs
