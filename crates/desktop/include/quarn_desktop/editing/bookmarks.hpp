#pragma once
// Bookmark actions of the active document: the action value the bookmarks
// panel's item menu and the bookmark commands send, the application's own
// bookmark clipboard and inline-rename state, and the pure steps of
// carrying an action out (where a new bookmark points, which move a move
// action asks for). The application applies the resulting edits.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop::canvas {
struct DocView;
struct PageFrameRect;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::editing::bookmarks {

// A bookmark by its child indexes from the top level down: [0] is the
// first top-level bookmark, [0, 1] its second child.
using Path = quarn_engine::edit::BookmarkPath;
using quarn_organize::outline_io::OutlineNode;

namespace action {
struct Add {};
struct StartRename {
  Path path;
};
struct Rename {
  Path path;
  std::string title;
};
struct SetPage {
  Path path;
};
// Each style that changes; none leaves that style as it is.
struct Style {
  Path path;
  std::optional<bool> bold;
  std::optional<bool> italic;
};
struct Colour {
  Path path;
  std::array<double, 3> rgb{};  // each from 0 to 1
};
struct Delete {
  Path path;
};
struct MoveUp {
  Path path;
};
struct MoveDown {
  Path path;
};
struct Indent {
  Path path;
};
struct Outdent {
  Path path;
};
struct Copy {
  Path path;
};
struct Cut {
  Path path;
};
// The copied trees go under `parent` from `position` on.
struct Paste {
  std::size_t position = 0;
  Path parent;
};
struct FromStructure {};
struct FromTextStyles {};
}  // namespace action

using BookmarkAction =
    std::variant<action::Add, action::StartRename, action::Rename, action::SetPage, action::Style, action::Colour,
                 action::Delete, action::MoveUp, action::MoveDown, action::Indent, action::Outdent, action::Copy,
                 action::Cut, action::Paste, action::FromStructure, action::FromTextStyles>;

// The title whose field the bookmarks panel shows for inline editing.
struct Renaming {
  Path path;
  std::string text;
  bool operator==(const Renaming&) const = default;
};

// What the application holds for bookmark actions. The clipboard is shared
// by all tabs, replaced by each copy or cut, never written anywhere.
struct BookmarkState {
  std::optional<std::vector<OutlineNode>> clipboard;
  std::optional<Renaming> renaming;
};

// The move edit of a move action; none for an action that is not a move,
// for an empty path, and for Outdent of a top-level bookmark (nothing
// changes then).
std::optional<quarn_engine::edit::MoveBookmark> move_for(const BookmarkAction& action);

// Where a new bookmark points: a page and an optional left and top in user
// space.
struct Destination {
  std::size_t page = 0;
  std::optional<double> left;
  std::optional<double> top;
  bool operator==(const Destination&) const = default;
};

// The corner of the selection's bounding box (view coordinates of
// `page_info`) that is shown top-left with the view turned by
// `view_rotation`; none when there are no rectangles or a coordinate is not
// finite.
std::optional<Destination> selection_destination(std::size_t page,
                                                 const std::vector<canvas::selection::TextRect>& rects,
                                                 std::uint16_t view_rotation,
                                                 const quarn_render::inspect::model::PageInfo& page_info);

// The place at the top edge `top` of the visible area among the pages laid
// out in the last frame (screen rectangles), the view turned by
// `view_rotation`; `pixel` is one physical pixel in those units. None when
// no page qualifies or the page found is past `pages`.
std::optional<Destination> top_of_view_destination(const std::vector<canvas::PageFrameRect>& frames, float top,
                                                   float pixel, std::uint16_t view_rotation,
                                                   const std::vector<quarn_render::inspect::model::PageInfo>& pages);

// The destination of Add for the view: its text selection, else the top
// of the view, else the current page with no position.
Destination add_destination(const canvas::DocView& view,
                            const std::vector<quarn_render::inspect::model::PageInfo>& pages, float pixel);

// How many top-level bookmarks the document summary lists, and the title of
// the bookmark at the path (none when it names no bookmark).
std::size_t top_level_count(const std::vector<quarn_render::inspect::model::OutlineItem>& outline);
std::optional<std::string> title_at(const std::vector<quarn_render::inspect::model::OutlineItem>& outline,
                                    const Path& path);

}  // namespace quarn_desktop::editing::bookmarks
