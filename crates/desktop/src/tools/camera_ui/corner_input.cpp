// The camera tool's corners on a drawn page. The corners rest while a
// straightened page is reviewed: they have done their work.

#include "tools/camera_ui/corner_input.hpp"

#include <array>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/camera_ui/corners.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/mesh.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::camera_ui::corner_input {

using namespace canvas;

namespace tk = weft_ui::tk;
namespace cam = tools::camera_ui;

namespace {

constexpr tk::Color32 kAccent{20, 115, 230, 255};
constexpr tk::Color32 kShade = tk::Color32::premultiplied(0, 0, 0, 70);
constexpr float kHandleRadius = 6.0f;

bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

bool active(const page_input::PageToolCx& cx) {
  return std::holds_alternative<state::tool::EnhanceCamera>(cx.tool) && cx.edit_enabled && !cx.camera_review &&
         cx.document != nullptr;
}

float cross(tk::Vec2 o, tk::Vec2 a, tk::Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// A one-pixel white texture, made once per context, so the shading can be
// painted as a plain mesh: triangles that share an edge then meet without
// the darker seam their smoothed edges would leave.
struct WhitePixel {
  tk::TextureId texture = 0;
};

tk::TextureId white_pixel(tk::Context& ctx) {
  WhitePixel& w = ctx.memory().get_or_insert<WhitePixel>(tk::Id::from("camera-shade-texture"));
  if (!w.texture) w.texture = ctx.load_texture("camera-shade", tk::ColorImage{1, 1, {tk::Color32::white()}});
  return w.texture;
}

// A simple quadrilateral as two triangles split along the diagonal that
// lies inside it, so a concave band is covered as well as a convex one.
void add_quad(std::vector<tk::MeshVertex>& vertices, std::vector<std::uint32_t>& indices,
              const std::array<tk::Vec2, 4>& q) {
  const auto base = static_cast<std::uint32_t>(vertices.size());
  for (const tk::Vec2& p : q) vertices.push_back({p, {0.5f, 0.5f}, kShade});
  const bool ac_inside = (cross(q[0], q[2], q[1]) > 0) != (cross(q[0], q[2], q[3]) > 0);
  const std::array<std::uint32_t, 6> split =
      ac_inside ? std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3} : std::array<std::uint32_t, 6>{0, 1, 3, 1, 2, 3};
  for (std::uint32_t i : split) indices.push_back(base + i);
}

}  // namespace

bool page_input(DocView& view, const page_input::PageToolCx& cx, const page_input::PageGeom& geom) {
  if (!active(cx) || geom.page >= cx.document->info().pages.size()) return false;
  const auto& info = cx.document->info().pages[geom.page];
  auto& editor = view.camera_corners;
  // The tool opens with corners on the page in view.
  if (!editor && geom.page == view.current_page) editor = cam::inset_corners(geom.page, info);

  bool claimed = false;
  const tk::Rect page = geom.xf.screen;
  const std::optional<page_router::Owner> owner = view.gesture_owner.owner_on(geom.page);
  const bool clicked = cx.response && cx.response->clicked;
  const bool drag_started = cx.response && cx.response->drag_started && cx.pointer.primary_held;
  if (!owner && (clicked || drag_started)) {
    // An empty spot of a page without the corners brings them here.
    const std::optional<tk::Vec2> at = clicked ? cx.pointer.release : cx.pointer.interaction;
    if (at && inside(page, *at) && (!editor || editor->page != geom.page)) {
      editor = cam::inset_corners(geom.page, info);
      claimed = true;
    }
  } else if (owner && drag_started && editor && editor->page == geom.page) {
    if (const auto* corner = std::get_if<page_router::Owner::CameraCorner>(&owner->value)) {
      editor->dragging = corner->corner;
      claimed = true;
    }
  }

  if (editor && editor->page == geom.page && editor->dragging) {
    claimed = true;
    view.hit_hints.claim(page_cursor::Layer::L8, {std::nullopt, tk::CursorIcon::Grabbing});
    if (cx.pointer.pointer) editor->corners[*editor->dragging] = cam::corner_from_screen(geom.xf, *cx.pointer.pointer);
    if ((cx.response && cx.response->drag_stopped) || !cx.pointer.primary_held) editor->dragging.reset();
  }
  return claimed;
}

void overlay(const tk::Painter& painter, const DocView& view, const page_input::PageToolCx& cx,
             const page_input::PageGeom& geom) {
  if (!active(cx) || !view.camera_corners || view.camera_corners->page != geom.page) return;
  const std::array<tk::Vec2, 4> q = cam::on_screen(*view.camera_corners, geom.xf);
  const tk::Rect r = geom.xf.screen;
  const std::array<tk::Vec2, 4> page{r.min, tk::Vec2{r.max.x, r.min.y}, r.max, tk::Vec2{r.min.x, r.max.y}};
  // Each side of the sheet is joined to the page edge between the page
  // corners that go with its two ends.
  const std::size_t first = cam::first_page_corner(q, r);
  std::vector<tk::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t j = (i + 1) % 4;
    add_quad(vertices, indices, {q[i], q[j], page[(first + j) % 4], page[(first + i) % 4]});
  }
  tk::paint_mesh(painter, white_pixel(painter.ctx()), vertices, indices);
  tk::shapes::polyline(painter, q, true, {1.5f, kAccent});
  for (const tk::Vec2& c : q) {
    painter.circle_filled(c, kHandleRadius, tk::Color32::white());
    tk::shapes::circle_stroke(painter, c, kHandleRadius, {2.0f, kAccent});
  }
}

}  // namespace quarn_desktop::tools::camera_ui::corner_input
