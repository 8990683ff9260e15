/*
 * Lays out one line of text within a width and reports the text as shown, its size and whether it
 * was cut.
 */
#include "weft_ui/tk/text.hpp"

namespace weft_ui::tk {

TextRow layout_row(const Context& ctx, std::string_view text, float size, float max_width, std::string_view overflow) {
  return layout_row(ctx, text, TextFormat{FontId::proportional(size), Color32::white()}, max_width, overflow);
}

TextRow layout_row(const Context& ctx, std::string_view text, const TextFormat& format, float max_width,
                   std::string_view overflow) {
  LayoutJob job = LayoutJob::single_row(text, format, max_width);
  job.wrap.overflow_character = std::string(overflow);
  TextRow row;
  row.galley = ctx.fonts().layout(std::move(job));
  const Galley& g = *row.galley;
  row.truncated = g.elided;
  if (g.elided && !g.rows.empty()) {
    // With "Hello world" cut after byte 5 and "..." as the overflow, the reported text is
    // "Hello...".
    row.text = std::string(text.substr(0, g.rows.front().byte_end));
    row.text.append(overflow);
  } else {
    row.text = std::string(text);
  }
  // The height is the font size, not the galley's own height.
  row.size = {text.empty() ? 0.0f : g.size().x, format.font.size};
  return row;
}

}  // namespace weft_ui::tk
