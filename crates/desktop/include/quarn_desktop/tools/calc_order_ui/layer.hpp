#pragma once
// The calculation order drawn over a page while preparing a form: the field
// in focus and the fields linked to it outlined, every other field veiled,
// a curved arrow from each field the focus reads (or that reads it) to its
// reader, and on every calculated field a numbered badge with its place in
// the order. The field under the pointer goes back to the canvas, which
// explains its reads over the pages.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/object_ref.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tools::calc_order_ui::layer {

using canvas::DocView;
namespace page_input = canvas::page_input;
namespace xform = canvas::xform;

using weft_ui::tk::Color32;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

// A field's widget on the page: what the arrows and badges attach to.
struct Region {
  std::string name;
  quarn_cos::object::ObjRef object;  // the field's
  Rect rect;                         // on screen
};

// The cubic an arrow follows: start, the two controls, end.
struct Arrow {
  Vec2 start, first, second, end;
};

// The size unit of the layer: the page scale kept to 0.5..3, so arrows and
// badges follow the zoom within limits.
float unit(float page_scale);

// The arrow from the input field's box `a` to its reader's box `b`: a loop
// on a's right for one place, a bow to the right for boxes one above the
// other, upwards for boxes side by side, otherwise a slight bend off the
// straight line between their edges.
Arrow arrow(Rect a, Rect b, float u);
// The unit direction the arrow arrives in; (-1, 0) when it has none.
Vec2 arrival(const Arrow& arrow);
// The head: its tip at the arrow's end and its two base corners, 9 back
// along the arrival and 4.5 to either side.
std::array<Vec2, 3> head(const Arrow& arrow);

// The radius of the badge on a region `height` high.
float badge_radius(float u, float height);

Color32 link_colour(std::uint32_t kind);
Color32 badge_colour(tools::calc_order_ui::RowStatus status);

// How a region shows for a focus.
enum class Look : std::uint8_t { Focus, Linked, Veiled };
Look look(const tools::calc_order_ui::FocusLinks& links, const Region& region);

// The visible widgets of the fields on the page, in field order.
std::vector<Region> regions(std::span<const quarn_forms::Field> fields, const page_input::PageGeom& geom,
                            const xform::DocInfo& info);
// The region under the pointer: the last one built that holds it (edges in).
std::optional<std::size_t> hovered(std::span<const Region> regions, Vec2 pointer);

// The layer for one page; writes the region under the pointer into the
// context's calculation-order hover.
void paint(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const DocView& view,
           page_input::PageToolCx& cx, const page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::calc_order_ui::layer
