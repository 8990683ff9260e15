#pragma once
// What the comment tools keep between frames of one document view: the
// pointer gesture in progress, the composer a comment's text is typed in,
// and the shapes drawn moments ago that stay painted until their page is
// rendered again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/state/comment_tool.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_xfdf/previews.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tool_states::comments {
using quarn_desktop::state::comments::CommentTool;
}

namespace quarn_desktop::tool_states::comments::state {

// Page user space, double precision from the moment a point is taken.
using UserPoint = quarn_geom::Point;

namespace gesture {
// A new comment being drawn: the press point first.
struct Draw {
  std::vector<UserPoint> points;
  std::size_t page = 0;
  CommentTool tool = CommentTool::Ink;
};
// A selected comment dragged to a new place.
struct Move {
  std::size_t page = 0;
  std::size_t comment = 0;
  weft_ui::tk::Vec2 grab;  // screen point the drag began at
};
// A resize handle dragged; `handle` is made and read by resize_handle.
struct Resize {
  bool keep_aspect = false;
  float aspect = 1.0f;  // width over height while keep_aspect
  std::size_t page = 0;
  std::size_t comment = 0;
  weft_ui::tk::Vec2 grab;
  std::uint16_t handle = 0;
};
// One point of a line or polygon dragged.
struct Reshape {
  std::vector<UserPoint> points;  // copied at the press
  std::size_t page = 0;
  std::size_t comment = 0;
  std::size_t point = 0;
};
// Copied comments being placed on a page: their outlines follow the
// pointer until a click places them.
struct Paste {
  std::string xfdf;
  std::array<UserPoint, 2> bounds;  // lower left, upper right
  std::size_t count = 0;
  std::vector<quarn_xfdf::xfdf::Outline> outlines;
};
}  // namespace gesture

using Gesture = std::variant<gesture::Draw, gesture::Move, gesture::Resize, gesture::Reshape, gesture::Paste>;

// The figure being clicked out point by point (polygon, connected lines or
// cloud), if that is what `g` is: the one drawing whose points are taken
// back one by one.
gesture::Draw* clicked_figure(std::optional<Gesture>& g);
const gesture::Draw* clicked_figure(const std::optional<Gesture>& g);

// Whether `g` moves, resizes or reshapes a comment of `page` (a drawing or a
// paste is not one).
bool shapes_comment_on(const std::optional<Gesture>& g, std::size_t page);

// A resize handle as the directions it moves: horizontal and vertical, each
// -1 (left or top edge), 0 (that axis stays) or +1 (right or bottom edge).
struct HandleDirs {
  int h = 0;
  int v = 0;
  friend constexpr bool operator==(HandleDirs, HandleDirs) = default;
};
constexpr std::uint16_t resize_handle(HandleDirs d) {
  return static_cast<std::uint16_t>((d.h + 1) * 3 + (d.v + 1));
}
constexpr HandleDirs handle_dirs(std::uint16_t handle) {
  if (handle > 8) return {};
  return {handle / 3 - 1, handle % 3 - 1};
}

struct Resized {
  weft_ui::tk::Rect rect;
  bool keep_aspect = false;
  float aspect = 1;
};
// `base` dragged by `delta` at the handle `dirs`. A corner with the aspect
// kept (taken when shift is first seen, and held from then on) keeps the
// width over height and stays at least 4 units each way; otherwise the
// named edges follow the pointer and may pass the opposite edge.
Resized resized(weft_ui::tk::Rect base, HandleDirs dirs, weft_ui::tk::Vec2 delta, bool shift, bool keep_aspect,
                float aspect);

namespace composer {
struct StickyNote {};
// With the width and height (view units) of a box drawn by dragging.
struct TextBox {
  std::optional<std::pair<double, double>> size;
};
struct Callout {
  UserPoint tip;  // where the callout line points
};
struct InsertText {
  double size = 8;  // the caret's size in user units
};
// The text selection being replaced, taken when the composer opened.
struct ReplaceText {
  std::size_t page = 0;
  std::vector<std::array<double, 8>> quads;
  std::string old_text;
};
// A comment's text being edited, named by its index and recognised again
// by its kind and its name (/NM) as they were when the composer opened.
struct EditComment {
  std::size_t index = 0;
  std::string subtype;
  std::optional<std::string> name;
};
}  // namespace composer

using ComposerKind = std::variant<composer::StickyNote, composer::TextBox, composer::Callout, composer::InsertText,
                                  composer::ReplaceText, composer::EditComment>;

// The small window a text comment is typed in before it exists.
struct Composer {
  ComposerKind kind;
  std::string text;
  std::size_t page = 0;
  UserPoint anchor;
  bool focus_request = true;
};

// A shape drawn moments ago, painted until its page shows it.
struct RecentDrawing {
  std::vector<UserPoint> points;
  std::size_t page = 0;
  double time = 0;
  bool committed = false;
  CommentTool tool = CommentTool::Ink;
};

}  // namespace quarn_desktop::tool_states::comments::state
