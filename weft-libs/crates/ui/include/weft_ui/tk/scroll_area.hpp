#pragma once
// A scroll region over both axes whose offset a caller may set per axis in
// any frame. The offset lives in memory under the area's id; the body sees
// the visible part of the content and may scroll the area while it draws.

#include <cstdint>
#include <functional>
#include <optional>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

enum class ScrollDrag : std::uint8_t {
  None = 0,      // dragging the content never scrolls
  Standard = 1,  // the toolkit's own rule: only the scroll bars drag
  Content = 2,   // dragging the content with the pointer moves it (hand)
};

// How the scroll bars look. A floating bar is drawn over the content's far
// edge; a solid one has a track of its own beside the content, which is
// narrowed (or shortened) by its width while the bar shows.
struct ScrollBarStyle {
  float width = 8.0f;
  bool solid = false;
};

struct ScrollAreaOptions {
  // Offsets to show this frame; an axis without one keeps the area's own.
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  Vec2 content_size;
  ScrollDrag drag = ScrollDrag::Standard;
  // Whether the area's own wheel handling moves it; callers that run their
  // own wheel motion turn it off.
  bool wheel = true;
  ScrollBarStyle bar;
};

// What the body gets: the content region (its top-left is the content
// origin) and the visible part of the content in content coordinates.
class ScrollBody {
 public:
  ScrollBody(Ui& content, Rect visible) : content_(&content), visible_(visible) {}
  Ui& ui() { return *content_; }
  Rect visible() const { return visible_; }
  // Scrolls by `delta` at once, with the wheel's sign: a positive y reveals
  // the content above. The offset the area stores and reports includes it.
  void scroll_by(Vec2 delta);
  Vec2 pending() const { return pending_; }

 private:
  Ui* content_;
  Rect visible_;
  Vec2 pending_;
};

struct ScrollAreaOutput {
  Rect viewport;  // the area's rectangle on screen
  Vec2 offset;    // the offset after this frame, clamped
  Vec2 target;    // the offset this frame showed
  Vec2 content_size;
  // Whether a scroll bar was pressed or dragged this frame.
  bool bar_interacted = false;
};

ScrollAreaOutput scroll_area(Ui& ui, Id id, Rect rect, const ScrollAreaOptions& options,
                             const std::function<void(ScrollBody&)>& body);

// One axis's scroll bar along the far edge of `view` (its bottom for the
// horizontal axis, its right side for the vertical one), shown only while
// `total` overflows the view: a thumb sized to the visible share and placed
// by `offset`, counted from the content's start, that scrolls when dragged.
// Regions that lay out their own scrolling draw the scroll areas' bar with
// it. `moved` is the change of offset the drag asks for, in the same count.
struct ScrollBarOutput {
  float moved = 0.0f;
  bool interacted = false;  // pressed or dragged this frame
};
ScrollBarOutput scroll_bar(Ui& ui, Id id, Rect view, bool horizontal, float total, float offset,
                           const Painter& painter, const ScrollBarStyle& style = {});

// Asks the scroll area around `rect` (screen coordinates as laid out this
// frame) to bring it to the middle of its view, easing there over a few
// frames; the innermost area whose content holds the rectangle takes the
// request when its body has drawn. Wheel or scroll-bar motion stops the
// easing where it is. A `vertical_scroll` region takes it too, moving there
// at once.
void scroll_to_rect(Ui& ui, Rect rect);

// For a region that scrolls itself: takes the request above when it lies in
// `content` (the region's whole content as laid out this frame) and returns
// the offset, counted from the content's top and clamped to `max_offset`,
// that puts the rectangle in the middle of a view `view_height` high.
std::optional<float> take_scroll_request(Context& ctx, Rect content, float view_height, float max_offset);

// The offset the area showed last, if it was ever shown.
std::optional<Vec2> scroll_area_offset(const Context& ctx, Id id);

}  // namespace weft_ui::tk
