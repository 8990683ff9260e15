/*
 * Draws the quick bar's controls for a comment tool and writes what the user changes straight into
 * that tool's entry in the preferences. The popup controls share one pattern: a button is laid
 * out, a click toggles its popup, and the popup's body either hands a pick back through a captured
 * variable or edits the style directly. Pin, colour and opacity do not depend on the tool, while
 * two predicates decide whether fill and thickness appear. A picked colour is also returned, so
 * the caller learns of it in the same call.
 */
#include "quarn_desktop/tools/comments/menu.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "widgets/popup_buttons.hpp"
#include "widgets/slider.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/shapes.hpp"

namespace quarn_desktop::tools::comments::menu {

namespace tk = weft_ui::tk;

namespace {

using widgets::button_popup;
using widgets::popup_heading;
using widgets::square_button;

constexpr float kButton = widgets::kSquareButton;

bool fills(CommentTool t) {
  return t == CommentTool::TextBox || t == CommentTool::Rectangle || t == CommentTool::Oval ||
         t == CommentTool::Polygon || t == CommentTool::Cloud || t == CommentTool::Callout;
}
// A tool that is not listed falls to the default and gets no thickness control. The eraser is
// listed because its stored width sets how broad its trace is painted.
bool draws_lines(CommentTool t) {
  switch (t) {
    case CommentTool::TextBox:
    case CommentTool::Ink:
    case CommentTool::FreehandHighlight:
    case CommentTool::Line:
    case CommentTool::Arrow:
    case CommentTool::Rectangle:
    case CommentTool::Oval:
    case CommentTool::Polygon:
    case CommentTool::PolyLine:
    case CommentTool::Cloud:
    case CommentTool::Callout:
    case CommentTool::Eraser: return true;
    default: return false;
  }
}

// A slider over lo..hi in steps of `step`, showing its value with `unit`.
bool stepped_slider(tk::Ui& ui, std::string_view salt, float& value, float lo, float hi, float step,
                    std::string_view label, std::string_view unit) {
  // This clamp serves the display: a stored value outside lo..hi appears at the nearer end but is
  // not written back, since a value the user did not move leaves through the early return.
  float v = std::clamp(value, lo, hi);
  // Steps are counted from lo, not from zero. With lo 0.5 and step 0.5, a drag to 1.3 is 1.6
  // steps, rounded to 2, and gives 1.5.
  const widgets::SliderOut out = widgets::slider(ui, ui.make_id(salt), v, lo, hi, 168, label);
  // Only a value the user moves snaps to the steps; a stored value between
  // them (an opacity of 0.333) is shown as it is.
  if (out.changed) v = std::clamp(lo + std::round((v - lo) / step) * step, lo, hi);
  widgets::text_line(ui, fmt::format("{}{}", v, unit), 12, theme::Tokens::get(ui.ctx()).text_muted);
  if (!out.changed || v == value) return false;
  value = v;
  return true;
}

}  // namespace

// Gives a colour only when a swatch was picked during this call, and does not store it; the caller
// has to do that.
std::optional<prefs::Color> quick_bar_colour(tk::Ui& ui, const prefs::Color& colour) {
  const tk::Response r = square_button(ui, "comment-colour", i18n::t("Colour"));
  const tk::Vec2 c = r.rect.center();
  ui.painter().circle_filled(c, 9, widgets::paint_colour(widgets::chooser_colour(colour)));
  tk::shapes::circle_stroke(ui.painter(), c, 9, {1.0f, tk::Color32::premultiplied(0, 0, 0, 50)});
  tk::Context& ctx = ui.ctx();
  tk::Popup popup = button_popup(r, "popup");
  if (r.clicked) ctx.toggle_popup(popup.id);
  std::optional<prefs::Color> chosen;
  popup.show(ctx, [&](tk::Ui& body) {
    if (auto picked = widgets::swatch_grid(body, widgets::chooser_colour(colour))) chosen = widgets::stored_colour(*picked);
  });
  if (chosen) ctx.close_popup(popup.id);
  return chosen;
}

std::optional<prefs::Color> quick_bar_controls(tk::Ui& ui, CommentTool tool, prefs::Preferences& prefs) {
  tk::Context& ctx = ui.ctx();
  // The tool's enum value is the index, so the stored styles have to follow the order of
  // CommentTool. Through the reference, the assignments below change the preferences at once.
  prefs::CommentStyle& style = prefs.comment_styles[static_cast<std::size_t>(tool)];

  // Keep tool selected.
  const bool pinned = prefs.comment_tool_pinned;
  if (widgets::icons::button(ui, "pin", kButton, pinned,
                             pinned ? i18n::t("Keep tool selected: on") : i18n::t("Keep tool selected"))
          .clicked)
    prefs.comment_tool_pinned = !pinned;

  // Colour.
  const std::optional<prefs::Color> colour = quick_bar_colour(ui, style.color);
  if (colour) style.color = *colour;

  // Fill.
  if (fills(tool)) {
    const std::string label = style.fill ? i18n::t("Fill colour") : i18n::t("Fill colour: none");
    const tk::Response r = square_button(ui, "comment-fill", label);
    const tk::Vec2 c = r.rect.center();
    const tk::Rect inner = tk::Rect::from_min_max({c.x - 8, c.y - 8}, {c.x + 8, c.y + 8});
    const tk::Painter p = ui.painter();
    if (style.fill)
      p.rect_filled(inner, 2, widgets::paint_colour(widgets::chooser_colour(*style.fill)));
    else
      p.line_segment({inner.min.x, inner.max.y}, {inner.max.x, inner.min.y}, {1.5f, tk::Color32::rgb(211, 47, 47)});
    tk::shapes::rect_stroke_inside(p, inner, 2, {1.0f, tk::Color32::premultiplied(0, 0, 0, 90)});
    if (r.hovered) p.rect_stroke(r.rect.shrink(2.5f), 6, {1.0f, tk::Color32::premultiplied(0, 0, 0, 40)});
    tk::Popup popup = button_popup(r, "popup");
    if (r.clicked) ctx.toggle_popup(popup.id);
    // Two levels keep three outcomes apart: outer empty means nothing was picked, inner empty
    // means "no fill" was picked, and a value is the new fill. With a single level, "no fill"
    // would look like no pick.
    std::optional<std::optional<widgets::Colour>> chosen;
    popup.show(ctx, [&](tk::Ui& body) {
      popup_heading(body, i18n::t("Fill colour"));
      std::optional<widgets::Colour> cur;
      if (style.fill) cur = widgets::chooser_colour(*style.fill);
      chosen = widgets::fill_picker(body, cur);
    });
    if (chosen) {
      ctx.close_popup(popup.id);
      if (!*chosen) {
        style.fill.reset();
      } else {
        const widgets::Colour f = **chosen;
        // Clamping does not remove a NaN, so channels are tested first; one that is not finite
        // turns the fill off.
        const bool finite = std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
        if (finite)
          style.fill = prefs::Color{static_cast<float>(std::clamp(f[0], 0.0, 1.0)),
                                    static_cast<float>(std::clamp(f[1], 0.0, 1.0)),
                                    static_cast<float>(std::clamp(f[2], 0.0, 1.0))};
        else
          style.fill.reset();
      }
    }
  }

  // Opacity, 10 to 100 % in steps of 5; one opacity for the whole comment.
  {
    const tk::Response r = widgets::icons::button(ui, "blend", kButton, false, i18n::t("Opacity"));
    tk::Popup popup = button_popup(r, "opacity", 180);
    if (r.clicked) ctx.toggle_popup(popup.id);
    popup.show(ctx, [&](tk::Ui& body) {
      popup_heading(body, i18n::t("Opacity"));
      // The slider works in whole percent, so a stored 0.333 reads 33 % and stays 0.333 until the
      // user moves it.
      float percent = static_cast<float>(std::round(style.opacity * 100.0));
      if (stepped_slider(body, "opacity", percent, 10, 100, 5, i18n::t("Opacity"), " %")) {
        const float o = percent / 100.0f;
        style.opacity = std::isfinite(o) ? std::clamp(o, 0.1f, 1.0f) : 1.0f;
        style.fill_opacity.reset();
        style.text_opacity.reset();
      }
    });
  }

  // Line thickness; text boxes and callouts may go without a border.
  if (draws_lines(tool)) {
    const tk::Response r = widgets::icons::button(ui, "sliders-horizontal", kButton, false, i18n::t("Line thickness"));
    tk::Popup popup = button_popup(r, "thickness", 180);
    if (r.clicked) ctx.toggle_popup(popup.id);
    // This lower end also governs the display: for a tool that starts at 0.5, a stored width of 0
    // is shown as 0.5.
    const float lo = tool == CommentTool::TextBox || tool == CommentTool::Callout ? 0.0f : 0.5f;
    popup.show(ctx, [&](tk::Ui& body) {
      popup_heading(body, i18n::t("Line thickness"));
      float w = style.width;
      if (stepped_slider(body, "thickness", w, lo, 100, 0.5f, i18n::t("Line thickness"), " pt") && std::isfinite(w))
        style.width = std::clamp(w, lo, 100.0f);
    });
  }
  // Only the stroke colour is reported; changes to fill, opacity, thickness and pin are found in
  // the preferences.
  return colour;
}

}  // namespace quarn_desktop::tools::comments::menu
