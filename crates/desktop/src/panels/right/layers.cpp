// The Layers view: one row per optional-content layer, its eye showing
// whether the layer is drawn; a click asks the host for the opposite.

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/right_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::right {

namespace {

// Lists the document's layers as rows with an eye icon and a name, or shows the empty view when
// there are none. Each row is drawn from the visibility held in ctx.info.layers, and a click only
// writes a request to ctx.out, leaving that list untouched. The eye therefore changes once the
// list itself reports the new state.
constexpr float kRowHeight = 32.0f;
constexpr float kIconSize = 16.0f;
constexpr float kIconBox = 18.0f;
constexpr float kIconLeft = 4.0f;
constexpr float kIconTop = 7.0f;
constexpr float kNameLeft = 32.0f;
constexpr float kNameSpare = 40.0f;
constexpr float kNameSize = 13.0f;
constexpr float kRounding = 6.0f;

}  // namespace

void layers(tk::Ui& ui, InspectorContext& ctx) {
  const auto& list = ctx.info.layers;
  if (list.empty()) {
    empty(ui, ctx.tokens, "layers", i18n::t("This document has no layers."));
    return;
  }
  const theme::Tokens& tokens = ctx.tokens;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& layer = list[i];
    // The id comes from the position, not the name, so layers sharing a name still react
    // separately.
    const tk::Id id = ui.make_id("layer-row").with(static_cast<std::uint64_t>(i));
    tk::Response row = ui.allocate_exact({ui.available_rect().width(), kRowHeight}, tk::Sense::clicks(), id);
    tk::AccessNode& node = ui.ctx().access().node(row.id);
    node.role = tk::Role::Button;
    node.label = layer.name;
    node.toggled = layer.visible;
    const auto [hover, press] = theme::Press::track(ui, row);
    // Transparent, mixed toward the hover fill, then toward the press fill.
    const tk::Color32 fill =
        theme::blend(theme::blend(tk::Color32::transparent(), tokens.hover, hover), tokens.pressed, press);
    // A row at rest blends to full transparency, and its fill is skipped.
    if (fill.a > 0) ui.painter().rect_filled(row.rect, kRounding, fill);
    // The 18-unit box with 7 above it sits centred in the 32-unit row. `press` moves the icon and
    // the name together while the fill stays put.
    const tk::Rect box = tk::Rect::from_min_size({row.rect.min.x + kIconLeft, row.rect.min.y + kIconTop + press},
                                                 {kIconBox, kIconBox});
    widgets::icons::paint(ui, box, layer.visible ? "eye" : "eye-off", kIconSize, tokens.icon);
    // A 240-wide row gives the name 200 units, from 32 to 232, leaving 8 free at the right. The
    // clamp keeps the width from going negative in a very narrow pane.
    widgets::paint_left(ui, {row.rect.min.x + kNameLeft, row.rect.center().y + press}, layer.name,
                        tk::FontId::proportional(kNameSize), layer.visible ? tokens.text : tokens.text_faint,
                        std::max(0.0f, row.rect.width() - kNameSpare));
    if (row.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
    widgets::hover_text(ui, row, i18n::t(layer.visible ? "Hide layer" : "Show layer"));
    // The request names the layer by its index in ctx.info.layers, so it is meaningful only
    // against that same order.
    if (row.clicked) ctx.out.layer_visibility = LayerVisibility{i, !layer.visible};
  }
}

}  // namespace quarn_desktop::panels::right
