#pragma once
// The object selection's frame on one page in Edit mode: a Ctrl-, Shift- or
// Command-press adds the object under the pointer to the selection (or takes
// it out) and on empty space pulls out a marquee that adds what it touches;
// a plain press on empty space pulls out one that replaces the selection; a
// drag that starts on a selected object moves them all as one edit, Delete
// or Backspace deletes them as one step, and a double click lets the
// selection go; a press on the ring just outside a paragraph open untouched
// in its editor moves that paragraph as an object. A plain press on an
// object that is not selected belongs to the paragraph and image input.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_engine::document {
class Document;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::object_ui {

// How far beyond its box an open single-object editor's handles reach.
inline constexpr float kHandleReach = 10.0f;

struct ObjectInput {
  const weft_ui::tk::Response* response = nullptr;
  canvas::xform::PageXform xf;
  const quarn_engine::document::Document* document = nullptr;
  std::size_t page = 0;
  std::optional<weft_ui::tk::Vec2> pointer;
  // The frame's primary press on this page, and whether it was the second
  // of a double click.
  std::optional<weft_ui::tk::Vec2> press;
  bool double_press = false;
  bool primary_down = false;
  bool interact = false;
  // Text is being typed or a paragraph holds changes: nothing is selected.
  bool typing = false;
  // Something else owns the press: a gesture owner of the page, or a
  // handle or grip of the single-object editor open on it.
  bool press_owned = false;
  // The object the editor open on this page edits, added first when the
  // selection grows from it; a press within `editing_reach` points of its
  // box is on its handles and belongs to the editor.
  std::optional<ObjectTarget> editing;
  float editing_reach = kHandleReach;
  // The screen box of the paragraph open, still untouched, in the editor on
  // this page when nothing else owns the press: a plain press on the ring
  // just outside it (within kFrameRing, beyond 2 points) picks the
  // paragraph up as an object and starts moving it.
  std::optional<weft_ui::tk::Rect> paragraph_frame;
};

// How far beyond an untouched paragraph's box its frame ring reaches; the
// ring starts past the editor's outline, 2 points out.
inline constexpr float kFrameRing = 8.0f;

// True when the selection used the pointer on this page.
bool object_input(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const ObjectInput& in,
                  canvas::DocView& view);

// The selection's boxes on one page: each selected object filled faintly
// and outlined, moved with a move drag; the union of two or more; and the
// marquee being pulled out.
void paint_selection(const weft_ui::tk::Painter& painter, const ObjectInput& in, const ObjectSelection& selection);

// The objects whose screen rectangles meet `marquee` (already clipped to
// the page), appended to `selected` unless already there; none when that
// would make more than kMostObjects.
std::optional<std::vector<EditableObject>> marquee_pick(std::vector<EditableObject> selected,
                                                        std::span<const EditableObject> listed,
                                                        weft_ui::tk::Rect marquee,
                                                        const std::function<weft_ui::tk::Rect(const EditableObject&)>& on_screen);

// The object under a screen point: added items first, then text blocks,
// then images and forms; within a kind the last listed (topmost) first.
// Each object's screen rectangle counts grown by 2 points.
std::optional<EditableObject> object_at(std::span<const EditableObject> listed, weft_ui::tk::Vec2 point,
                                        const std::function<weft_ui::tk::Rect(const EditableObject&)>& on_screen);

// Whether the point is inside the rectangle and inside the clip rectangle,
// edges included.
bool inside_clipped(weft_ui::tk::Rect rect, weft_ui::tk::Rect clip, weft_ui::tk::Vec2 point);

}  // namespace quarn_desktop::tools::object_ui
