#pragma once
// From collected points to a new comment, and the live feedback painted
// over a page while comments are drawn: the drawing in progress and the
// drawings finished moments ago that wait for the page to be rendered again.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "quarn_desktop/canvas/comment_place.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/tools/comments/state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::tools::comments::paint {

using state::UserPoint;
using Shape = quarn_annot::types::Shape;

// Accent blue of everything drawn over pages as feedback.
inline constexpr weft_ui::tk::Color32 kAccent = weft_ui::tk::Color32::rgb(20, 115, 230);

// The tool's style in the preferences; without preferences yellow
// (1, 0.82, 0), opaque, 1 wide.
prefs::CommentStyle tool_style(const prefs::Preferences* prefs, CommentTool tool);

// The same as the look of a new annotation.
quarn_annot::types::Style annot_style(const prefs::Preferences* prefs, CommentTool tool);

// The shape a finished drawing makes, or none when it is too small.
std::optional<Shape> drawn_shape(CommentTool tool, std::span<const UserPoint> points);

// Where an editor for the comment stands: the corner of its shown
// rectangle that is top right as the page is shown; the rectangle's upper
// right corner for a comment of a page the summary lacks.
UserPoint edit_anchor(const quarn_render::inspect::DocInfo& info, const state::Annotation& a);

// The edit that adds one comment with the tool's style and the author.
quarn_engine::edit::Edit new_comment(std::size_t page, const prefs::Preferences* prefs, CommentTool tool,
                                     Shape shape, std::string contents = {});

// The preview of one drawing, in the tool's style. `pointer` pulls the
// rubber band of a figure drawn by clicks.
void paint_draw(const weft_ui::tk::Painter& painter, const state::PageCx& cx, const prefs::CommentStyle& style,
                CommentTool tool, std::span<const UserPoint> points, std::optional<weft_ui::tk::Vec2> pointer,
                bool shift);

// Everything drawn on this page: the drawings remembered for 20 seconds,
// then the drawing in progress.
void paint_gesture(const weft_ui::tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                   const prefs::Preferences* prefs, double now, std::optional<weft_ui::tk::Vec2> pointer,
                   bool shift);

// The outline of the comment under the pointer, unless it is the selected
// one or a comment gesture is under way.
void paint_hover(const weft_ui::tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                 std::size_t index);

// How the selection is drawn: with handles when comments are editable,
// a line's or polygon's vertices unless a drawing tool is active, nothing
// but the preview for the comment the drag preview shows.
struct SelectionLook {
  bool editable = false;
  bool points = true;
  std::optional<state::CommentKey> previewed;
};

using canvas::comment_place::queued_move;

// The frames of the selected comments of this page: every box of each
// further selected one, one outline per quad for selected text markup,
// else the box where the gesture (or the edit still waiting) puts it with
// its eight handles, or a line's or polygon's vertices. False when the
// vertices were drawn, which stand for the gesture too.
bool paint_selection(const weft_ui::tk::Painter& painter, const state::PageCx& cx, const state::CommentView& view,
                     const SelectionLook& look, std::optional<weft_ui::tk::Vec2> pointer, bool shift,
                     const quarn_engine::edit::Edit* waiting);

}  // namespace quarn_desktop::tools::comments::paint
