/*
 * Reduces rich text to a plain string or a layout job by walking its pieces in order and skipping
 * any that are not text, with the caller's font and colour filling unset ones.
 */
#include "weft_ui/rich.hpp"

namespace weft_ui {

std::string RichText::plain() const {
  std::string out;
  for (const Piece& p : pieces)
    if (auto* t = std::get_if<TextPiece>(&p)) out += t->text;
  return out;
}

tk::LayoutJob RichText::layout_job(const tk::FontId& font, tk::Color32 color) const {
  tk::LayoutJob job;
  for (const Piece& p : pieces)
    if (auto* t = std::get_if<TextPiece>(&p))
      job.append(t->text, 0.0f,
                 tk::TextFormat{t->font.value_or(font), t->color.value_or(color), t->underline, t->strikethrough,
                                t->background});
  return job;
}

}  // namespace weft_ui
