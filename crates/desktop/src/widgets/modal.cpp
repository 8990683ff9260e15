/*
 * Fills a ModalFrame from the context's current theme; the area's identity comes from the caller's
 * text alone, so dialogs given the same text share it.
 */
#include "quarn_desktop/widgets/modal.hpp"

namespace quarn_desktop::widgets {

ModalFrame modal(const tk::Context& ctx, std::string_view id_text) {
  const theme::Tokens t = theme::Tokens::get(ctx);
  ModalFrame f;
  f.area = tk::Id::from(id_text).with("modal-area");
  f.backdrop = tk::Color32::premultiplied(0, 0, 0, 100);
  f.inner_margin = {20.0f, 16.0f};
  f.fill = t.raised;
  f.stroke = {1.0f, t.border};
  f.rounding = ctx.style().visuals.window_rounding;
  f.shadow = theme::StyleExtras::get(ctx).window_shadow;
  return f;
}

}  // namespace quarn_desktop::widgets
