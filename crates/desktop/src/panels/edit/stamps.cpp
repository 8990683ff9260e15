// The stamp palette: the standard stamps in their three groups, then the
// custom stamps.

#include <algorithm>
#include <string>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/edit.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/tools/stamps_ui.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::panels::edit {

namespace {

using quarn_annot::types::StampKind;

// The preview is 28 high and starts 5 below the tile's top, so 38 leaves 5 below it as well.
constexpr float kTileHeight = 38.0f;
constexpr float kPreviewHeight = 28.0f;
constexpr float kPreviewMaxWidth = 200.0f;
// Out of 255, so a stamp's background is about a tenth as strong as its ink.
constexpr std::uint8_t kWashAlpha = 26;


// A heading and an inclusive run of StampKind values. The palette counts from `first` to `last` as
// integers, so the kinds between them must be consecutive and belong under this heading.
struct StampGroup {
  std::string_view title;
  StampKind first, last;
};
// The headings follow this order, which is not the order of the kinds' values. A kind outside
// these three runs gets no tile.
constexpr StampGroup kGroups[] = {
    {"Dynamic", StampKind::DynApproved, StampKind::DynRevised},
    {"Sign Here", StampKind::Accepted, StampKind::Witness},
    {"Standard Business", StampKind::Approved, StampKind::Void},
};

// The stamp's own ink, as its appearance draws it.
tk::Color32 colour_of(StampKind kind) {
  const auto rgb = quarn_annot::appearance::stamp_colour(kind);
  // Scales a 0 to 1 component to a byte and drops the fraction: 0.5 gives 127.
  auto channel = [](double v) { return static_cast<std::uint8_t>(v * 255.0); };
  return tk::Color32::rgb(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

// Relies on the dynamic kinds coming last in StampKind: a plain kind added after them would be
// taken for dynamic.
bool dynamic(StampKind kind) {
  return kind >= StampKind::DynApproved;
}

// The text fitted to `width`, centred on `centre`.
void centred_text(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                  tk::Vec2 centre, float width) {
  const std::string shown = widgets::fit_left(ui.ctx(), text, font, width);
  // Nothing is drawn when the fitted text comes back empty, as it may in a very narrow box.
  if (shown.empty()) return;
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::single_row(shown, tk::TextFormat{font, colour}));
  ui.painter().galley(centre - galley->size() * 0.5f, *galley);
}

// Draws one of three looks: a filled tag with white text for icon kinds, a tinted and outlined box
// with the label for plain kinds, and the same box with a second line for dynamic kinds.
void preview(tk::Ui& ui, tk::Rect box, StampKind kind) {
  const tk::Color32 colour = colour_of(kind);
  const tk::FontId font = tools::family_font(ui.ctx(), 11, "semibold");
  const std::string_view label = quarn_annot::types::label(kind);
  tk::Painter painter = ui.painter();
  if (quarn_annot::types::icon_kind(kind)) {
    // How far the tag's point reaches in from the left edge; a box 28 high gives 12.6.
    const float reach = box.height() * 0.45f;
    const tk::Vec2 tag[] = {{box.min.x, box.center().y},
                            {box.min.x + reach, box.min.y},
                            {box.max.x, box.min.y},
                            {box.max.x, box.max.y},
                            {box.min.x + reach, box.max.y}};
    painter.convex_polygon(tag, colour);
    // Centred on the tag's body without its point: in a box from 0 to 200 with a reach of 12.6,
    // the text's centre is at 106.3, not 100.
    centred_text(ui, label, font, tk::Color32::white(), {(box.min.x + reach + box.max.x) / 2, box.center().y},
                 box.width() - 10);
    return;
  }
  painter.rect_filled(box, 5, colour.scaled(kWashAlpha / 255.0f));
  painter.rect_stroke(box, 5, {1.5f, colour});
  if (!dynamic(kind)) {
    centred_text(ui, label, font, colour, box.center(), box.width() - 10);
    return;
  }
  // The label moves up to make room for the second line: in a box 28 high the two centres are at
  // 10 and 22.
  centred_text(ui, label, font, colour, {box.center().x, box.center().y - 4}, box.width() - 10);
  centred_text(ui, "By name at time, date", tk::FontId::proportional(7.5f), colour,
               {box.center().x, box.max.y - 6}, box.width() - 8);
}

}  // namespace

// Shows the stamp tiles and then the custom stamps, if the pane has any list of them. A choice is
// made by writing pane.tools.quick_tool, which is also where the highlighted tile is read from.
void stamp_palette(tk::Ui& ui, tools::Pane& pane, const theme::Tokens& tokens) {
  const tk::Rect avail = ui.available_rect();
  tk::Ui list = ui.child_with_id(
      tk::Rect::from_min_size(avail.min, {std::max(0.0f, avail.width() - 18), avail.height()}),
      ui.make_id("stamps"));
  // Points into quick_tool itself, and is null when another tool is armed. A click on one stamp
  // while another is armed changes the value it points at, so later tiles in the same pass already
  // compare with the new name. Below the loop quick_tool may get another type of tool, after which
  // this pointer must not be used.
  const auto* active = std::get_if<state::tool::Stamp>(&pane.tools.quick_tool);
  for (const StampGroup& group : kGroups) {
    widgets::section_title(list, group.title);
    for (auto k = static_cast<int>(group.first); k <= static_cast<int>(group.last); ++k) {
      const auto kind = static_cast<StampKind>(k);
      const std::string_view name = quarn_annot::types::name(kind);
      const std::string_view label = quarn_annot::types::label(kind);
      list.scope([&](tk::Ui& cell) {
        const tk::Response tile =
            cell.allocate_exact({std::max(0.0f, cell.available_size().x), kTileHeight}, tk::Sense::clicks(),
                                cell.make_id("stamp-tile").with(name));
        tk::AccessNode& node = cell.ctx().access().node(tile.id);
        node.role = tk::Role::Button;
        node.label = std::string(label);
        // The armed tool stores the stamp's name, not its kind, so names are compared here and
        // stored on a click.
        const bool is_active = active && active->kind == name;
        node.selected = is_active;
        auto [hover, press] = theme::Press::track(cell, tile);
        const tk::Color32 wash = theme::Press::colour(tokens, hover, press, is_active);
        if (wash.a != 0) cell.painter().rect_filled(tile.rect, 6, wash);
        const tk::Rect r = tile.rect;
        // As wide as the tile less 8 on either side, up to 200: a tile of 180 gives 164, one of
        // 300 gives 200.
        const tk::Rect box = tk::Rect::from_min_size(
            {r.min.x + 8, r.min.y + 5},
            {std::min(std::max(0.0f, r.width() - 16), kPreviewMaxWidth), kPreviewHeight});
        preview(cell, box, kind);
        if (tile.clicked) pane.tools.quick_tool = state::tool::Stamp{std::string(name)};
      });
    }
  }
  if (pane.custom_stamps) {
    std::vector<quarn_desktop::tools::stamps_ui::CustomStamp>& stamps = *pane.custom_stamps;
    const auto asks =
        quarn_desktop::tools::stamps_ui::palette_section(list, stamps, pane.tools.quick_tool, tokens.text_muted);
    // The armed tool holds a position in the list, so it is tied to the list's present order.
    if (asks.arm) pane.tools.quick_tool = state::tool::CustomStamp{*asks.arm};
    // Handled after arming, so when both are asked for the deletion wins. The position is checked
    // first because erasing past the end is undefined. Erasing also shifts the later stamps: with
    // stamp 3 armed, deleting stamp 1 would leave 3 naming a different one.
    if (asks.remove && *asks.remove < stamps.size()) {
      stamps.erase(stamps.begin() + static_cast<std::ptrdiff_t>(*asks.remove));
      // No armed tool may point past the list, so any deletion disarms.
      pane.tools.quick_tool = state::tool::Select{};
    }
    // Adds to a request already pending; a pass without a click does not clear it.
    pane.create_stamp |= asks.create;
  }
  ui.advance_past(list.min_rect());
}

}  // namespace quarn_desktop::panels::edit
