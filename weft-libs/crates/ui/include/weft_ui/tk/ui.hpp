#pragma once
// A region to lay widgets out in: a rectangle with a cursor, a layer, a clip
// rectangle, an identifier for its children and its own copy of the style.
// Layout is top-down by default; `horizontal` lays a row left to right,
// `right_to_left` a row from its right end and `bottom_up` a column from its
// bottom.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {

enum class Direction : std::uint8_t { TopDown, LeftToRight, RightToLeft, BottomUp };

class Ui {
 public:
  Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect);

  Context& ctx() const { return *ctx_; }
  Id id() const { return id_; }
  Id make_id(std::string_view salt) const { return id_.with(salt); }
  LayerId layer() const { return layer_; }
  Painter painter() const;

  const Style& style() const { return style_; }
  Style& style_mut() { return style_; }
  void set_style(Style s) { style_ = std::move(s); }
  const Visuals& visuals() const { return style_.visuals; }
  const Spacing& spacing() const { return style_.spacing; }

  bool enabled() const { return enabled_; }
  // Only ever disables: a disabled parent keeps its children disabled.
  void set_enabled(bool enabled) { enabled_ = enabled_ && enabled; }
  float opacity() const { return opacity_; }
  void multiply_opacity(float f) { opacity_ *= f; }

  Rect max_rect() const { return max_rect_; }
  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  Vec2 cursor() const { return cursor_; }
  void set_cursor(Vec2 c) { cursor_ = c; }
  // The free part of max_rect from the cursor on.
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  // What the widgets placed so far cover.
  Rect min_rect() const { return min_rect_; }
  void set_min_width(float w);
  void set_min_height(float h);
  void set_max_height(float h) { max_rect_.max.y = std::min(max_rect_.max.y, max_rect_.min.y + h); }
  Direction direction() const { return direction_; }
  WrapMode wrap_mode() const { return style_.wrap_mode; }

  // Layout.
  Rect allocate_space(Vec2 size);
  Response allocate_exact(Vec2 size, Sense sense, std::optional<Id> id = std::nullopt);
  // Marks `rect` as used (grows min_rect and moves the cursor past it).
  void advance_past(Rect rect);
  void add_space(float amount);

  // A widget at `rect`: registers it, answers the pointer and keyboard, and
  // creates its accessibility node (bounds, enabled, focusable).
  Response interact(Rect rect, Id id, Sense sense);
  // Shows the style's interact cursor while `r` is hovered and enabled.
  void hover_cursor(const Response& r) const;

  // Sub-regions.
  Ui child(Rect max_rect) const;
  Ui child_with_id(Rect max_rect, Id id) const;
  void horizontal(const std::function<void(Ui&)>& add);
  // A left-to-right row that goes on in a new line below whatever it holds
  // when the next widget would pass its right edge.
  void horizontal_wrapped(const std::function<void(Ui&)>& add);
  // A row laid out from its right edge leftwards: each widget takes the
  // place left of the one before it.
  void right_to_left(const std::function<void(Ui&)>& add);
  // A column laid out from its bottom edge upwards: each widget takes the
  // place above the one before it. Widgets that place themselves by
  // allocating space follow it; a row of unknown height inside it does not.
  void bottom_up(const std::function<void(Ui&)>& add);
  void vertical(const std::function<void(Ui&)>& add);
  void scope(const std::function<void(Ui&)>& add);

  // Side and bottom panels of an exact extent carved from the free area.
  enum class PanelSide : std::uint8_t { Left, Right, Bottom, Top };
  // Returns the panel's rectangle; `add` draws into it.
  Rect panel(PanelSide side, Id id, float extent, const std::function<void(Ui&)>& add);

  // Basic widgets.
  Response label(std::string_view text);
  Response button(std::string_view text);
  Response selectable(bool selected, std::string_view text);
  void separator();

  // Pointer hovering this UI's layer at `rect`?
  bool rect_contains_pointer(Rect rect) const;

 private:
  // A child over the free area laid out in `direction`, then marked used. A
  // line run from its far end starts at `start` with nothing placed yet.
  void run(Direction direction, std::optional<Vec2> start, const std::function<void(Ui&)>& add);

  Context* ctx_;
  LayerId layer_;
  Id id_;
  Rect max_rect_;
  Rect clip_;
  Vec2 cursor_;
  Rect min_rect_;
  Style style_;
  bool enabled_ = true;
  float opacity_ = 1.0f;
  Direction direction_ = Direction::TopDown;
  bool wraps_ = false;  // a left-to-right row that wraps
  mutable int child_count_ = 0;  // salts the identifiers of unnamed children
};

}  // namespace weft_ui::tk
