// The built-in short guide, drawn from a small Markdown subset.

#include <algorithm>

#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/white_space.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

// Shown as written, in Russian: the guide is not run through the catalogue.
constexpr std::string_view kGuide = R"(# Краткое руководство QUARN
QUARN — редактор PDF, который работает без сети: файлы не покидают компьютер.
Эта справка описывает версию 1.

## Быстрый старт
- Открыть файл: Ctrl+O или перетащить PDF в окно.
- Просмотр: колесо мыши, Ctrl+колесо для масштаба, F4 — боковая панель.
- Поиск: Ctrl+F, следующее совпадение — Ctrl+G.
- Сохранить: Ctrl+S, сохранить как — Ctrl+Shift+S.

## Основные инструменты
- Заполнить и подписать: текст, отметки и подпись поверх страницы.
- Редактирование текста и изображений страницы.
- Стирание: инструмент «Ластик» среди инструментов комментариев стирает части рисунков от руки там, где им провели; рисунок, стёртый целиком, удаляется.
- Комментарии: заметки, выделение, фигуры и рисование.
- Страницы: упорядочить, повернуть, удалить, вставить, разделить.
- Скрытие данных (redaction).
- Распознавание текста (OCR) с редактором OCR.
- OCR таблиц, также из командной строки: quarn-cli ocr-tables.
- Подготовка форм.
- Экспорт в изображения, текст и офисные форматы.

## Клавиши
- Ctrl+K — найти инструмент или команду.
- Ctrl+, — настройки.
- F1 — эта справка.

## Примеры
![Редактор OCR](screenshots/ocr-editor.png)
![Проверка OCR](screenshots/ocr-verify.png)
![Скрытие данных](screenshots/redaction.png)
![Заполнить и подписать](screenshots/fill-sign.png)
В настройках «Редактирование» можно включить OCR перед правкой, а в «Диагностике» — подробный журнал.

Полное руководство — файл quarn-guide.pdf.
)";

// A screenshot as uploaded: its texture and pixel size. A picture that
// could not be decoded keeps no texture, so it is not tried again.
struct HelpPicture {
  // 0 stands for no texture, and help_image then draws nothing.
  tk::TextureId texture = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The screenshots are large, so each is decoded once per toolkit context
// and kept as a texture for the rest of its life.
const HelpPicture* help_picture(tk::Context& ctx, const std::string& path) {
  // A path without bytes leaves nothing in the context's memory, so it is looked up again at the
  // next draw.
  const auto bytes = theme::pictures::screenshot_png(path);
  if (!bytes) return nullptr;
  const tk::Id id = tk::Id::from("quarn-help-image").with(path);
  // An entry without a texture is returned as well, so a failed decode is logged once per context
  // and not at each frame.
  if (const HelpPicture* known = ctx.memory().get<HelpPicture>(id)) return known;
  HelpPicture picture;
  if (auto image = theme::pictures::decode_png(*bytes)) {
    picture = {ctx.load_texture("quarn-help-" + path, *image), image->width, image->height};
  } else {
    quarn_platform::log::warn("quarn_desktop::dialogs", "help screenshot {}: {}", path, image.error());
  }
  ctx.memory().insert(id, picture);
  // The caller gets a pointer to the entry kept in the context's memory; the local picture ends
  // with this function.
  return ctx.memory().get<HelpPicture>(id);
}

// Draws a screenshot across the column, up to kHelpImageMaxWidth, with its caption below. A
// picture that is absent or was not decoded leaves no gap and no caption.
void help_image(tk::Ui& doc, const HelpLine& line, const Tokens& tokens, const tk::FontId& caption_font) {
  const HelpPicture* picture = help_picture(doc.ctx(), line.path);
  if (!picture || !picture->texture || picture->width == 0) return;
  const float width = std::min(doc.available_rect().width(), kHelpImageMaxWidth);
  // The height keeps the picture's proportions: 1600 by 1000 pixels at a width of 800 becomes 500
  // high. A picture narrower than the column is enlarged in the same way. The check for a zero
  // width above keeps this division valid.
  const float height = static_cast<float>(picture->height) * (width / static_cast<float>(picture->width));
  const tk::Rect rect = doc.allocate_space({width, height});
  doc.painter().image(picture->texture, tk::Rect::from_min_size(rect.min, {width, height}), tk::Color32::white());
  if (!line.text.empty()) wrapped_text(doc, line.text, caption_font, tokens.secondary_text);
  doc.add_space(6);
}

}  // namespace

// The view is of a constant, so it stays valid for the whole run.
std::string_view help_guide() { return kGuide; }

// Sorts one line of the guide by its first characters, after trimming, so indented marks count
// too. A mark needs its space and some text: "#x" is plain text, and "- " alone is trimmed to "-"
// and becomes plain text as well. Anything not recognised is kept as text, so no line of the guide
// is lost.
HelpLine parse_help_line(std::string_view raw) {
  // The carriage return of a CR LF line end is white space too.
  const std::string_view line = quarn_platform::utf8::trim_white_space(raw);
  using K = HelpLine::Kind;
  if (line.empty()) return {K::Space, {}, {}};
  // "## " can't be taken for a title here, because its second character is not a space.
  if (line.starts_with("# ")) return {K::Title, std::string(line.substr(2)), {}};
  if (line.starts_with("## ")) return {K::Heading, std::string(line.substr(3)), {}};
  if (line.starts_with("- ")) return {K::Bullet, std::string(line.substr(2)), {}};
  if (line.starts_with("![")) {
    // For "![Key](a.png)" mid is 5, so the caption is the 3 characters from 2 and the path starts
    // at 7. The search can't match before 2, so mid - 2 doesn't go below zero; "![](a.png)" gives
    // an empty caption.
    const std::size_t mid = line.find("](");
    // An image line that lacks either part falls through and is shown as written.
    if (mid != std::string_view::npos && line.ends_with(')')) {
      std::string_view path = line.substr(mid + 2);
      while (path.ends_with(')')) path.remove_suffix(1);
      return {K::Image, std::string(line.substr(2, mid - 2)), std::string(path)};
    }
  }
  return {K::Text, std::string(line), {}};
}

// Lays the guide out afresh at each draw. The scroll area needs the content height before the
// content is drawn, so the height measured last time is used and corrected afterwards.
void dialog_help(tk::Ui& ui) {
  const Tokens tokens = Tokens::get(ui.ctx());
  tk::Context& ctx = ui.ctx();
  const float width = ui.available_rect().width();
  const tk::Id height_id = ui.make_id("help-height");
  // Until a first measurement exists the guide is taken to be 580 high, which is also the most the
  // visible area may take.
  const float height = ctx.memory().read<float>(height_id).value_or(580.0f);
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, std::min(580.0f, height)});
  tk::ScrollAreaOptions options;
  options.content_size = {width, height};
  tk::scroll_area(ui, ui.make_id("help"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& doc = body.ui();
    const float top = doc.cursor().y;
    const tk::FontId body_font = family_font(ctx, "proportional", 13.0f);
    std::size_t at = 0;
    // The test allows at to equal the size, where substr still gives an empty view. The guide ends
    // in a line break, so its last pass is an empty line that adds a little space; at then passes
    // the size and the loop ends.
    while (at <= kGuide.size()) {
      std::size_t end = kGuide.find('\n', at);
      if (end == std::string_view::npos) end = kGuide.size();
      const HelpLine line = parse_help_line(kGuide.substr(at, end - at));
      at = end + 1;
      switch (line.kind) {
        case HelpLine::Kind::Space: doc.add_space(6); break;
        case HelpLine::Kind::Title:
          wrapped_text(doc, line.text, family_font(ctx, "semibold", 19.0f), tokens.text);
          doc.add_space(2);
          break;
        case HelpLine::Kind::Heading:
          doc.add_space(8);
          wrapped_text(doc, line.text, family_font(ctx, "semibold", 15.0f), tokens.text);
          doc.add_space(2);
          break;
        case HelpLine::Kind::Bullet: wrapped_text(doc, "\u2022 " + line.text, body_font, tokens.text); break;
        case HelpLine::Kind::Image: help_image(doc, line, tokens, body_font); break;
        case HelpLine::Kind::Text: wrapped_text(doc, line.text, body_font, tokens.text); break;
      }
    }
    doc.add_space(8);
    wrapped_text(doc, i18n::t("The full user guide (PDF) is shipped with the program and available on the portal."),
                 body_font, tokens.muted_text);
    // Both positions come from the same body, so the difference is the content's height wherever
    // the body begins.
    const float measured = doc.min_rect().max.y - top;
    // A new height, for instance after a narrower window wraps the text into more lines, is stored
    // and drawn again at once. When the layout has settled the two values are equal and the
    // repaints stop.
    if (measured != height) {
      ctx.memory().insert(height_id, measured);
      ctx.request_repaint();
    }
  });
  ui.advance_past(area);
}

}  // namespace quarn_desktop::dialogs
