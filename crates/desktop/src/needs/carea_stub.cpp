#include "needs/carea.hpp"

#include <map>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

ViewFields& view_fields(DocView& view) {
  // Held beside the view until the view carries these fields itself.
  static std::map<const DocView*, ViewFields> fields;
  return fields[&view];
}

void fit_frame(DocView&, const quarn_render::inspect::DocInfo&, weft_ui::tk::Vec2) {}
void zoom_gesture(DocView&, weft_ui::tk::Ui&, weft_ui::tk::Rect) {}
void step_page(DocView&, bool) {}
float notice_bars(QuarlApp&, std::size_t, weft_ui::tk::Ui&) { return 0.0f; }

FrameMotion motion_step(DocView&, weft_ui::tk::Ui& ui, weft_ui::tk::Rect area, bool gesture_gate, bool input_gate) {
  FrameMotion m;
  const auto& input = ui.ctx().input();
  if (gesture_gate && input_gate && input.pointer_pos && area.contains(*input.pointer_pos))
    m.wheel_scroll = input.wheel_delta;
  return m;
}
bool auto_scroll_engaged(const DocView&) { return false; }
void stop_glide(DocView&) {}

std::optional<PageTexture> page_raster(const DocView&, std::size_t) { return std::nullopt; }
std::optional<std::string> page_error(const DocView&, std::size_t) { return std::nullopt; }
double render_wait_since(DocView&, std::size_t, double now) { return now; }
void plan_renders(DocView&, std::vector<RenderWish>, std::vector<std::size_t>) {}

void paint_image_suppressed(const xform::PageXform& xform, const weft_ui::tk::Painter& painter,
                            weft_ui::tk::TextureId texture, weft_ui::tk::Rect, std::optional<weft_ui::tk::Rect>,
                            bool) {
  painter.image(texture, xform.screen, weft_ui::tk::Color32::white());
}

void apply_frame_requests(QuarlApp&, std::size_t, weft_ui::tk::Context&, FrameRequests) {}

}  // namespace quarn_desktop::canvas
