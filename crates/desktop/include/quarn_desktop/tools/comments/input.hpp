#pragma once
// The comment tools' input on one page in one frame: drawing shapes,
// placing notes and text boxes, clicking out polygons, selecting, moving
// and deleting comments. Each finished gesture leaves at most one edit in
// the document view's queue; text comments open the composer first.

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quarn_desktop/tools/comments/state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::tool_states::comments::state {
struct CommentView;
}
namespace quarn_desktop::tools::comments::state {
using namespace tool_states::comments::state;
}
namespace quarn_render::text {
class PageText;
}

namespace quarn_desktop::tools::comments::input {

// This frame's input for one page, all borrowed.
struct Gestures {
  weft_ui::tk::Rect page_rect;
  weft_ui::tk::Context& ctx;
  const weft_ui::tk::Response* response = nullptr;  // the pages' interaction
  const state::PageCx& cx;
  std::optional<weft_ui::tk::Vec2> pointer;
  std::optional<weft_ui::tk::Vec2> press;  // where the primary press began
  bool press_inside = false;               // ... on this page, routed to the tool
  bool pointer_inside = false;
  bool routed = false;  // the page's input belongs to the comment tool
  const prefs::Preferences* prefs = nullptr;
  double now = 0;

  // A primary click on the page for the tool (keyboard clicks included).
  bool clicked() const;

  // Each answers whether editing is allowed; when it is not, nothing happens.
  bool draw_shape(canvas::DocView& view, CommentTool tool, bool editable) const;
  bool note_or_box(canvas::DocView& view, CommentTool tool, bool editable) const;
  bool click_points(canvas::DocView& view, CommentTool tool, bool editable) const;
  bool callout(canvas::DocView& view, bool editable) const;
  // A click opens the insertion composer, snapped to the edge of a
  // character of `text` (the page's, when read) near the click.
  bool caret(canvas::DocView& view, bool editable, const quarn_render::text::PageText* text) const;
  // A click marks where a file attachment goes; the file is asked for next.
  bool attach(canvas::DocView& view, bool editable) const;

 private:
  weft_ui::tk::Vec2 clamped(weft_ui::tk::Vec2 p) const;
  bool start_drag(canvas::DocView& view, CommentTool tool) const;
  state::gesture::Draw* own_draw(canvas::DocView& view) const;
  void finish(canvas::DocView& view, CommentTool tool, std::vector<state::UserPoint> points) const;
  // The eraser stroke over the page's unlocked drawings: one "Erase" step.
  void erase(canvas::DocView& view, std::span<const state::UserPoint> path) const;
};

// Where a caret clicked at `at` goes, with its size (user units): at 20 %
// up the nearer upright edge of a level character the click lies near.
// None on a turned page or away from such a character.
std::optional<std::pair<state::UserPoint, double>> snapped_caret(const quarn_render::inspect::model::PageInfo& page,
                                                                const quarn_render::text::PageText& text,
                                                                state::UserPoint at);

// The hover text of the comments under the pointer, which the page overlay
// shows as the tooltip.
namespace describe {
// Whether `point` lies on one of the screen rectangles of `record`, a comment
// the tools work on (not a reply, review state or pop-up) on this page.
bool hits(const state::PageCx& cx, weft_ui::tk::Vec2 point, const state::Annotation& record);
// The comment's index and its description: the author, or the subtype when
// there is none, then a line break and the contents when it has any. None
// for a reply or a Fill & Sign mark, and, with `hide_empty_highlights`, for
// a highlight without text.
std::optional<std::pair<std::size_t, std::string>> text(bool hide_empty_highlights, const state::Annotation& record);
}  // namespace describe

// Runs the gesture the tool takes (none for the text-markup tools, which
// follow the text selection). Answers whether the page's input was taken.
bool tool_gesture(const Gestures& g, canvas::DocView& view, CommentTool tool, bool editable);

// The edit deleting the whole selection and clearing it: one comment's
// deletion, or a batch of single deletions from the last place to the
// first. Each comment is named by its identity in `records` (the document
// summary the selection was made against) where it has a record there, so
// a deletion can't reach a comment put in its place. None without a
// selection.
std::optional<quarn_engine::edit::Edit> delete_selected(state::CommentView& view,
                                                        std::span<const state::Annotation> records);

}  // namespace quarn_desktop::tools::comments::input
