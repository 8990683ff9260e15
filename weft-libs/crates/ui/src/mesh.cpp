/*
 * Writes a textured triangle mesh straight into the ImGui draw list of the painter's layer, with
 * the painter's clip and opacity applied. A mesh with a partial triangle or an index past the
 * vertices is dropped whole.
 */
#include "weft_ui/tk/mesh.hpp"

#include <imgui.h>

#include <algorithm>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::tk {

void paint_mesh(const Painter& painter, TextureId texture, std::span<const MeshVertex> vertices,
                std::span<const std::uint32_t> indices) {
  if (!texture || vertices.empty() || indices.empty() || indices.size() % 3 != 0) return;
  if (std::any_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i >= vertices.size(); })) return;
  ImDrawList* list = painter.ctx().draw_list(painter.layer());
  if (!list) return;
  // Brings an unbounded clip down to finite numbers for ImGui.
  Rect c = painter.clip_rect().intersect(Rect::from_min_max({-1e6f, -1e6f}, {1e6f, 1e6f}));
  list->PushClipRect(ImVec2(c.min.x, c.min.y), ImVec2(c.max.x, c.max.y), false);
  list->PushTextureID(reinterpret_cast<ImTextureID>(texture));
  list->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
  // Read after PrimReserve, which may start a new vertex offset and reset the current index.
  const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
  const float fade = std::clamp(painter.opacity(), 0.0f, 1.0f);
  for (const MeshVertex& v : vertices) {
    Color32 col = fade >= 1.0f ? v.color : v.color.scaled(fade);
    list->PrimWriteVtx(ImVec2(v.pos.x, v.pos.y), ImVec2(v.uv.x, v.uv.y), col.to_imgui());
  }
  // PrimWriteVtx advanced the current index; indices are relative to base.
  for (std::uint32_t i : indices) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  list->PopTextureID();
  list->PopClipRect();
}

}  // namespace weft_ui::tk
