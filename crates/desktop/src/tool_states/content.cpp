/*
 * Builds text drafts, for a new box or an existing one, and words the message for a character the
 * fonts lack.
 */
#include "quarn_desktop/tool_states/content.hpp"

#include <algorithm>
#include <cstdio>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::tool_states::content {

TextDraft TextDraft::at(std::size_t page, double x, double y, const AddedText& style, double page_width) {
  TextDraft d;
  d.style = style;
  d.page = page;
  // The box is 1.2 times the text size high and 200 wide, cut at the page's width: x 500 on a 612
  // wide page ends at 612.
  d.rect = {x, y - 1.2 * style.size, std::min(x + 200, page_width), y};
  return d;
}

TextDraft TextDraft::of(std::size_t page, std::size_t item, const AddedText& box) {
  TextDraft d;
  d.target = ExistingBox{item};
  d.text = box.text;
  d.style = box;
  d.page = page;
  d.rect = box.rect;
  return d;
}

std::string undrawable_message(char32_t c) {
  // Even eight hex digits fit with the prefix and the terminator.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string ch;
  quarn_platform::utf8::append(ch, c);
  return i18n::fmt(i18n::t("The PDF text fonts can't draw \u201c{c}\u201d ({code}). Choose supported text."),
                   {{"c", ch}, {"code", code}});
}

}  // namespace quarn_desktop::tool_states::content
