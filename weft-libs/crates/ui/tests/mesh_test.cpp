/*
 * Paints a textured quad and reads the layer's ImDrawList to check that exactly its vertices and
 * indices were appended, while a bad index or texture 0 adds no vertices.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/tk/mesh.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_ui::tk;

TEST(Mesh, AddsItsVerticesAndIndicesToTheLayer) {
  weft_ui::testing::Harness h;
  const MeshVertex quad[4] = {{{10, 10}, {0, 0}, Color32::rgb(255, 255, 255)},
                              {{50, 10}, {1, 0}, Color32::rgb(255, 255, 255)},
                              {{50, 30}, {1, 1}, Color32::rgb(255, 255, 255)},
                              {{10, 30}, {0, 1}, Color32::rgb(255, 255, 255)}};
  const std::uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  // Four vertices allow the indices 0 to 3, so the last one here is one too far.
  const std::uint32_t broken[6] = {0, 1, 2, 0, 2, 4};
  h.frame([&](Ui& ui) {
    const Painter painter = ui.painter();
    ImDrawList* list = ui.ctx().draw_list(ui.layer());
    // The list may already hold other drawing, so the checks compare growth from these sizes.
    const int vertices = list->VtxBuffer.Size, indices = list->IdxBuffer.Size;
    paint_mesh(painter, 7, quad, triangles);
    EXPECT_EQ(list->VtxBuffer.Size - vertices, 4);
    EXPECT_EQ(list->IdxBuffer.Size - indices, 6);
    EXPECT_EQ(list->VtxBuffer[vertices + 2].pos.x, 50.0f);
    EXPECT_EQ(list->VtxBuffer[vertices + 2].uv.y, 1.0f);
    // Nothing for an index past the vertices or without a texture.
    paint_mesh(painter, 7, quad, broken);
    paint_mesh(painter, 0, quad, triangles);
    // Still the 4 of the first call, so both refused calls added none.
    EXPECT_EQ(list->VtxBuffer.Size - vertices, 4);
  });
}

}  // namespace

}  // namespace QUARN_TEST_FILE
