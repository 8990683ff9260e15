// The camera bar's controls. The clean-up slider applies only when a drag
// ends (or on a click or key step), so a drag is one apply, and never when
// the look and level already are those on the page.

#include "quarn_desktop/tools/camera_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "widgets/slider.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/icons.hpp"

namespace quarn_desktop::tools::camera_ui {

namespace {

constexpr float kIconSize = 18.0f;
constexpr float kSliderWidth = 140.0f;
constexpr std::array<std::string_view, 4> kLooks{"Original", "Colour", "Greyscale", "Black and white"};

// A square icon button; a name outside the icon set shows "square".
bool icon_button(tk::Ui& ui, std::string_view icon, std::string_view tooltip, bool enabled) {
  bool clicked = false;
  ui.scope([&](tk::Ui& b) {
    b.set_enabled(enabled);
    const std::string_view name = weft_ui::icons::program_set().canonical_name(icon).value_or("square");
    const tk::Response r = widgets::icons::button(b, name, kIconSize, false, tooltip);
    b.ctx().access().node(r.id).label = std::string(tooltip);
    clicked = r.clicked;
  });
  return clicked;
}

// A short upright rule between groups of the row.
void divider(tk::Ui& ui) {
  const float h = ui.spacing().interact_size.y;
  const tk::Rect r = ui.allocate_space({9.0f, h});
  const float x = std::round(r.center().x) + 0.5f;
  ui.painter().line_segment({x, r.min.y + 4.0f}, {x, r.max.y - 4.0f}, ui.visuals().widgets.noninteractive.bg_stroke);
}

void body(tk::Ui& ui, Inputs& in) {
  Settings& s = in.settings;
  if (!s.look) {
    ui.scope([&](tk::Ui& b) {
      b.set_enabled(in.enabled && in.page_selected);
      if (widgets::pill_button_marked(b, i18n::t("Enhance page"), true, false).clicked) in.action = action::Enhance{};
    });
    if (widgets::pill_button_marked(ui, i18n::t("Cancel"), false, false).clicked) in.action = action::Close{};
    return;
  }
  bool look_changed = false;
  for (std::size_t i = 0; i < kLooks.size(); ++i) {
    ui.scope([&](tk::Ui& b) {
      b.set_enabled(in.enabled);
      const bool selected = *s.look == i;
      if (b.selectable(selected, i18n::t(kLooks[i])).clicked && !selected) {
        s.look = static_cast<std::uint8_t>(i);
        look_changed = true;
      }
    });
  }
  divider(ui);
  ui.label(i18n::t("Clean-up"));
  widgets::SliderOut slid;
  ui.scope([&](tk::Ui& b) {
    b.set_enabled(*s.look != kOriginal);
    float value = s.level;
    slid = widgets::slider(b, b.make_id("camera-level"), value, 0.0f, 100.0f, kSliderWidth, i18n::t("Clean-up"));
    if (b.enabled()) s.level = static_cast<std::uint8_t>(std::lround(value));
  });
  const bool settled = slid.drag_ended || look_changed || (slid.changed && !slid.dragging);
  if (settled && (*s.look != s.applied_look || s.level != s.applied_level)) in.action = action::Apply{};
  divider(ui);
  if (icon_button(ui, "rotate-ccw", i18n::t("Rotate counterclockwise"), true)) in.action = action::Rotate{false};
  if (icon_button(ui, "rotate-cw", i18n::t("Rotate clockwise"), true)) in.action = action::Rotate{true};
  if (widgets::pill_button_marked(ui, i18n::t("Crop pages"), false, false).clicked)
    in.action = action::RunCommand{"page.crop"};
  if (widgets::pill_button_marked(ui, i18n::t("Organize pages"), false, false).clicked)
    in.action = action::RunCommand{"page.organize"};
  if (widgets::pill_button_marked(ui, i18n::t("Done"), true, false).clicked) in.action = action::Close{};
}

}  // namespace

void bar(tk::Ui& ui, Inputs& inputs) {
  // The row may run past the space the box had last frame; the box grows
  // to what it covered.
  const tk::Vec2 at = ui.cursor();
  const tk::Rect room = tk::Rect::from_min_size(at, {std::numeric_limits<float>::infinity(), ui.spacing().interact_size.y});
  tk::Ui row = ui.child_with_id(room, ui.make_id("camera-bar"));
  row.horizontal([&](tk::Ui& inner) { body(inner, inputs); });
  // Its pill buttons stand taller than a plain control, so the row claims
  // what it covered, at least a control's height.
  ui.advance_past(tk::Rect::from_min_max(
      at, {row.min_rect().max.x, std::max(row.min_rect().max.y, at.y + ui.spacing().interact_size.y)}));
}

}  // namespace quarn_desktop::tools::camera_ui
