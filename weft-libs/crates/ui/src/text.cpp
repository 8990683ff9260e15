#include "weft_ui/tk/text.hpp"

namespace weft_ui::tk {

namespace {
std::size_t next_char(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
}  // namespace

TextRow layout_row(const Context& ctx, std::string_view text, float size, float max_width, std::string_view overflow) {
  TextRow row;
  Vec2 full = ctx.text_size(text, size);
  if (full.x <= max_width || text.empty()) {
    row.text = std::string(text);
    row.size = {text.empty() ? 0.0f : full.x, ctx.text_size("Ag", size).y};
    return row;
  }
  row.truncated = true;
  // Longest prefix (by whole characters) that fits beside the overflow mark.
  std::size_t best = 0;
  for (std::size_t i = next_char(text, 0);; i = next_char(text, i)) {
    std::string candidate(text.substr(0, std::min(i, text.size())));
    candidate.append(overflow);
    if (ctx.text_size(candidate, size).x > max_width) break;
    best = std::min(i, text.size());
    if (i >= text.size()) break;
  }
  row.text = std::string(text.substr(0, best));
  row.text.append(overflow);
  row.size = {ctx.text_size(row.text, size).x, ctx.text_size("Ag", size).y};
  return row;
}

}  // namespace weft_ui::tk
