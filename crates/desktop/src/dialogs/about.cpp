// The About dialog: name, version, and the third-party notices on request.

#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_engine/build_info.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

constexpr std::string_view kNotices =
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

tk::Id notices_open_id() {
  return tk::Id::from("about-dialog").with("notices-open");
}

}  // namespace

void dialog_about(tk::Ui& ui) {
  const Tokens tokens = Tokens::get(ui.ctx());
  tk::Context& ctx = ui.ctx();
  const std::string version = quarn_engine::build_info::version_text(quarn_engine::build_info::VERSION_NUMBER,
                                                                      quarn_engine::build_info::BUILD_DATE);
  title_row(ui, "", "QUARN", 20.0f);
  ui.label(i18n::fmt("Version {v}", {{"v", version}}));
  ui.add_space(6);
  ui.label(i18n::t("Open PDF editor"));
  ui.add_space(12);
  bool open = ctx.memory().read<bool>(notices_open_id()).value_or(false);
  if (widgets::pill_button_marked(ui, i18n::t("Third-party components"), false, false).clicked) {
    open = !open;
    ctx.memory().insert(notices_open_id(), open);
  }
  if (!open) return;
  ui.add_space(6);
  const float width = std::max(64.0f, ui.available_rect().width());
  const tk::Id height_id = notices_open_id().with("height");
  const float height = ctx.memory().read<float>(height_id).value_or(260.0f);
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, std::clamp(height, 64.0f, 260.0f)});
  tk::ScrollAreaOptions options;
  options.content_size = {width, height};
  tk::scroll_area(ui, ui.make_id("notices"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& text = body.ui();
    const float top = text.cursor().y;
    wrapped_text(text, kNotices, family_font(ctx, "proportional", 12.0f), tokens.secondary_text);
    ctx.memory().insert(height_id, text.min_rect().max.y - top);
  });
  ui.advance_past(area);
}

}  // namespace quarn_desktop::dialogs
