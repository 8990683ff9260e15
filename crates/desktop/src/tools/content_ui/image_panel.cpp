#include "quarn_desktop/tools/content_ui/image_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::content_ui {

namespace tk = weft_ui::tk;

AddedImage turned(const AddedImage& image, bool counterclockwise) {
  AddedImage out = image;
  out.quarter_turns = static_cast<std::uint8_t>((image.quarter_turns + (counterclockwise ? 1 : 3)) % 4);
  const auto& r = image.rect;
  const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  const double hw = std::abs(r[2] - r[0]) / 2, hh = std::abs(r[3] - r[1]) / 2;
  out.rect = {cx - hh, cy - hw, cx + hh, cy + hw};
  return out;
}

double crop_room(double opposite_percent) {
  if (!std::isfinite(opposite_percent)) return 0.0;
  return std::max(kCropLimit - opposite_percent, 0.0);
}

namespace {

// One side's trim, dragged half a per cent a point; true when a value is
// committed (its drag ended, or it changed other than by dragging).
bool crop_value(tk::Ui& ui, const char* side, double& percent, double most) {
  tk::Context& ctx = ui.ctx();
  const std::string text = fmt::format("{} {:.1f}%", side, percent);
  const tk::Vec2 size{std::max(ctx.text_size(text, ui.style().body_size).x + 12.0f, 58.0f), 22.0f};
  const tk::Response r = ui.allocate_exact(size, tk::Sense::click_and_drag(), ui.make_id(side));
  bool committed = false;
  // Measured from where the press began, so the drag's first few points
  // count as well.
  const tk::Id start_id = r.id.with("start");
  if (r.drag_started) ctx.memory().insert(start_id, percent);
  if (r.dragged || r.drag_stopped)
    if (auto start = ctx.memory().read<double>(start_id); start && ctx.input().press_origin && ctx.input().pointer_pos)
      percent = std::clamp(*start + 0.5 * (ctx.input().pointer_pos->x - ctx.input().press_origin->x), 0.0, most);
  if (r.drag_stopped) ctx.memory().remove(start_id);
  if (r.drag_stopped) committed = true;
  // The keyboard nudges by a whole per cent.
  if (r.has_focus) {
    double step = 0;
    if (ctx.input().key_pressed(tk::Key::Right) || ctx.input().key_pressed(tk::Key::Up)) step = 1;
    if (ctx.input().key_pressed(tk::Key::Left) || ctx.input().key_pressed(tk::Key::Down)) step = -1;
    if (step != 0) {
      percent = std::clamp(percent + step, 0.0, most);
      committed = true;
    }
  }
  const tk::Visuals& v = ui.style().visuals;
  ui.painter().rect_filled(r.rect, 4.0f, r.hovered || r.dragged ? v.widgets.hovered.bg_fill : v.widgets.inactive.bg_fill);
  const tk::Vec2 t = ctx.text_size(text, ui.style().body_size);
  ui.painter().text({r.rect.center().x - t.x / 2, r.rect.center().y - t.y / 2}, text, ui.style().body_size,
                    v.text_color());
  tk::AccessNode& node = ctx.access().node(r.id);
  node.role = tk::Role::Label;
  node.label = side;
  node.value = fmt::format("{:.1f}%", percent);
  node.numeric_value = percent;
  node.min_value = 0.0;
  node.max_value = most;
  node.step = 0.5;
  return committed;
}

}  // namespace

std::optional<ImageAction> picture_panel(tk::Ui& ui, const AddedImage& image) {
  std::optional<AddedImage> out;
  bool replace = false;
  ui.horizontal([&](tk::Ui& row) {
    if (widgets::icons::button(row, "rotate-ccw", 28.0f, false, i18n::t("Rotate counterclockwise")).clicked)
      out = turned(image, true);
    if (widgets::icons::button(row, "rotate-cw", 28.0f, false, i18n::t("Rotate clockwise")).clicked)
      out = turned(image, false);
    // The icons name the axis the picture turns over, not the direction.
    if (widgets::icons::button(row, "flip-vertical-2", 28.0f, false, i18n::t("Flip horizontal")).clicked) {
      out = image;
      out->flip_h = !image.flip_h;
    }
    if (widgets::icons::button(row, "flip-horizontal-2", 28.0f, false, i18n::t("Flip vertical")).clicked) {
      out = image;
      out->flip_v = !image.flip_v;
    }
    if (widgets::icons::button(row, "replace", 28.0f, false, i18n::t("Replace image")).clicked) replace = true;
  });
  ui.add_space(6.0f);
  widgets::wrapped_text(ui, i18n::t("Crop (% trimmed from each side)"),
                        tk::FontId::proportional(ui.style().body_size), theme::Tokens::get(ui.ctx()).text_muted, false);
  // Per cent of each side, left, bottom, right, top; the drag holds its
  // value between frames until it is committed.
  const tk::Id held_id = ui.make_id("crop-held");
  std::array<double, 4> shown{};
  for (std::size_t i = 0; i < 4; ++i) shown[i] = std::clamp(image.crop[i] * 100.0, 0.0, kCropLimit);
  std::array<double, 4> percent = shown;
  if (auto held = ui.ctx().memory().read<std::array<double, 4>>(held_id)) percent = *held;
  bool committed = false;
  const std::array<double, 4> before = percent;
  ui.horizontal([&](tk::Ui& row) {
    const char* sides[] = {"L", "B", "R", "T"};
    for (std::size_t i = 0; i < 4; ++i)
      committed |= crop_value(row, sides[i], percent[i], crop_room(percent[(i + 2) % 4]));
  });
  if (committed) {
    ui.ctx().memory().remove(held_id);
    AddedImage changed = out.value_or(image);
    // A side left as it was shown keeps its exact fraction: going through
    // per cent and back would turn 0.123 into 0.12300000000000001.
    for (std::size_t i = 0; i < 4; ++i)
      if (percent[i] != shown[i]) changed.crop[i] = percent[i] / 100.0;
    if (changed.crop != image.crop || out) out = changed;
  } else if (percent != before) {
    ui.ctx().memory().insert(held_id, percent);
  }
  if (out) return ImageAction(std::move(*out));
  if (replace) return ImageAction(ReplacePicture{});
  return std::nullopt;
}

}  // namespace quarn_desktop::tools::content_ui
