/*
 * Turns one frame of pointer input over a page into changes of the text selection, and reports the
 * cursor wanted and whether a drag began. The steps run in a fixed order on the same state: a
 * press updates the click counter, and the drag, double-click and plain-click steps read that
 * count to choose between single glyphs, words, lines and the whole page. Each step sees the
 * selection left by the one before, so moving a step changes the result.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_desktop/canvas/selection_pointer.hpp"

namespace quarn_desktop::canvas::selection {

namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Stays at the largest value, since wrapping to 0 would make a long run of clicks look like none.
std::uint32_t bump(std::uint32_t n) { return n == kMaxCount ? n : n + 1; }

bool is_select(const state::QuickTool& tool) { return std::holds_alternative<state::tool::Select>(tool); }

// Edges count as inside, so a point exactly on a line's border still hits it.
bool in_blocks(const std::vector<TextRect>& blocks, TextPoint p) {
  return std::any_of(blocks.begin(), blocks.end(),
                     [&](const TextRect& r) { return p.x >= r[0] && p.x <= r[2] && p.y >= r[1] && p.y <= r[3]; });
}

TextPoint to_view(const xform::PageXform& xform, xform::Vec2 screen) {
  const xform::Vec2 v = xform.screen_to_view(screen);
  return {v.x, v.y};
}

// The word, line or whole text around the nearest glyph of `p`.
std::optional<Selection> unit_selection(const PageText& text, std::uint32_t e, std::size_t page, TextPoint p) {
  const auto c = text.nearest(p);
  if (!c) return std::nullopt;
  // Counts above 4 act as 4, the whole page. An empty page has no nearest glyph and gives no
  // selection.
  const auto unit = click_unit(text, e >= 4 ? 4 : e, *c);
  if (!unit) return std::nullopt;
  return Selection::characters(page, unit->first, unit->second);
}

}  // namespace

// Lines and whole pages can be picked only with the Select tool. Other tools keep the double click
// for a word, and a count of 3 or more falls back to 1.
std::uint32_t effective_clicks(const state::QuickTool& tool, std::uint32_t count) {
  return is_select(tool) || count < 3 ? count : 1;
}

std::vector<TextRect> text_blocks(const PageText& text) { return text.line_rects(0, text.glyphs.size()); }

PointerOutcome pointer_select(SelectionState& state, const PageText& text, const xform::PageXform& xform,
                              const xform::DocInfo& info, std::size_t page, xform::Rect area,
                              const PointerFrame& frame) {
  PointerOutcome out;
  // Away from the area nothing below runs, so the selection and click count keep their values.
  if (!frame.pointer || !area.contains(*frame.pointer)) return out;
  const TextPoint p = to_view(xform, *frame.pointer);
  // Where the drag began; the pointer itself when no press is known.
  const TextPoint from = frame.press ? to_view(xform, *frame.press) : p;
  const bool press_in_area = frame.press && area.contains(*frame.press);
  const bool press_ours = frame.press_free;
  const std::vector<TextRect> blocks = text_blocks(text);
  Selection& sel = state.text_selection;

  // 1–3: cursor. Over a link the cursor is the link handling's.
  const bool over_link = std::any_of(info.links.begin(), info.links.end(), [&](const auto& link) {
    return link.page == page && xform.user_rect(info, page, link.rect).contains(*frame.pointer);
  });
  // Holding Alt gives column selection with any tool, for as long as it is held.
  const bool column_mode = std::holds_alternative<state::tool::ColumnSelect>(frame.tool) || frame.alt;
  if (!over_link) {
    if (column_mode) out.cursor = CursorWant::Crosshair;
    else if (in_blocks(blocks, p)) out.cursor = CursorWant::Text;
  }

  // 4: a press counts towards a multiple click and may select a unit.
  if (frame.pressed && area.contains(*frame.pressed) && press_ours) {
    ClickCounter& clicks = state.clicks;
    const xform::Vec2 at = *frame.pressed;
    // Each press is compared with the one before it, not with the first of the run. counted keeps
    // the very first press from matching the counter's initial values.
    const bool quick = clicks.counted && frame.time - clicks.time <= frame.double_click_delay &&
                       std::hypot(at.x - clicks.position.x, at.y - clicks.position.y) <= frame.click_distance;
    clicks.count = quick ? bump(clicks.count) : 1;
    clicks.time = frame.time;
    clicks.position = {at.x, at.y};
    clicks.counted = true;
    const std::uint32_t e = effective_clicks(frame.tool, clicks.count);
    if (e >= 2 && in_blocks(blocks, p)) {
      if (auto unit = unit_selection(text, e, page, p)) {
        sel = *unit;
        state.all_pages_selected = false;
      }
    }
  }

  // 5: a drag starts a selection.
  if (frame.drag_started && press_in_area && press_ours) {
    out.drag_started = true;
    // After a multiple click the press has already selected a word or line, and starting anew here
    // would throw it away before the drag extends it.
    if (state.clicks.count <= 1) {
      state.all_pages_selected = false;
      if (column_mode) {
        sel = Selection::column(page, from, p);
      } else if (auto c = text.nearest(from)) {
        // Anchor and focus start on the same glyph, so one glyph is selected until the pointer
        // moves on.
        sel = Selection::characters(page, *c, *c);
      } else {
        sel = {};
      }
    }
  }

  const std::uint32_t e = effective_clicks(frame.tool, state.clicks.count);

  // 6: dragging extends it, by the unit of the click that began it.
  if (frame.dragged && !sel.is_none() && sel.page == page) {
    if (sel.kind == Kind::Column) {
      sel.focus_point = p;
    } else if (auto c = text.nearest(p)) {
      if (e <= 1) {
        sel.focus = *c;
      } else {
        const std::uint32_t unit = e >= 4 ? 4 : e;
        // Whole units are kept at both ends. If the press chose word 5 to 8, dragging to word 10
        // to 14 gives 5 to 14, and dragging back to word 0 to 3 gives anchor 8, focus 0. Either
        // anchor lies in the first word, so the next frame finds the same unit again.
        const auto a = click_unit(text, unit, sel.anchor);
        const auto u = click_unit(text, unit, *c);
        if (a && u) {
          if (u->first < a->first) {
            sel.anchor = a->second;
            sel.focus = u->first;
          } else {
            sel.anchor = a->first;
            sel.focus = std::max(u->second, a->second);
          }
        }
      }
    }
  }

  // 7: a column that caught no text is dropped when the drag ends.
  if (frame.drag_stopped && sel.kind == Kind::Column && sel.page == page && sel.text(text).empty()) sel = {};

  // 8: the toolkit's own double and triple clicks.
  if (frame.triple_clicked) state.clicks.count = bump(std::max<std::uint32_t>(state.clicks.count, 2));
  else if (frame.double_clicked) state.clicks.count = std::max<std::uint32_t>(state.clicks.count, 2);
  // Worked out again because the toolkit's clicks may just have raised the count.
  const std::uint32_t released = effective_clicks(frame.tool, state.clicks.count);
  // Only fills an empty selection, so a unit already chosen at the press stands.
  if ((frame.triple_clicked || frame.double_clicked) && released >= 2 && in_blocks(blocks, p) && sel.is_none()) {
    if (auto unit = unit_selection(text, released, page, p)) sel = *unit;
  }

  // 9: a plain click clears, or with Shift extends a range on this page.
  if (frame.clicked && released < 2 && press_ours) {
    // The release that ends a double click has a count of 2 or more and does not get here;
    // otherwise it would clear the word just selected.
    const auto c = text.nearest(p);
    if (!sel.is_none() && sel.page == page && frame.shift && sel.kind == Kind::Characters && c) sel.focus = *c;
    else sel = {};
  }
  return out;
}

}  // namespace quarn_desktop::canvas::selection
