#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tools/calc_order_ui/layer.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "tools/prepare/page_input.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::page_layer {

namespace tk = weft_ui::tk;

namespace {

class Layer final : public canvas::page_input::ToolLayer {
 public:
  void placing(tk::Context& ctx, const tk::Painter& painter, tk::Rect page_rect, const canvas::RequestHost& host,
               const DocView& view, const PageGeom& geom) const override {
    // A field table being placed on this page shows where its fields go.
    if (const auto laid = host.field_table_preview(view.doc, geom.page))
      field_table_ui::paint_preview(ctx, painter.with_clip(page_rect.intersect(painter.clip_rect())), geom.xf,
                                    prepare::tag_font_size(geom.xf), *laid);
  }

  PageToolResult input(tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom) const override {
    return page_tool_input(ctx, view, cx, geom);
  }

  void overlays(tk::Context& ctx, const tk::Painter& painter, tk::Rect page_rect, DocView& view, PageToolCx& cx,
                const PageGeom& geom, const PageToolResult& result) const override {
    page_overlays(ctx, painter.with_clip(page_rect.intersect(painter.clip_rect())), view, cx, geom, result);
    if (cx.preparing)
      prepare::paint(ctx, painter.with_clip(page_rect.expand(prepare::kHandle + 1).intersect(painter.clip_rect())),
                     view, cx, geom, ctx.input().pointer_pos);
    // Over the prepared fields, the calculation order.
    if (cx.preparing && cx.calc_order)
      calc_order_ui::layer::paint(ctx, painter.with_clip(page_rect.intersect(painter.clip_rect())), view, cx, geom);
  }
};

}  // namespace

const canvas::page_input::ToolLayer& layer() {
  static const Layer kLayer;
  return kLayer;
}

}  // namespace quarn_desktop::tools::page_layer
