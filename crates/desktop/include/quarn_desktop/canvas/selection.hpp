#pragma once
// A view's text selection: one range of glyphs or one column rectangle on one
// page, or the whole document. The selection holds glyph indices and view
// points, never text: it is read against the page's text at the moment of
// use, so a page whose text is not at hand yields nothing until it is back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_render/inspect.hpp"
#include "quarn_render/text.hpp"

namespace quarn_desktop::canvas::selection {

using quarn_render::text::PageText;
using TextPoint = quarn_render::text::Point;
using TextRect = quarn_render::text::Rect;  // x0, y0, x1, y1 in view coordinates
// x1 y1 … x4 y4 in user space, /QuadPoints order.
using Quad = std::array<double, 8>;

enum class Kind : std::uint8_t { Characters = 0, Column = 1, None = 2 };

struct Selection {
  Kind kind = Kind::None;
  std::size_t page = 0;
  // Characters: glyph indices, either order, both ends selected.
  std::size_t anchor = 0;
  std::size_t focus = 0;
  // Column: two opposite corners in the page's view coordinates.
  TextPoint anchor_point;
  TextPoint focus_point;

  static Selection characters(std::size_t page, std::size_t anchor, std::size_t focus);
  static Selection column(std::size_t page, TextPoint anchor, TextPoint focus);

  bool is_none() const { return kind == Kind::None; }
  // The selected text: glyph texts with a space where the later glyph of a
  // line carries its space flag and a line feed between lines; for a
  // column, rows joined by line feeds and parts of a row by tabs.
  std::string text(const PageText& text) const;
  // Highlight rectangles in view coordinates, one per run of a line.
  std::vector<TextRect> rects(const PageText& text) const;

  bool operator==(const Selection&) const = default;
};

// The glyph range a multiple click selects around `glyph`: 2 the word, 3
// the line, any other count the whole page. None when the glyph is past the
// text (2, 3) or the page has no glyphs.
std::optional<std::pair<std::size_t, std::size_t>> click_unit(const PageText& text, std::uint32_t clicks,
                                                              std::size_t glyph);

// Quick successive presses of the primary button on one view.
struct ClickCounter {
  std::uint32_t count = 0;  // saturates
  double time = 0;          // the toolkit's input time of the last counted press
  bool counted = false;     // a press was counted before
  TextPoint position;       // screen position of that press
};

// The view's selection state.
struct SelectionState {
  Selection text_selection;          // Kind::None when nothing is selected
  bool all_pages_selected = false;   // Select All over the whole document
  ClickCounter clicks;
  // The selection the action bar was last used on with "Copy": while the
  // current selection equals it the bar stays hidden.
  std::optional<Selection> popup;
};

// The page text the view holds for a page; null when it has none.
using TextLookup = std::function<const PageText*(std::size_t page)>;

// What the whole-view operations read of the view.
struct ViewFacts {
  bool continuous = true;
  bool organize = false;
  std::size_t page_count = 0;
  std::size_t current_page = 0;
  TextLookup texts;
};

// Clears the selection and the whole-document flag (Escape, dropped page
// content).
void clear(SelectionState& state);

// Select All: the whole document in continuous scrolling with more than one
// page, else the current page's text. True when something is selected
// afterwards. In organise mode the view's page grid selects its pages
// instead (selection_view.hpp), so this selects no text there.
bool select_all(SelectionState& state, const ViewFacts& view);

// The selected text; none when nothing is selected or it yields no text.
std::optional<std::string> selected_text(const SelectionState& state, const ViewFacts& view);

// The selection's quadrilaterals in user space with its page; none when
// nothing is selected, its page's text is not held, the page is past the
// descriptions, or there are no rectangles.
std::optional<std::pair<std::size_t, std::vector<Quad>>> selection_quads(
    const SelectionState& state, const TextLookup& texts, const std::vector<quarn_render::inspect::model::PageInfo>& pages);

}  // namespace quarn_desktop::canvas::selection
