#pragma once
// The floating find bar in the top-right corner of the page area: the find
// text, the match count, previous and next, the two options and close. It
// edits the view's find record directly and reports a step and a close
// request for the frame.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarn_desktop/canvas/find.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::canvas::find {

enum class Step : std::uint8_t { None, Backward, Forward };

struct BarRequests {
  Step step = Step::None;
  bool close = false;
};

// Draws the bar for `find` over `canvas` (the page area on screen).
BarRequests find_bar(weft_ui::tk::Context& ctx, Find& find, weft_ui::tk::Rect canvas, std::size_t searched_pages,
                     std::size_t page_count);

// The frame step of the view's find: the bar (while open and not hidden),
// then its requests in the order close, a run when the query changed, step.
void bar_frame(weft_ui::tk::Context& ctx, DocView& view, weft_ui::tk::Rect canvas);

// Opens the view's find, when closed, as a fresh record (empty text, both
// options off), and in every case asks the field for the keyboard.
void open_find(DocView& view);

// The area of a bar floating over the page area's top-right corner, at
// `pos` in the middle layer: the theme's surface with a 1-pixel border,
// rounded by 10, over the pop-up shadow, `margin` inside its frame on every
// side.
weft_ui::tk::Area bar_area(const weft_ui::tk::Context& ctx, weft_ui::tk::Id id, weft_ui::tk::Vec2 pos,
                           weft_ui::tk::Vec2 margin);

inline constexpr std::string_view kBarArea = "find-bar";
inline constexpr std::string_view kBarField = "find-bar-field";
inline constexpr std::string_view kOptionsPopup = "find-bar-options";

}  // namespace quarn_desktop::canvas::find
