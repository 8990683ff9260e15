#pragma once
// Textured triangle meshes: a texture drawn over any quadrilateral (turned
// pages, rotated images) instead of an axis-aligned rectangle.

#include <cstdint>
#include <span>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/painter.hpp"

namespace weft_ui::tk {

struct MeshVertex {
  Vec2 pos;       // screen points
  Vec2 uv;        // texture coordinates 0..1
  Color32 color;  // premultiplied tint
  bool operator==(const MeshVertex&) const = default;
};

// Adds one mesh to the painter's layer, clipped to its clip rectangle and
// faded by its opacity. Indices address `vertices`; an index out of range,
// a count that is not a multiple of three, or no texture paints nothing.
void paint_mesh(const Painter& painter, TextureId texture, std::span<const MeshVertex> vertices,
                std::span<const std::uint32_t> indices);

}  // namespace weft_ui::tk
