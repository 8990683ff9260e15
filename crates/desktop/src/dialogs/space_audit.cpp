#include "quarn_desktop/dialogs/space_audit.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text.hpp"

namespace quarn_desktop::dialogs::space_audit {

namespace tk = weft_ui::tk;
namespace opt = quarn_optimize;

namespace {

constexpr float kTitleSize = 18.0f;

tk::FontId text_font(const tk::Ui& ui, float size) { return family_font(ui.ctx(), "proportional", size); }

}  // namespace

std::vector<TableRow> table_rows(const std::vector<SpaceRow>& rows) {
  std::vector<TableRow> out;
  std::uint64_t total = 0;
  for (const SpaceRow& row : rows) {
    total += row.bytes;
    if (row.bytes == 0) continue;
    out.push_back({i18n::t(opt::audit::panel_name(row.category)), std::to_string(row.bytes),
                   fmt::format("{:.2f}%", row.percent)});
  }
  out.push_back({i18n::t("Total"), std::to_string(total), "100.00%"});
  return out;
}

void audit_table(tk::Ui& ui, const std::vector<SpaceRow>& rows, float size) {
  const Tokens tokens = Tokens::get(ui.ctx());
  // The caption and the header cells: the darker of the two soft text
  // colours, as the dialogs' hints and notes.
  wrapped_text(ui, i18n::t("What takes up the space in this file, by kind of content."), text_font(ui, size),
               tokens.secondary_text);
  ui.add_space(8.0f);
  const tk::FontId font = text_font(ui, size);
  const tk::FontId strong = family_font(ui.ctx(), "semibold", size);
  std::vector<TableRow> cells = table_rows(rows);
  cells.insert(cells.begin(), TableRow{i18n::t("Description"), i18n::t("Bytes"), i18n::t("Percentage")});
  // Two gaps between the three columns; the description takes what is
  // spare, so the numbers stay at the right edge.
  constexpr float kColumnGap = 24.0f;
  constexpr float kRowGap = 4.0f;
  const auto font_of = [&](std::size_t r) -> const tk::FontId& { return r + 1 == cells.size() ? strong : font; };
  const auto colour_of = [&](std::size_t r) { return r == 0 ? tokens.secondary_text : tokens.text; };
  std::array<float, 3> widths{};
  // One height for every row, so that the stripes are even and the Total
  // row in its heavier face stands like the others: the tallest cell's, and
  // never less than a control's, so the grid keeps the dialog's rhythm.
  float tallest = 0.0f;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    const std::array<const std::string*, 3> texts{&cells[r].label, &cells[r].bytes, &cells[r].percent};
    for (std::size_t c = 0; c < 3; ++c) {
      const tk::TextRow laid = tk::layout_row(ui.ctx(), *texts[c], tk::TextFormat{font_of(r), tokens.text},
                                              std::numeric_limits<float>::infinity());
      widths[c] = std::max(widths[c], laid.size.x);
      tallest = std::max(tallest, laid.size.y);
    }
  }
  widths[0] = std::max(widths[0], ui.available_rect().width() - widths[1] - widths[2] - 2 * kColumnGap);
  const float row_h = std::max(ui.spacing().interact_size.y, tallest);
  const float row_w = widths[0] + widths[1] + widths[2] + 2 * kColumnGap;
  const tk::Vec2 top = ui.cursor();
  tk::Vec2 at = top;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (r > 0) at.y += kRowGap;
    const std::array<const std::string*, 3> texts{&cells[r].label, &cells[r].bytes, &cells[r].percent};
    const tk::Rect band = tk::Rect::from_min_size(at, {row_w, row_h});
    if (r % 2 == 1) ui.painter().rect_filled(band, 0, tokens.panel_fill);
    float x = at.x;
    for (std::size_t c = 0; c < 3; ++c) {
      const tk::TextRow laid = tk::layout_row(ui.ctx(), *texts[c], tk::TextFormat{font_of(r), colour_of(r)},
                                              std::numeric_limits<float>::infinity());
      // Numbers are set against the column's right edge so their digits line up.
      const float left = c == 0 ? x : x + widths[c] - laid.size.x;
      const tk::Rect cell = tk::Rect::from_min_size({left, at.y + (row_h - laid.size.y) * 0.5f}, laid.size);
      ui.painter().galley(cell.min, *laid.galley);
      const tk::Response resp = ui.interact(cell, ui.make_id("audit-cell").with(std::to_string(r)).with(std::to_string(c)),
                                            tk::Sense::hover());
      tk::AccessNode& node = ui.ctx().access().node(resp.id);
      node.role = tk::Role::Label;
      node.label = *texts[c];
      x += widths[c] + kColumnGap;
    }
    at.y += row_h;
  }
  ui.advance_past(tk::Rect::from_min_max(top, {top.x + row_w, at.y}));
}

bool audit_body(tk::Ui& ui, const std::vector<SpaceRow>& rows, float size) {
  title_row(ui, "", i18n::t("Space Audit"), kTitleSize);
  ui.add_space(4.0f);
  audit_table(ui, rows, size);
  ui.add_space(12.0f);
  const std::array<RowButton, 1> buttons{RowButton{"OK", true}};
  return button_row(ui, buttons).has_value();
}

}  // namespace quarn_desktop::dialogs::space_audit
