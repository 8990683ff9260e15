// The date picker under a date-formatted text field: one month at a time,
// the month moved with two buttons, a day picked with a click.

#include <algorithm>
#include <chrono>
#include <string>

#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/grid.hpp"
#include "weft_ui/tk/area.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::canvas::field_editors {

namespace tk = weft_ui::tk;
namespace af = quarn_forms::af::format;

namespace {

constexpr float kCell = 28.0f;
constexpr float kRow = 22.0f;

// English month names: the header translates them alone, hover texts under
// "calendar date" where a language inflects them inside a date.
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// The week begins on Sunday in every language.
constexpr std::string_view kWeekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

// Guards both the `kMonths[month - 1]` lookups and the calendar arithmetic, so a month has to pass
// here before it is shown or stepped to.
bool valid_month(std::int32_t year, std::uint32_t month) {
  return month >= 1 && month <= 12 && year >= 1 && year <= 9999;
}

// Falls back to the proportional face when no "semibold" family is loaded, so strong text is still
// drawn, only without the extra weight.
tk::FontId strong_font(const tk::Context& ctx, float size) {
  tk::FontId font{size, tk::FontFamily::named("semibold")};
  if (!ctx.fonts().has_family(font.family)) font.family = tk::FontFamily::proportional();
  return font;
}

// A centred text in a cell `width` wide; a button answers clicks.
tk::Response cell(tk::Ui& row, std::string_view text, bool selected, bool strong, bool button,
                  float width = kCell) {
  const tk::Response r = row.allocate_exact({width, kRow}, button ? tk::Sense::clicks() : tk::Sense::hover());
  const tk::Visuals& v = row.visuals();
  if (selected) row.painter().rect_filled(r.rect, 3, v.selection_fill);
  else if (button && r.hovered) row.painter().rect_filled(r.rect, 3, v.widgets.hovered.weak_bg_fill);
  const float size = row.style().body_size;
  const tk::Color32 ink = selected ? v.selection_stroke.color : v.text_color();
  if (strong) {
    const auto galley = row.ctx().fonts().layout_simple(text, strong_font(row.ctx(), size), ink);
    row.painter().galley(r.rect.center() - galley->size() * 0.5f, *galley);
  } else {
    const tk::Vec2 ts = row.ctx().text_size(text, size);
    row.painter().text({r.rect.center().x - ts.x / 2, r.rect.center().y - ts.y / 2}, text, size, ink);
  }
  // The cell is painted by hand, so its role, label and selected state are set here for
  // accessibility; the painter calls carry none of them.
  tk::AccessNode& node = row.ctx().access().node(r.id);
  node.role = button ? tk::Role::Button : tk::Role::Label;
  node.label = std::string(text);
  if (selected) node.selected = true;
  return r;
}

// "{month} {day}, {y}" of a day, for its hover text.
std::string day_text(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  // `month` must be 1 to 12, as it indexes the name table. The grid passes the checked shown
  // month, and the Today row tests its own month first.
  return i18n::fmt(i18n::t("{month} {day}, {y}"), {{"month", i18n::tc("calendar date", kMonths[month - 1])},
                                                   {"day", std::to_string(day)},
                                                   {"y", std::to_string(year)}});
}

}  // namespace

// Draws the picker for one frame and returns the chosen date as text, or nullopt when no day was
// clicked. The draft is only read here; putting the result into it is left to the caller. The
// month on view lives in `focus.shown_month`, so it lasts between frames.
std::optional<std::string> calendar(tk::Context& ctx, Focus& focus, quarn_engine::doc_state::DocId doc,
                                    xform::Vec2 top_left, std::string_view format, Date today) {
  const std::optional<af::FormDate> typed = af::parse_date(focus.draft, format);
  // Only year and month are checked, since they alone decide which month is shown.
  const bool parsed = typed && valid_month(typed->year, typed->month);
  // The first frame opens on the month of the typed date, or on today's when the draft does not
  // parse.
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
    // Remembering the draft last looked at means the month follows the text only when the text
    // changes. Without it, a typed date would pull the view back each frame and undo the month
    // buttons.
    focus.shown_month->source = focus.draft;
  }
  ShownMonth& shown = *focus.shown_month;
  // Today's date may itself be out of range when it seeds the month, so January 2000 stands in
  // before the calendar arithmetic below.
  if (!valid_month(shown.year, shown.month)) {
    shown.year = 2000;
    shown.month = 1;
  }

  using namespace std::chrono;
  const year_month first{year{shown.year}, month{shown.month}};
  // Number of blank cells before day 1. February 2024 starts on a Thursday, so `lead` is 4, and
  // with 29 days the grid fills 33 cells in five rows.
  const unsigned lead = weekday{sys_days{first / 1}}.c_encoding();  // Sunday first
  const unsigned days = static_cast<unsigned>((first / last).day());

  // Clicks are only noted while drawing and acted on afterwards, so the title, grid and hover
  // texts of one frame all describe the same month.
  std::optional<af::FormDate> picked;
  int step = 0;
  const tk::Visuals& visuals = ctx.style().visuals;
  const tk::AreaResponse area =
      tk::Area(area_id("date-picker", doc), tk::Order::Foreground)
          .fixed_pos(top_left)
          .fill(visuals.window_fill, visuals.window_stroke, ctx.style().spacing.menu_margin, 6)
          .show(ctx, [&](tk::Ui& ui) {
            ui.horizontal([&](tk::Ui& head) {
              const tk::Response back = cell(head, "\u2039", false, false, true);
              widgets::hover_text(head, back, i18n::t("Previous month"));
              if (back.clicked) step = -1;
              const std::string title = i18n::fmt(
                  i18n::t("{month} {y}"),
                  {{"month", i18n::t(kMonths[shown.month - 1])}, {"y", std::to_string(shown.year)}});
              cell(head, title, false, true, false, kCell * 5);
              const tk::Response forward = cell(head, "\u203A", false, false, true);
              widgets::hover_text(head, forward, i18n::t("Next month"));
              if (forward.clicked) step = 1;
            });
            // The days close together, so the month reads as one block.
            weft_ui::grid::show(ui, area_id("date-grid", doc), {4.0f, 2.0f}, [&](weft_ui::grid::Grid& grid) {
              for (std::string_view d : kWeekdays)
                grid.cell([&](tk::Ui& c) { cell(c, i18n::tc("calendar weekday", d), false, false, false); });
              grid.end_row();
              unsigned day = 1;
              for (unsigned week = 0; day <= days; ++week) {
                for (unsigned col = 0; col < 7; ++col) {
                  // Blank cells take the same space as days, which keeps each day under its
                  // weekday and fills out the last row.
                  if ((week == 0 && col < lead) || day > days) {
                    grid.cell([&](tk::Ui& c) { c.allocate_space({kCell, kRow}); });
                    continue;
                  }
                  // Year and month are compared too, so the typed day is not marked in other
                  // months.
                  const bool selected = typed && typed->year == shown.year && typed->month == shown.month &&
                                        typed->day == day;
                  const bool is_today = today.year == shown.year && today.month == shown.month && today.day == day;
                  grid.cell([&](tk::Ui& c) {
                    const tk::Response r = cell(c, std::to_string(day), selected, is_today, true);
                    widgets::hover_text(c, r, day_text(shown.year, shown.month, day));
                    if (r.clicked) picked = af::FormDate{shown.year, shown.month, day};
                  });
                  // The cell's closure reads `day` by reference, so the day may advance only after
                  // the cell has been drawn.
                  ++day;
                }
                grid.end_row();
              }
            });
            // Without a valid month there is no name for the hover text, so the whole row is left
            // out.
            if (today.month >= 1 && today.month <= 12) {
              ui.add_space(4);
              ui.horizontal([&](tk::Ui& row) {
                const std::string label = i18n::t("Today");
                // At least two cells wide, and wider when the translated label needs it, with 12
                // units to spare.
                const float width = std::max(kCell * 2, row.ctx().text_size(label, row.style().body_size).x + 12);
                const tk::Response r = cell(row, label, false, false, true, width);
                widgets::hover_text(row, r, day_text(today.year, today.month, today.day));
                if (r.clicked) picked = af::FormDate{today.year, today.month, today.day};
              });
            }
          });
  focus.picker_rect = area.rect;

  if (step != 0) {
    std::int32_t y = shown.year;
    // Signed, so that stepping back from January gives 0 instead of wrapping. January 2024 with
    // step -1 becomes month 12 of 2023.
    std::int32_t m = static_cast<std::int32_t>(shown.month) + step;
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    // A step past year 1 or 9999 is ignored and the month stays. `source` is left alone, so the
    // next frame sees an unchanged draft and keeps the new month.
    if (valid_month(y, static_cast<std::uint32_t>(m))) {
      shown.year = y;
      shown.month = static_cast<std::uint32_t>(m);
    }
  }
  if (!picked) return std::nullopt;
  // Written in the same format the draft is parsed with, the field's own.
  return af::format_date(*picked, format);
}

}  // namespace quarn_desktop::canvas::field_editors
