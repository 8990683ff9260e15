#pragma once
// The floating bar of actions shown next to the end of a released text
// selection: add a comment, highlight, underline, strike through, replace
// the text, copy. When it shows, where it goes, and what a chosen action
// asks of the frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_engine/doc_state.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::selection {

// The bar's action codes; the markup codes are the comment tool's values.
enum class BarAction : std::uint8_t {
  Highlight = 2,
  Underline = 3,
  Strikethrough = 4,
  AddComment = 20,
  ReplaceText = 22,
  Copy = 23,
};

struct BarFacts {
  state::QuickTool tool = state::tool::Select{};
  bool button_down = false;    // any pointer button held
  bool pressed = false;        // a button was pressed this frame
  const PageText* text = nullptr;  // the selection page's text, when held
  // The selection page's transform, when it was drawn this frame.
  std::optional<xform::PageXform> page;
  xform::Rect viewport;
  quarn_engine::doc_state::DocId doc;
  bool object_layer = false;     // the document's objects were read
  bool comments_hidden = false;  // the session hides the document's comments
};

// The end of the selection on screen: its last rectangle through the page's
// transform. None when the bar is not to be shown this frame.
std::optional<xform::Rect> bar_box(const SelectionState& state, const BarFacts& facts);
// Where the bar's top-left goes for the selection box; none when the box is
// off the viewport.
std::optional<xform::Vec2> bar_position(xform::Rect box, xform::Rect viewport);

// Shows the bar when it is wanted; the action chosen this frame.
std::optional<BarAction> selection_actions(weft_ui::tk::Context& ctx, const SelectionState& state,
                                           const BarFacts& facts);

// What carrying out an action asks of the frame and the tools.
struct BarOutcome {
  bool copy_text = false;  // the frame's copy-text request ("edit.copy")
  std::size_t page = 0;
  std::vector<Quad> quads;                      // the selection on `page`, user space
  std::array<double, 2> anchor{};               // top-right of the last quad
  std::optional<BarAction> markup;              // a text-markup comment over the quads
  bool open_note = false;                       // the composer as a sticky note at anchor
  bool open_replace = false;                    // the composer's replacement form at anchor
};

// Carries out the chosen action on the view's selection. Copy keeps the
// selection and hides the bar for it; the others take the quadrilaterals
// and clear the selection (nothing happens when there are none).
BarOutcome carry_out(SelectionState& state, BarAction action, const TextLookup& texts,
                     const std::vector<quarn_render::inspect::model::PageInfo>& pages);

}  // namespace quarn_desktop::canvas::selection
