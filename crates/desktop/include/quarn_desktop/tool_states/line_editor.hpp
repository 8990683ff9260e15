#pragma once
// The paragraph a document view has open for editing in place: its text and
// look as the user has them, beside the text and look last applied, and
// where it sits on the page and the screen. Opening, typing, drawing and
// finishing are the edit-text tool's (tools/edit_text_ui/line_editor.hpp).

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/tool_states/text_extras.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_desktop::tool_states::edit_text {

struct Paragraph {
  quarn_edit::text::blocks::TextBlock block;
  std::vector<quarn_edit::text::TextLine> lines;  // the page's lines the block's indices point into
};

struct LineEditor {
  std::optional<std::string> chosen_font;  // key of a picked editor font
  std::string text;
  std::string applied_text;
  std::optional<Paragraph> paragraph;
  std::map<std::string, std::string> source_fonts;  // resource name -> toolkit family
  quarn_edit::added::types::AddedText look;
  quarn_edit::added::types::AddedText applied_look;
  std::optional<std::string> typing_base;
  std::optional<std::pair<std::size_t, std::size_t>> selection;  // bytes [start, end), start < end
  Extras extras;
  Extras applied_extras;
  std::size_t page = 0;
  std::size_t block = 0;
  std::array<float, 4> screen_rect{};  // min x, min y, max x, max y
  std::array<float, 4> user_rect{};    // left, bottom, right, top
  float width = 0;
  float display_size = 12;
  bool multiline = false;
  bool overflows = false;
  bool wants_focus = false;
  bool had_focus = false;
  bool standard_font_set = false;
  bool size_set = false;
  // Objects of the page were dragged while the paragraph was open: where
  // it was placed may no longer be where it stands.
  bool refresh = false;
  // Where the double click that opened the editor landed, on screen: the
  // word there is selected once the field is laid out.
  std::optional<std::array<float, 2>> word_at;

  // Text, look and settings as applied, and no explicit choice pending.
  bool unchanged() const {
    return text == applied_text && look == applied_look && extras == applied_extras && !standard_font_set &&
           !size_set;
  }
};

}  // namespace quarn_desktop::tool_states::edit_text
