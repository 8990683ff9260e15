#pragma once
// One-row text layout: measuring, and cutting a row that is too wide with an
// overflow character.

#include <memory>
#include <string>
#include <string_view>

#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace weft_ui::tk {

struct TextRow {
  std::string text;  // what is drawn, overflow character included
  Vec2 size;
  bool truncated = false;
  std::shared_ptr<const Galley> galley;  // the row laid out, ready to paint
};

// Lays `text` out on one row. When it is wider than `max_width`, it is cut
// anywhere (inside words too, at character boundaries) so that the kept part
// plus `overflow` fits; when not even the overflow character fits, the row
// holds the overflow character alone.
TextRow layout_row(const Context& ctx, std::string_view text, float size, float max_width,
                   std::string_view overflow = "\xE2\x80\xA6");
// The same in any font and colour.
TextRow layout_row(const Context& ctx, std::string_view text, const TextFormat& format, float max_width,
                   std::string_view overflow = "\xE2\x80\xA6");

}  // namespace weft_ui::tk
