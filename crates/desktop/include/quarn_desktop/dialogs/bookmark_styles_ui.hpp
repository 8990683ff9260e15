#pragma once
// The bookmarks-from-text-styles dialog: the text styles a document uses,
// one chosen for each of up to four outline levels, and the edit that makes
// every line set in a chosen style a bookmark of its level.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::bookmark_styles_ui {

using quarn_engine::text_style_bookmarks::TextStyle;
using quarn_engine::text_style_bookmarks::TextStyleUse;

struct TextStyleDraft {
  std::optional<quarn_engine::doc_state::DocId> document;
  std::array<std::optional<std::size_t>, 4> levels;  // indices into styles
  std::vector<TextStyleUse> styles;                  // largest first, at most 200

  // A fresh draft: level 1 takes the first style when there are two or more.
  static TextStyleDraft of(quarn_engine::doc_state::DocId doc, std::vector<TextStyleUse> styles);
  // The styles of the set levels in level order, up to the first unset one.
  std::vector<TextStyle> chosen() const;
  // A level is set only while every level above it is.
  void clear_below_unset();
};

// "{font}, {size} pt", bold and italic, the number of lines, a sample.
std::string style_label(const TextStyleUse& use);

struct BodyResult {
  bool close = false;
  bool create = false;  // with the chosen styles
};

BodyResult body(weft_ui::tk::Ui& ui, TextStyleDraft& draft);

}  // namespace quarn_desktop::dialogs::bookmark_styles_ui
