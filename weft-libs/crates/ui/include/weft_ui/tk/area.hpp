#pragma once
// Areas: freely placed regions in a layer of their own (floating windows,
// popups), and popups anchored to a widget with fallback placements.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

// Where a popup goes relative to its anchor: the anchor's point (ax, ay)
// meets the popup's point (px, py).
struct Placement {
  Align anchor_x = Align::Start;
  Align anchor_y = Align::End;
  Align popup_x = Align::Start;
  Align popup_y = Align::Start;
  friend constexpr bool operator==(Placement, Placement) = default;

  static constexpr Placement below_start() { return {Align::Start, Align::End, Align::Start, Align::Start}; }
  static constexpr Placement below_end() { return {Align::End, Align::End, Align::End, Align::Start}; }
  static constexpr Placement above_start() { return {Align::Start, Align::Start, Align::Start, Align::End}; }
  static constexpr Placement above_end() { return {Align::End, Align::Start, Align::End, Align::End}; }
  static constexpr Placement right_start() { return {Align::End, Align::Start, Align::Start, Align::Start}; }
  static constexpr Placement left_start() { return {Align::Start, Align::Start, Align::End, Align::Start}; }

  // Packed as four bytes (anchor x, anchor y, popup x, popup y).
  std::uint32_t packed() const;
  static Placement unpack(std::uint32_t bits);
  // Top and bottom swapped: each y alignment v becomes 2 − v.
  Placement mirrored_y() const;
  // The popup's rectangle for this placement, `gap` away from the anchor
  // along the axis the popup leaves it.
  Rect place(Rect anchor, Vec2 size, float gap = 0.0f) const;
};

// The preferred placement, else the first fallback whose rectangle fits
// `bounds`, else the preferred one.
Placement best_placement(Rect anchor, Vec2 size, Rect bounds, Placement preferred,
                         const std::vector<Placement>& fallbacks, float gap = 0.0f);

enum class PopupClose : std::uint8_t { CloseOnClick, CloseOnClickOutside, IgnoreClicks };

struct AreaResponse {
  Rect rect;  // what the content covered
  LayerId layer;
  Response response;  // the area's background as a widget (hover only)
};

// A drop shadow under a frame: the frame's rectangle moved by `offset`,
// grown by `spread` on every side and blurred over `blur` points (half of
// it outside that rectangle, half inside), in `color`.
struct Shadow {
  Vec2 offset;
  float blur = 0.0f;
  float spread = 0.0f;
  Color32 color;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Paints `shadow` for a frame at `frame` with corner radius `rounding`, in
// fading layers; a shadow of no colour paints nothing.
void paint_shadow(const Painter& painter, Rect frame, float rounding, const Shadow& shadow);

// A region in a layer of its own at an exact position. Its size is what the
// content covers, at least `min_size`.
class Area {
 public:
  Area(Id id, Order order) : id_(id), order_(order) {}
  Area& fixed_pos(Vec2 pos) { pos_ = pos; return *this; }
  Area& min_size(Vec2 size) { min_size_ = size; return *this; }
  Area& max_size(Vec2 size) { max_size_ = size; return *this; }
  Area& constrain_to(Rect bounds) { constrain_ = bounds; return *this; }
  Area& fill(Color32 fill, Stroke stroke, Vec2 inner_margin, float rounding = 0.0f) {
    fill_ = fill; stroke_ = stroke; margin_ = inner_margin; rounding_ = rounding; framed_ = true;
    return *this;
  }
  // A shadow under the frame (only a framed area draws one); it takes no
  // part in the area's size or its hits.
  Area& shadow(Shadow shadow) { shadow_ = shadow; return *this; }
  LayerId layer() const { return {order_, id_}; }
  AreaResponse show(Context& ctx, const std::function<void(Ui&)>& add, const Style* style = nullptr);

 private:
  Id id_;
  Order order_;
  Vec2 pos_;
  Vec2 min_size_;
  std::optional<Vec2> max_size_;
  std::optional<Rect> constrain_;
  bool framed_ = false;
  Color32 fill_;
  Stroke stroke_;
  Vec2 margin_;
  float rounding_ = 0.0f;
  std::optional<Shadow> shadow_;
};

// A vertical scroll region that shrinks to its content and scrolls once the
// content is taller than `max_height`. Its offset lives in memory under `id`.
struct ScrollOutput {
  Rect inner_rect;       // the visible region
  float content_height = 0.0f;
  float offset = 0.0f;
};
ScrollOutput vertical_scroll(Ui& ui, Id id, float max_height, std::optional<float> force_offset,
                             const std::function<void(Ui&)>& add);

}  // namespace weft_ui::tk
