// The header row, the row label and the small helpers every tools panel
// shares.

#include "quarn_desktop/widgets/panel_header.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::widgets {

namespace {

// Also the height of the title's cell, so the title and the buttons share one centre line.
constexpr float kHeaderButton = 26.0f;
constexpr float kTitleSize = 15.5f;

}  // namespace

// Falls back to the proportional font when no family is named or the named one is not loaded, so
// callers can ask for "semibold" without checking first.
tk::FontId family_font(const tk::Context& ctx, float size, std::string_view family) {
  if (family.empty()) return tk::FontId::proportional(size);
  tk::FontFamily named = tk::FontFamily::named(std::string(family));
  if (!ctx.fonts().has_family(named)) return tk::FontId::proportional(size);
  return {size, named};
}

// Draws one row of text with its left edge at x and its vertical centre at y; the answer tells
// whether the text had to be cut to fit.
bool row_label(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour, float x,
               float y, float max_width) {
  tk::TextFormat format;
  format.font = font;
  format.color = colour;
  // Callers subtract paddings and may arrive at zero or less in a narrow panel; the layout then
  // still gets one point.
  tk::LayoutJob job = tk::LayoutJob::simple(text, format, std::max(max_width, 1.0f));
  job.wrap.max_rows = 1;
  // Lets the cut fall inside a word, so a single long word still shows its beginning.
  job.wrap.break_anywhere = true;
  auto galley = ui.ctx().fonts().layout(std::move(job));
  ui.painter().galley({x, y - galley->size().y / 2}, *galley);
  return galley->elided;
}

HeaderClicks panel_header(tk::Ui& ui, const theme::Tokens& tokens, std::string_view title,
                          std::optional<HeaderButton> leading) {
  HeaderClicks out;
  ui.horizontal([&](tk::Ui& row) {
    if (leading) {
      const std::string tip = i18n::t(leading->tooltip);
      out.leading = widgets::icons::button(row, leading->icon, kHeaderButton, false, tip).clicked;
    }
    const std::string text = i18n::t(title);
    // Measured after the leading button has taken its room, and leaves space for the close button
    // and one gap: with 300 points free and a gap of 8, the title gets 300 - 26 - 8 = 266.
    const float width = std::max(1.0f, row.available_size().x - kHeaderButton - row.spacing().item_spacing.x);
    const tk::Response label =
        row.allocate_exact({width, kHeaderButton}, tk::Sense::hover(), row.make_id("panel-title"));
    row_label(row, text, family_font(row.ctx(), kTitleSize, "semibold"), tokens.text, label.rect.min.x,
              label.rect.center().y, width);
    tk::AccessNode& node = row.ctx().access().node(label.id);
    node.role = tk::Role::Label;
    node.label = text;
    // The full title is offered on hover whether or not it was cut.
    widgets::hover_text(row, label, text);
    out.close = widgets::icons::button(row, "x", kHeaderButton, false, i18n::t("Close panel")).clicked;
  });
  ui.add_space(4);
  ui.separator();
  ui.add_space(6);
  return out;
}

// The label is used as given, so it must already be translated; in English, "Stamp" becomes "Stamp
// — Planned".
std::string planned_text(std::string_view label) {
  return std::string(label) + " \u2014 " + i18n::t("Planned");
}

void planned_hover(tk::Ui& ui, const tk::Response& response, std::string_view label) {
  const std::string text = planned_text(label);
  // Gives assistive technology the same text as the hover, so the node of this response has to be
  // the widget's own.
  ui.ctx().access().node(response.id).description = text;
  // A disabled widget is never "hovered"; its hover text follows the pointer.
  tk::Response shown = response;
  shown.hovered = response.contains_pointer;
  widgets::hover_text(ui, shown, text);
}

void planned_line(tk::Ui& ui, const theme::Tokens& tokens, std::string_view label) {
  // The scope confines the disabled state to this line; what the caller draws next keeps its own.
  ui.scope([&](tk::Ui& off) {
    off.set_enabled(false);
    const float width = std::max(0.0f, off.available_size().x);
    const tk::Response r =
        off.allocate_exact({width, 34}, tk::Sense::hover(), off.make_id("planned").with(label));
    row_label(off, label, tk::FontId::proportional(13), tokens.text_faint, r.rect.min.x + 6,
              r.rect.center().y, width - 12);
    tk::AccessNode& node = off.ctx().access().node(r.id);
    node.role = tk::Role::Button;
    node.label = std::string(label);
    planned_hover(off, r, label);
  });
}

}  // namespace quarn_desktop::widgets
