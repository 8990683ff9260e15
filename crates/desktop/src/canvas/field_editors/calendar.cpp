// The date picker under a date-formatted text field: one month at a time,
// the month moved with two buttons, a day picked with a click.

#include <chrono>
#include <string>

#include "quarn_desktop/canvas/field_editors.hpp"
#include "weft_ui/tk/area.hpp"

namespace quarn_desktop::canvas::field_editors {

namespace tk = weft_ui::tk;
namespace af = quarn_forms::af::format;

namespace {

constexpr float kCell = 28.0f;
constexpr float kRow = 22.0f;

bool valid_month(std::int32_t year, std::uint32_t month) {
  return month >= 1 && month <= 12 && year >= 1 && year <= 9999;
}

// A centred text in a cell that answers clicks.
bool cell(tk::Ui& row, std::string_view text, bool selected, bool button) {
  const tk::Response r = row.allocate_exact({kCell, kRow}, button ? tk::Sense::clicks() : tk::Sense::hover());
  const tk::Visuals& v = row.visuals();
  if (selected) row.painter().rect_filled(r.rect, 3, v.selection_fill);
  else if (button && r.hovered) row.painter().rect_filled(r.rect, 3, v.widgets.hovered.weak_bg_fill);
  const float size = row.style().body_size;
  const tk::Vec2 ts = row.ctx().text_size(text, size);
  row.painter().text({r.rect.center().x - ts.x / 2, r.rect.center().y - ts.y / 2}, text, size,
                     selected ? v.selection_stroke.color : v.text_color());
  tk::AccessNode& node = row.ctx().access().node(r.id);
  node.role = button ? tk::Role::Button : tk::Role::Label;
  node.label = std::string(text);
  if (selected) node.selected = true;
  return button && r.clicked;
}

}  // namespace

std::optional<std::string> calendar(tk::Context& ctx, Focus& focus, quarn_engine::doc_state::DocId doc,
                                    xform::Vec2 top_left, std::string_view format, Date today) {
  const std::optional<af::FormDate> typed = af::parse_date(focus.draft, format);
  const bool parsed = typed && valid_month(typed->year, typed->month);
  if (!focus.shown_month) {
    focus.shown_month = ShownMonth{today.year, today.month, focus.draft};
    if (parsed) {
      focus.shown_month->year = typed->year;
      focus.shown_month->month = typed->month;
    }
  } else if (focus.shown_month->source != focus.draft) {
    // A date half typed does not parse yet: the month shown stays.
    if (parsed) {
      focus.shown_month->year = typed->year;
      focus.shown_month->month = typed->month;
    }
    focus.shown_month->source = focus.draft;
  }
  ShownMonth& shown = *focus.shown_month;
  if (!valid_month(shown.year, shown.month)) {
    shown.year = 2000;
    shown.month = 1;
  }

  using namespace std::chrono;
  const year_month first{year{shown.year}, month{shown.month}};
  const unsigned lead = weekday{sys_days{first / 1}}.c_encoding();  // Sunday first
  const unsigned days = static_cast<unsigned>((first / last).day());
  const af::DateNameList names = af::date_names();

  std::optional<af::FormDate> picked;
  int step = 0;
  const tk::Visuals& visuals = ctx.style().visuals;
  const tk::AreaResponse area =
      tk::Area(area_id("date-picker", doc), tk::Order::Foreground)
          .fixed_pos(top_left)
          .fill(visuals.window_fill, visuals.window_stroke, ctx.style().spacing.menu_margin, 6)
          .show(ctx, [&](tk::Ui& ui) {
            ui.horizontal([&](tk::Ui& head) {
              if (cell(head, "\u2039", false, true)) step = -1;
              const std::string title = names[shown.month - 1] + " " + std::to_string(shown.year);
              const tk::Response label = head.allocate_exact({kCell * 5, kRow}, tk::Sense::hover());
              const tk::Vec2 ts = ctx.text_size(title, head.style().body_size);
              head.painter().text({label.rect.center().x - ts.x / 2, label.rect.center().y - ts.y / 2}, title,
                                  head.style().body_size, head.visuals().text_color());
              tk::AccessNode& node = ctx.access().node(label.id);
              node.role = tk::Role::Label;
              node.label = title;
              if (cell(head, "\u203A", false, true)) step = 1;
            });
            ui.horizontal([&](tk::Ui& row) {
              for (std::size_t d = 0; d < 7; ++d) cell(row, names[31 + d], false, false);
            });
            unsigned day = 1;
            for (unsigned week = 0; day <= days; ++week) {
              ui.horizontal([&](tk::Ui& row) {
                for (unsigned col = 0; col < 7; ++col) {
                  if ((week == 0 && col < lead) || day > days) {
                    row.allocate_space({kCell, kRow});
                    continue;
                  }
                  const bool selected = typed && typed->year == shown.year && typed->month == shown.month &&
                                        typed->day == day;
                  if (cell(row, std::to_string(day), selected, true))
                    picked = af::FormDate{shown.year, shown.month, day};
                  ++day;
                }
              });
            }
          });
  focus.picker_rect = area.rect;

  if (step != 0) {
    std::int32_t y = shown.year;
    std::int32_t m = static_cast<std::int32_t>(shown.month) + step;
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    if (valid_month(y, static_cast<std::uint32_t>(m))) {
      shown.year = y;
      shown.month = static_cast<std::uint32_t>(m);
    }
  }
  if (!picked) return std::nullopt;
  return af::format_date(*picked, format);
}

}  // namespace quarn_desktop::canvas::field_editors
