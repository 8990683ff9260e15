/*
 * Shows the form for laying out a table of form fields and paints its preview on the page, both
 * from one computed layout. FieldTableDraft::lay makes that layout and keeps it until the table
 * changes; body and paint_preview only read it. body edits the draft's table in place, so the
 * column shares it shows are current, while cell sizes, names and errors are those of the layout
 * passed in and catch up after the next call of lay. body doesn't carry out the edit itself: it
 * reports whether adding or cancelling was pressed.
 */
#include "quarn_desktop/tools/field_table_ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_engine/field_table.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::field_table_ui {

namespace tk = weft_ui::tk;
namespace table = quarn_forms::table;

// The kept layout is returned as long as the table compares equal; the other inputs are read only
// when a new one is made. Callers share a constant snapshot, so one still in use stays valid after
// a newer one replaces it.
std::shared_ptr<const Laid> FieldTableDraft::lay(const quarn_render::inspect::model::PageInfo& page_info,
                                                 std::span<const std::string> existing) {
  if (laid && laid->table == table) return laid;
  auto edit = quarn_engine::field_table::edit(table, page, page_info, existing);
  // The table goes in with the result: the next call compares against it, and paint_preview takes
  // the table's area from it.
  laid = std::make_shared<const Laid>(Laid{std::move(edit), table.cells(), table});
  return laid;
}

// `index` counts from 0 and the label from 1, so index 0 gives "Column 1".
std::string column_label(std::size_t index) {
  return i18n::fmt(i18n::t("Column {n}"), {{"n", std::to_string(index + 1)}});
}

namespace {

// Takes the same 150 by 28 whatever the text, so the controls that follow line up from row to row.
void label_cell(tk::Ui& r, std::string_view text) {
  const tk::Response l = r.allocate_exact({150, 28}, tk::Sense::hover());
  r.painter().text({l.rect.min.x, l.rect.min.y + 7}, text, 13.0f, r.style().visuals.text_color());
}

// A number with "-" and "+" beside it that step by one within the range
// (`buttons` off: the number alone, dragged or typed).
bool stepper(tk::Ui& ui, std::string_view label, std::string_view id, double& value, double min, double max,
             int decimals, std::string suffix, bool buttons = true) {
  // Compared again at the end, so pressing "-" at the minimum or "+" at the maximum reports no
  // change.
  const double before = value;
  ui.horizontal([&](tk::Ui& r) {
    label_cell(r, label);
    // A step that would leave the range stops at its end: with a minimum of 0, 0.4 goes to 0 and
    // not to -0.6.
    if (buttons && r.button("-").clicked) value = std::max(value - 1.0, min);
    weft_ui::drag_number::Field field;
    field.min = min;
    field.max = max;
    field.step = 1;
    field.decimals = decimals;
    field.suffix = std::move(suffix);
    weft_ui::drag_number::show(r, r.make_id(id), value, field, {110, 26});
    if (buttons && r.button("+").clicked) value = std::min(value + 1.0, max);
  });
  ui.add_space(6);
  return value != before;
}

// Each column's share of the table's width; equal shares when the widths
// don't add up to a usable total.
std::vector<double> shares(const std::vector<table::Column>& columns) {
  double total = 0;
  for (const auto& c : columns) total += c.weight;
  // Holds the equal shares first, which stay if the total is unusable. Weights have no fixed
  // scale: 1, 1 and 2 give 0.25, 0.25 and 0.5. The check for an empty list avoids dividing by
  // zero.
  std::vector<double> out(columns.size(), columns.empty() ? 0.0 : 1.0 / static_cast<double>(columns.size()));
  if (!std::isfinite(total) || total <= 0) return out;
  for (std::size_t i = 0; i < columns.size(); ++i) out[i] = columns[i].weight / total;
  return out;
}

// Moves the edge between columns i and i + 1 by `delta` of the bar; the
// pair's combined width stays, and each keeps a sliver of it.
void move_divider(std::vector<table::Column>& columns, std::size_t i, double delta) {
  // Needs i + 1 to be a valid index. A delta of 0 returns before anything is written, so width_bar
  // can call this every frame without the limits below changing a column nobody moved.
  double total = 0;
  for (const auto& c : columns) total += c.weight;
  if (!std::isfinite(delta) || delta == 0 || !std::isfinite(total) || total <= 0) return;
  const double pair = (columns[i].weight + columns[i + 1].weight) / total;
  const double least = std::min(pair * 0.25, 0.04);
  // Weights 1, 1, 2 with the first edge moved by 0.3: the pair has 0.5 of the total 4, `least` is
  // 0.04, and 0.25 + 0.3 is held to 0.46. The weights become 1.84 and 0.16, still 2 together, so
  // the third column keeps its share.
  const double left = std::min(pair - least, std::max(columns[i].weight / total + delta, least));
  columns[i].weight = total * left;
  columns[i + 1].weight = (pair - left) * total;
}

constexpr tk::Color32 kBlue = tk::Color32::rgb(20, 115, 230);

// Alpha is scaled along with the colour, as premultiplied colours need: a factor of 0.11 turns 20,
// 115, 230 into 2, 13, 25 and an alpha of 255 into 28.
tk::Color32 tint(float factor) {
  auto scale = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(c) * factor), 0L, 255L));
  };
  return tk::Color32::premultiplied(scale(kBlue.r), scale(kBlue.g), scale(kBlue.b), scale(kBlue.a));
}

// The bar of column widths with a handle on every inner edge, dragged or
// moved with the arrow keys once focused.
void width_bar(tk::Ui& ui, std::vector<table::Column>& columns) {
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const tk::Response bar = ui.allocate_exact({std::max(ui.available_rect().width(), 100.0f), 28}, tk::Sense::hover());
  const tk::Rect r = bar.rect;
  const float width = r.width();
  const std::size_t n = columns.size();
  // The right end of each column on screen, worked out anew on every call because the handles
  // change the weights in between. On a bar 400 wide starting at 0, shares of 0.25, 0.25 and 0.5
  // give 100, 200 and 400.
  auto edges = [&] {
    std::vector<float> x;
    double sum = 0;
    for (double s : shares(columns)) {
      sum += s;
      x.push_back(r.min.x + static_cast<float>(sum) * width);
    }
    // The summed shares can miss 1 by a rounding error, so the last column is made to end exactly
    // at the bar's end.
    if (!x.empty()) x.back() = r.max.x;
    return x;
  };
  std::optional<std::size_t> active;
  if (n >= 2) {
    // Half a handle's width: half the average column, held between 2 and 8. Ten columns on a bar
    // 100 wide get 5, which keeps neighbouring handles from covering each other there.
    const float h = std::min(std::max(width / static_cast<float>(n) * 0.5f, 2.0f), 8.0f);
    auto& input = ui.ctx().input();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const float x = edges()[i];
      // The id comes from the edge's index and not its position, so drag and focus stay with the
      // edge while it moves.
      const tk::Id id = ui.make_id("field table divider").with(static_cast<std::uint64_t>(i));
      tk::Response handle =
          ui.interact(tk::Rect::from_min_max({x - h, r.min.y}, {x + h, r.max.y}), id, tk::Sense::click_and_drag());
      if (handle.pressed || handle.clicked) ui.ctx().request_focus(id);
      // Screen distance becomes a fraction of the bar: 4 on a bar 400 wide is 0.01, as much as one
      // arrow key press.
      double delta = handle.dragged ? handle.drag_delta.x / width : 0.0;
      // Arrow keys are consumed only for the focused handle and otherwise stay in the input for
      // other widgets.
      if (handle.has_focus) {
        // Several presses in one frame count once.
        const bool left = input.consume_key(tk::Modifiers::none(), tk::Key::Left) > 0;
        const bool right = input.consume_key(tk::Modifiers::none(), tk::Key::Right) > 0;
        delta += (right ? 0.01 : 0.0) - (left ? 0.01 : 0.0);
      }
      move_divider(columns, i, delta);
      if (handle.hovered || handle.dragged) ui.ctx().set_cursor(tk::CursorIcon::ResizeHorizontal);
      if (handle.hovered || handle.dragged || handle.has_focus) active = i;
      tk::AccessNode& node = ui.ctx().access().node(id);
      node.role = tk::Role::Slider;
      node.orientation = tk::Orientation::Horizontal;
      node.label = column_label(i);
      // The share of the column left of the edge in percent, read after the move so that it is the
      // new value.
      node.numeric_value = std::round(shares(columns)[i] * 100.0);
      node.min_value = 0;
      node.max_value = 100;
    }
  }
  const tk::Painter p = ui.painter();
  // Read once all handles have run, so the bar is painted with this frame's widths.
  const std::vector<double> share = shares(columns);
  const std::vector<float> x = edges();
  const tk::FontId medium = dialogs::family_font(ui.ctx(), "medium", 11.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float from = i == 0 ? r.min.x : x[i - 1];
    const tk::Rect segment = tk::Rect::from_min_max({from, r.min.y}, {x[i], r.max.y});
    p.rect_filled(segment, 0.0f, tint(i % 2 == 0 ? 0.11f : 0.055f));
    // Narrow segments go without a number. Each share is rounded by itself, so three equal columns
    // read 33% each.
    if (segment.width() > 32) {
      const std::string pct = std::to_string(std::lround(share[i] * 100.0)) + "%";
      const float w = widgets::text_width(ui.ctx(), pct, medium);
      widgets::paint_left(ui, {segment.center().x - w / 2, segment.center().y}, pct, medium, tokens.text, w + 1);
    }
  }
  p.rect_stroke(r.shrink(0.5f), 3.0f, {1.0f, tokens.border});
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // An empty `active` equals no index, so without a handle in use every edge is drawn thin.
    const bool on = active == i;
    p.line_segment({x[i], r.min.y + 1}, {x[i], r.max.y - 1}, {on ? 3.0f : 1.5f, on ? kBlue : tokens.border});
  }
}

}  // namespace

// From three cells on, only the first two and the last are named: A1 to A6 gives "A1, A2 … A6".
std::string name_summary(const std::vector<table::Cell>& cells) {
  switch (cells.size()) {
    case 0: return {};
    case 1: return cells[0].name;
    case 2: return cells[0].name + ", " + cells[1].name;
    default: return cells[0].name + ", " + cells[1].name + " \u2026 " + cells.back().name;
  }
}

BodyResult body(tk::Ui& ui, FieldTableDraft& d, const Laid& laid) {
  BodyResult out;
  table::FieldTable& t = d.table;
  // stepper works on a double, so the whole numbers go through a local one and are written back
  // only when it reports a change.
  double rows = t.rows;
  if (stepper(ui, i18n::t("Rows"), "rows", rows, 1, table::kMaxRows, 0, ""))
    t.rows = static_cast<std::uint32_t>(rows);
  double columns = static_cast<double>(t.columns.size());
  // Changes the number of columns before anything below reads them. `laid` may still have the
  // cells of the old number.
  if (stepper(ui, i18n::t("Columns"), "columns", columns, 1, table::kMaxColumns, 0, ""))
    t.set_columns(static_cast<std::size_t>(columns), d.base);
  stepper(ui, i18n::t("Row spacing"), "row-spacing", t.row_spacing, 0, 100, 2, " pt");
  ui.scope([&](tk::Ui& spacing) {
    // A single column has no gap beside it, so the spacing can't be edited then.
    spacing.set_enabled(t.columns.size() > 1);
    stepper(spacing, i18n::t("Column spacing"), "column-spacing", t.column_spacing, 0, 100, 2, " pt");
  });
  double first = t.first_number;
  if (stepper(ui, i18n::t("First row number"), "first-row", first, 0, table::kMaxFirstRow, 0, "", false))
    t.first_number = static_cast<std::uint32_t>(first);
  ui.add_space(8);
  ui.separator();
  ui.add_space(6);
  ui.horizontal([&](tk::Ui& row) {
    widgets::wrapped_text(row, i18n::t("Column widths"), dialogs::family_font(row.ctx(), "semibold", 13.0f),
                          theme::Tokens::get(row.ctx()).text, false);
    row.add_space(std::max(0.0f, row.available_rect().width() - 140.0f));
    row.scope([&](tk::Ui& b) {
      b.set_enabled(t.columns.size() > 1);
      // Only the ratio of the weights counts, so any equal value would do; the total becomes the
      // number of columns.
      if (widgets::pill_button_marked(b, i18n::t("Distribute evenly"), false, false).clicked)
        for (auto& c : t.columns) c.weight = 1.0;
    });
  });
  ui.add_space(4);
  width_bar(ui, t.columns);
  ui.add_space(8);
  ui.add_space(8);
  ui.label(i18n::t("Field names"));
  widgets::wrapped_text(ui,
                        i18n::t("N or {row} is the row number, {col} the column number, {seq} the cell number. With "
                                "none of them, the row number goes last."),
                        tk::FontId::proportional(11.0f), theme::Tokens::get(ui.ctx()).text_muted, false);
  ui.add_space(4);
  // Taken after the width bar and the even distribution, so the percentages include what they
  // changed in this frame.
  const std::vector<double> widths = shares(t.columns);
  // One block per column: its label and its cell's width, the name pattern below.
  auto blocks = [&](tk::Ui& list) {
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      // Every block has its own id from the column's index, which keeps the text fields apart
      // although they are all made from the same name.
      tk::Ui block = list.child_with_id(list.available_rect(), list.make_id("column").with(static_cast<std::uint64_t>(i)));
      const std::string label = column_label(i);
      std::string width = "\u2014";
      // Relies on the cells being listed row by row, so that cell i lies in column i. The dash
      // stays when the layout failed or has too few cells, as just after a column was added.
      if (laid.cells && i < laid.cells->size()) {
        const auto& cell = (*laid.cells)[i].rect;
        char pt[32];
        std::snprintf(pt, sizeof pt, "%.1f", std::abs(cell.x1 - cell.x0));
        width = std::string(pt) + " pt \u00b7 " + std::to_string(std::lround(widths[i] * 100.0)) + "%";
      }
      block.horizontal([&](tk::Ui& r) {
        label_cell(r, label);
        r.painter().text({r.max_rect().max.x - 110, r.cursor().y + 7}, width, 11.0f,
                         theme::Tokens::get(r.ctx()).text_muted);
      });
      tk::TextEdit::single_line(t.columns[i].name)
          .id(block.make_id("field table column"))
          .desired_width(block.available_rect().width())
          .label(label)
          .show(block);
      // Moves the list past the block, or the next one would be laid over it.
      list.advance_past(block.min_rect());
      list.add_space(4);
    }
  };
  if (t.columns.size() >= 4) {
    // Many columns scroll in a box at most 180 high, as tall as they were
    // the frame before.
    const tk::Id id = ui.make_id("field table columns");
    // With no height stored yet, the box takes the full 180.
    const float height = ui.ctx().memory().read<float>(id.with("content-height")).value_or(180.0f);
    widgets::scroll_column(
        ui, id, tk::Rect::from_min_size(ui.cursor(), {ui.available_rect().width(), std::min(height, 180.0f)}), blocks);
  } else {
    blocks(ui);
  }
  ui.add_space(8);
  const std::size_t n = laid.cells ? laid.cells->size() : 0;
  if (laid.cells) {
    ui.horizontal([&](tk::Ui& row) {
      row.scope([&](tk::Ui& count) {
        count.style_mut().visuals.override_text_color = theme::Tokens::get(count.ctx()).text_muted;
        count.label(i18n::trn(i18n::current(), n, "{n} field", "{n} fields"));
      });
      row.add_space(8);
      row.label(name_summary(*laid.cells));
    });
  }
  // Shows one message at most, and problems with the cells come first: the edit's error is looked
  // at only when there are cells.
  const auto* error = !laid.cells ? &laid.cells.error() : !laid.edit ? &laid.edit.error() : nullptr;
  if (error) {
    ui.scope([&](tk::Ui& e) {
      e.style_mut().visuals.override_text_color = tk::Color32::rgb(209, 59, 59);
      e.label(error->said([](std::string_view english) { return i18n::t(english); }));
    });
  }
  ui.add_space(12);
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Add fields", true, laid.edit.has_value()},
                                                  dialogs::RowButton{"Cancel"}};
  if (const auto pressed = dialogs::button_row(ui, buttons)) {
    // The pressed button is recognised by its English label, so these strings must match those in
    // `buttons`. `add` is set only if there is an edit to carry out.
    if (*pressed == "Add fields" && laid.edit) out.add = true;
    if (*pressed == "Cancel") out.cancel = true;
  }
  return out;
}

namespace {

// A name or message on one line in white, on a filled box centred on
// `target` and clipped to it.
void label_box(tk::Context& ctx, const tk::Painter& painter, const tk::Rect& target, const std::string& text, float size,
               tk::Color32 fill) {
  const auto galley = ctx.fonts().layout_simple(text, tk::FontId::proportional(size), tk::Color32::rgb(255, 255, 255));
  const tk::Vec2 s = galley->size();
  const tk::Vec2 c = target.center();
  // The text's size plus 3 at each side and 1 above and below: text of 40 by 12 gets a box of 46
  // by 14. The text is then drawn at that same inset.
  const tk::Rect box = tk::Rect::from_min_size({c.x - (s.x + 6) / 2, c.y - (s.y + 2) / 2}, {s.x + 6, s.y + 2});
  // Intersected with the painter's own clip, so a target partly out of view doesn't widen it.
  const tk::Painter clipped = painter.with_clip(painter.clip_rect().intersect(target));
  clipped.rect_filled(box, 1.0f, fill);
  clipped.galley(box.min + tk::Vec2{3, 1}, *galley);
}

}  // namespace

void paint_preview(tk::Context& ctx, const tk::Painter& painter, const canvas::xform::PageXform& xf, float f,
                   const Laid& laid) {
  // The page may be turned or flipped on screen, so the two mapped corners are sorted again into
  // minimum and maximum.
  auto on_screen = [&](double x0, double y0, double x1, double y1) {
    const tk::Vec2 a = xf.view_to_screen({static_cast<float>(x0), static_cast<float>(y0)});
    const tk::Vec2 b = xf.view_to_screen({static_cast<float>(x1), static_cast<float>(y1)});
    return tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
  };
  const auto& area = laid.table.area;
  const tk::Rect box = on_screen(area[0], area[1], area[2], area[3]);
  // Without cells only the area's outline and the reason are shown. An error in the edit alone
  // doesn't stop the preview; body shows that one.
  if (!laid.cells) {
    const tk::Color32 red = tk::Color32::rgb(209, 59, 59);
    painter.rect_stroke(box.shrink(0.75f), 0.0f, {1.5f, red});
    label_box(ctx, painter, box, laid.cells.error().said([](std::string_view e) { return i18n::t(e); }), f, red);
    return;
  }
  // The table's blue at 30 %, premultiplied.
  painter.rect_stroke(box.expand(0.5f), 0.0f, {1.0f, tk::Color32::premultiplied(6, 35, 69, 77)});
  for (const table::Cell& cell : *laid.cells) {
    const tk::Rect r = on_screen(cell.rect.x0, cell.rect.y0, cell.rect.x1, cell.rect.y1);
    // Cells outside the visible part are skipped before any text is laid out for them.
    if (!r.intersects(painter.clip_rect())) continue;
    painter.rect_filled(r, 0.0f, tk::Color32::premultiplied(27, 52, 84, 89));
    painter.rect_stroke(r.shrink(0.75f), 0.0f, {1.5f, kBlue});
    // `f` is the labels' font size. A cell lower than that plus the box's padding of 2, or
    // narrower than 24, is painted without its name.
    if (r.width() >= 24 && r.height() >= f + 2) label_box(ctx, painter, r, cell.name, f, kBlue);
  }
}

}  // namespace quarn_desktop::tools::field_table_ui
