/*
 * Draws a table with a fixed header over a scrolling body, and lets the user resize columns by
 * their edges and drag headings to new places. Column widths live in the context's memory under an
 * id derived from the table's, so they last between frames and can be read, replaced or dropped
 * from outside the drawing pass. A pass handles headings first, then the edges, which may change
 * the widths, and then the body, which uses the result. Clicks, hovers, moves and resizes are
 * reported to the caller, who has to reorder the columns itself.
 */
#include "weft_ui/table.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/dnd.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace weft_ui::table {

namespace {

// What the table keeps between frames.
struct Kept {
  // One width for each column; a different count makes the next pass start again from the columns'
  // initial widths.
  std::vector<float> widths;
  // The column whose edge is being dragged and its width when the drag
  // began: a drag of less than half a point is given back when it ends.
  std::optional<std::pair<std::size_t, float>> edge_drag;
};

constexpr float kLeastResize = 0.5f;

// What a dragged heading carries: its table and column.
struct HeadingDrag {
  // Compared on every use, so a heading dragged out of one table is not taken by another.
  tk::Id table;
  std::size_t column = 0;
};

tk::Id kept_id(tk::Id id) { return id.with("table-widths"); }
tk::Id body_id(tk::Id id) { return id.with("table-body"); }

}  // namespace

// Returns exactly one width for each column. A missing or non-finite entry falls back to the
// column's initial width, which is clamped as well. The lower bound is the smaller of min and max
// because std::clamp needs its bounds in order: min 80 with max 50 gives 50.
std::vector<float> clamp_widths(std::span<const Column> columns, std::span<const float> widths) {
  std::vector<float> out;
  out.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const float lo = std::min(c.min, c.max);
    float w = i < widths.size() && std::isfinite(widths[i]) ? widths[i] : c.initial;
    out.push_back(std::clamp(w, lo, c.max));
  }
  return out;
}

// Gives nullopt until a pass or set_widths has stored widths for this id, so a caller can tell an
// unknown table from one with widths.
std::optional<std::vector<float>> widths(const tk::Context& ctx, tk::Id id) {
  if (const Kept* kept = ctx.memory().get<Kept>(kept_id(id))) return kept->widths;
  return std::nullopt;
}

// Replaces the whole kept entry, which also clears the record of an edge drag in progress.
void set_widths(tk::Context& ctx, tk::Id id, std::span<const Column> columns, std::span<const float> widths) {
  ctx.memory().insert(kept_id(id), Kept{clamp_widths(columns, widths)});
}

void forget(tk::Context& ctx, tk::Id id) {
  ctx.memory().remove(kept_id(id));
  ctx.memory().remove(body_id(id));
  for (std::size_t i = 0; i < 64; ++i) ctx.memory().remove(id.with("table-edge").with(static_cast<std::uint64_t>(i)));
}

TableOutput show(tk::Ui& ui, tk::Id id, tk::Rect rect, std::span<const Column> columns, std::size_t rows,
                 const TableOptions& options, const std::function<void(RowCells&)>& row) {
  tk::Context& ctx = ui.ctx();
  // This is a reference into the context's memory, so the changes the edge loop makes below last
  // without a separate store.
  Kept& kept = ctx.memory().get_or_insert<Kept>(kept_id(id));
  if (kept.widths.size() != columns.size()) kept.widths = clamp_widths(columns, {});
  TableOutput out;
  const tk::Visuals& visuals = ui.visuals();
  const tk::Painter painter = ui.painter();

  // The header: headings to click, edges to drag. It follows the body's
  // sideways scroll of the frame before, so each heading stays over its
  // column.
  const tk::Rect header = tk::Rect::from_min_max(rect.min, {rect.max.x, rect.min.y + options.header_height});
  out.scroll_x = tk::scroll_area_offset(ctx, body_id(id)).value_or(tk::Vec2{}).x;
  const tk::Painter head = painter.with_clip(header.intersect(ui.clip_rect()));
  head.rect_filled(header, 0, visuals.faint_bg_color);
  const HeadingLook& look = options.heading;
  const tk::FontId title_font = look.font();
  float x = header.min.x - out.scroll_x;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const tk::Rect cell = tk::Rect::from_min_max({x, header.min.y}, {x + kept.widths[c], header.max.y});
    const tk::Id heading_id = id.with("table-heading").with(static_cast<std::uint64_t>(c));
    const bool movable = columns[c].movable;
    // The hit area is cut to the header, so the part of a heading scrolled out sideways takes no
    // clicks.
    tk::Response r =
        ui.interact(cell.intersect(header), heading_id, movable ? tk::Sense::click_and_drag() : tk::Sense::clicks());
    if (movable && r.drag_started) dnd::set_payload(ctx, HeadingDrag{id, c});
    // Reported for as long as the payload exists, wherever the pointer has gone, and not just
    // while it is over this heading.
    if (const HeadingDrag* drag = dnd::payload<HeadingDrag>(ctx); drag && drag->table == id && drag->column == c)
      out.heading_dragged = c;
    if (r.hovered) out.heading_hovered = c;
    if (const HeadingDrag* drag = dnd::payload<HeadingDrag>(ctx);
        movable && drag && drag->table == id && drag->column != c && ctx.input().pointer_pos &&
        cell.contains(*ctx.input().pointer_pos)) {
      // The half of the heading under the pointer decides the side. For a cell from 100 to 200, a
      // pointer at 160 is past the centre at 150, so the mark is drawn at 199 and the move means
      // after this column.
      const bool after = ctx.input().pointer_pos->x >= cell.center().x;
      const float mx = after ? cell.max.x - 1 : cell.min.x + 1;
      painter.with_clip(cell.expand(3).intersect(header.expand(3)))
          .line_segment({mx, cell.min.y}, {mx, cell.max.y}, tk::Stroke{2.5f, visuals.selection_stroke.color});
      // The payload is taken only while the pointer is over another movable heading of this table,
      // so a release elsewhere reports no move.
      if (auto dropped = dnd::take_on_release<HeadingDrag>(ctx)) out.moved = HeadingMove{dropped->column, c, after};
    }
    tk::AccessNode& node = ctx.access().node(heading_id);
    node.role = tk::Role::Button;
    node.label = columns[c].access_label.empty() ? columns[c].heading : columns[c].access_label;
    const bool held = out.heading_dragged == c || r.is_pointer_down_on;
    const tk::Painter clipped = painter.with_clip(cell.intersect(header).intersect(ui.clip_rect()));
    if (held && look.pressed)
      clipped.rect_filled(cell, look.rounding, *look.pressed);
    else if (r.hovered)
      clipped.rect_filled(cell, look.rounding, look.hover.value_or(visuals.widgets.hovered.bg_fill));
    if (r.clicked) out.heading_clicked = c;
    const auto title = ctx.fonts().layout_simple(columns[c].heading, title_font,
                                                 columns[c].heading_colour.value_or(visuals.weak_text()));
    clipped.galley({cell.min.x + look.inset, cell.center().y - title->size().y / 2}, *title);
    x = cell.max.x;
    head.line_segment({x - 0.5f, header.min.y + 6}, {x - 0.5f, header.max.y - 6}, visuals.widgets.noninteractive.bg_stroke);
  }
  // The edges come after every heading, so they are on top where they meet.
  x = header.min.x - out.scroll_x;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // The width is added first, so x is the right edge of column c. The headings above are already
    // drawn with the old widths; a change made here shows in the body now and in the header on the
    // next pass.
    x += kept.widths[c];
    const tk::Rect edge =
        tk::Rect::from_min_max({x - options.handle_width / 2, header.min.y}, {x + options.handle_width / 2, header.max.y})
            .intersect(header);
    if (!edge.is_positive()) continue;
    const tk::Id edge_id = id.with("table-edge").with(static_cast<std::uint64_t>(c));
    tk::Response e = ui.interact(edge, edge_id, tk::Sense::drags());
    if (e.hovered || e.dragged) ctx.set_cursor(tk::CursorIcon::ResizeHorizontal);
    // The starting width is what both half-point tests below measure against.
    if (e.drag_started) kept.edge_drag = std::pair{c, kept.widths[c]};
    if (e.dragged && e.drag_delta.x != 0) {
      const float lo = std::min(columns[c].min, columns[c].max);
      kept.widths[c] = std::clamp(kept.widths[c] + e.drag_delta.x, lo, columns[c].max);
      // Less than half a point from where it began is no resize yet.
      const float from = kept.edge_drag && kept.edge_drag->first == c ? kept.edge_drag->second : kept.widths[c];
      if (std::abs(kept.widths[c] - from) >= kLeastResize) out.resized = true;
    }
    if (e.drag_stopped && kept.edge_drag && kept.edge_drag->first == c) {
      // A drag that began at 120 and stops at 120.3 goes back to 120, so a slight slip during a
      // click leaves the width untouched.
      if (std::abs(kept.widths[c] - kept.edge_drag->second) < kLeastResize) kept.widths[c] = kept.edge_drag->second;
      kept.edge_drag.reset();
    }
  }
  head.line_segment({header.min.x, header.max.y - 0.5f}, {header.max.x, header.max.y - 0.5f},
                    visuals.widgets.noninteractive.bg_stroke);

  // The body: only the rows in view are drawn.
  out.body = tk::Rect::from_min_max({rect.min.x, header.max.y}, rect.max);
  float total = 0;
  for (float w : kept.widths) total += w;
  tk::ScrollAreaOptions scroll;
  // The content is at least as wide as the body, so row backgrounds reach the right side even when
  // the columns are narrow.
  scroll.content_size = {std::max(total, out.body.width()), options.row_height * static_cast<float>(rows)};
  // Scrolls by the least amount that shows the whole row, and not at all when it is in view or out
  // of range. With rows 20 high, a body 100 high and offset 0, row 7 ends at 160, so the offset
  // becomes 60.
  if (options.scroll_to_row && *options.scroll_to_row < rows) {
    const float top = options.row_height * static_cast<float>(*options.scroll_to_row);
    const auto offset = tk::scroll_area_offset(ctx, body_id(id)).value_or(tk::Vec2{});
    if (top < offset.y) scroll.offset_y = top;
    else if (top + options.row_height > offset.y + out.body.height())
      scroll.offset_y = top + options.row_height - out.body.height();
  }
  // The copy fixes the cell widths for all rows of this pass, whatever a row callback does to the
  // kept ones.
  const std::vector<float> widths_now = kept.widths;
  tk::scroll_area(ui, body_id(id), out.body, scroll, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    const tk::Vec2 origin = content.max_rect().min;
    const tk::Rect visible = body.visible();
    if (rows == 0) return;
    // The visible range is measured from the content's top. With rows 20 high and 50 to 130 in
    // view, first is 2 and last is 8, so rows 2 to 7 are built; the bound on rows stops the extra
    // one at the table's end.
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(visible.min.y / options.row_height)));
    const auto last = std::min(rows, static_cast<std::size_t>(std::ceil(visible.max.y / options.row_height)) + 1);
    std::vector<tk::Rect> cells(columns.size());
    for (std::size_t r = first; r < last; ++r) {
      const float top = origin.y + options.row_height * static_cast<float>(r);
      const tk::Rect row_rect =
          tk::Rect::from_min_max({origin.x, top}, {origin.x + scroll.content_size.x, top + options.row_height});
      if (r % 2 == 1) content.painter().rect_filled(row_rect, 0, visuals.faint_bg_color);
      float cx = origin.x;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        cells[c] = tk::Rect::from_min_max({cx, top}, {cx + widths_now[c], top + options.row_height});
        cx += widths_now[c];
      }
      // The id comes from the row's index, so state kept under it belongs to the position and not
      // to the data shown there.
      tk::Ui row_ui = content.child_with_id(row_rect, id.with("table-row").with(static_cast<std::uint64_t>(r)));
      RowCells rc{row_ui, r, row_rect, cells};
      row(rc);
    }
  });
  out.widths = kept.widths;
  return out;
}

}  // namespace weft_ui::table
