#pragma once
// The per-page snapshot of the pointer a frame hands the page input, and the
// test by which a page claims the pointer at all: a popup, a menu, a floating
// panel or a widget dragged elsewhere keeps the page from reacting, while
// handles and editors drawn on the page's own layer inside it do not.

#include <cstddef>
#include <optional>
#include <vector>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/layer.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::canvas::page_pointer {

using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

// A primary-button press or release of the frame.
struct ButtonEdge {
  Vec2 pos;
  bool pressed = true;
  bool operator==(const ButtonEdge&) const = default;
};
inline constexpr std::size_t kMaxEdges = 8;

// What the ownership test knows of the page widget.
struct PageClaim {
  bool suppressed = false;  // the canvas holds page input off
  weft_ui::tk::Id page_id;
  weft_ui::tk::LayerId layer;  // the page's layer
  Rect rect = Rect::nothing();
  bool contains_pointer = false;  // the page widget's response contains the pointer
};

// Whether the pointer at `point` belongs to the page.
bool claims(const weft_ui::tk::Context& ctx, const PageClaim& page, Vec2 point);

struct PagePointer {
  std::vector<ButtonEdge> edges;     // presses and releases, in order, at most 8
  std::optional<Vec2> pointer;       // for hover and hit testing
  std::optional<Vec2> interaction;   // where a drag starts from
  std::optional<Vec2> release;       // the last release, when it is the last primary event
  bool primary_held = false;
  bool any_held = false;

  std::optional<Vec2> first_press() const;
  bool has_press() const { return first_press().has_value(); }
  bool has_release() const;

  // The snapshot for one page in this frame. A page that does not claim the
  // pointer gets no edges and no positions; the held flags stay as they are.
  // `interacted_at` is where the page widget's own interaction happened.
  static PagePointer read(const weft_ui::tk::Context& ctx, const PageClaim& page,
                          std::optional<Vec2> interacted_at);
};

}  // namespace quarn_desktop::canvas::page_pointer
