#pragma once
// Selecting page text with the pointer, one step of drawing the page under
// the pointer: click counting, drag selection by characters, words, lines or
// the whole page, column selection with Alt or the column tool, Shift click
// extension, and the text and crosshair cursors.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/options/state.hpp"

namespace quarn_desktop::canvas::selection {

// This frame's pointer over the page, in screen points.
struct PointerFrame {
  state::QuickTool tool = state::tool::Select{};
  std::optional<xform::Vec2> pointer;   // the pointer position
  std::optional<xform::Vec2> press;     // where the current drag's press was
  std::optional<xform::Vec2> pressed;   // a primary press in this frame, where it was
  double time = 0;                      // the toolkit's input time
  // The page area's interaction result.
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool clicked = false;  // a primary click released this frame
  bool double_clicked = false;
  bool triple_clicked = false;
  bool alt = false;
  bool shift = false;
  // No page target owns the current press, or the one that does lets the
  // text selection act under it.
  bool press_free = true;
  // The toolkit's limits for counting presses as one multiple click.
  double double_click_delay = 0.3;
  float click_distance = 6.0f;
};

enum class CursorWant : std::uint8_t { Text, Crosshair };

struct PointerOutcome {
  // The claim on the page cursor's text layer, none to leave it.
  std::optional<CursorWant> cursor;
  // A selection drag started: the page loop scrolls at the area's edges
  // while it goes on, and the other selection drags are reset.
  bool drag_started = false;
};

// The click count a tool acts on: other tools never get beyond a double
// click.
std::uint32_t effective_clicks(const state::QuickTool& tool, std::uint32_t count);

// Text blocks of a page in view coordinates (its line rectangles).
std::vector<TextRect> text_blocks(const PageText& text);

// One frame of pointer selection on `page`, laid out at `area` (screen) and
// mapped by `xform`. The caller runs it only when the active tool selects
// text, the page tools left the pointer alone and `text` is this page's
// text.
PointerOutcome pointer_select(SelectionState& state, const PageText& text, const xform::PageXform& xform,
                              const xform::DocInfo& info, std::size_t page, xform::Rect area,
                              const PointerFrame& frame);

}  // namespace quarn_desktop::canvas::selection
