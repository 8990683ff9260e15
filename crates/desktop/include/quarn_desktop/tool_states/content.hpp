#pragma once
// What the content tool keeps per document view: the added item selected,
// the one to select once an edit lands, and the text draft being typed.
// The tool's behaviour lives in tools/content_ui.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quarn_edit/added/types.hpp"

namespace quarn_desktop::tool_states::content {

using quarn_edit::added::types::AddedText;
using PageRect = std::array<double, 4>;  // left, bottom, right, top in page points

struct NewBox {
  bool operator==(const NewBox&) const = default;
};
struct ExistingBox {
  std::size_t item = 0;  // among the added items of the draft's page
  bool operator==(const ExistingBox&) const = default;
};

struct TextDraft {
  std::variant<NewBox, ExistingBox> target;
  std::optional<std::pair<std::size_t, std::size_t>> selection;  // byte offsets
  std::string text;
  AddedText style;  // its own text and rect give way to the draft's
  std::optional<std::string> typing_base;
  std::size_t page = 0;
  PageRect rect{};
  bool blocked = false;

  // A new box where the page was clicked, (x, y) in page points: one line
  // of the style's size high, 200 points wide or up to the page's edge.
  static TextDraft at(std::size_t page, double x, double y, const AddedText& style, double page_width);
  // A draft of an added text box as it stands.
  static TextDraft of(std::size_t page, std::size_t item, const AddedText& box);

  // The text the box opened with: none for a new box.
  std::string_view start_text() const {
    return std::holds_alternative<NewBox>(target) ? std::string_view() : std::string_view(style.text);
  }
  // Whether anything was typed since it opened.
  bool typed() const { return text != start_text(); }
};

struct ContentView {
  std::optional<std::pair<std::size_t, std::size_t>> selected;           // page, item
  std::optional<std::pair<std::size_t, std::size_t>> pending_selection;  // page, item
  std::optional<TextDraft> draft;
  // The new box a click on the page asked for in this frame; it becomes the
  // draft once the overlays are drawn.
  std::optional<TextDraft> asked;
  // A drag of an item under way is to end without being applied (Escape
  // during the drag); the tool's next frame lets it go.
  bool cancel_drag = false;
  // The last style checked for undrawable characters and the answer.
  mutable std::optional<std::pair<AddedText, std::optional<char32_t>>> undrawable_memo;

  // Finishing the draft is the tool's (content_ui::hold_blocked,
  // content_ui::finish_draft).
};

// What the user is told of a character the PDF text fonts can't draw (the
// answer kept in `undrawable_memo`, or a mark's text in the marks dialog).
std::string undrawable_message(char32_t c);

}  // namespace quarn_desktop::tool_states::content
