// The grid's arithmetic and the edits it makes: cell sizes and layout, the
// gap a pointer points at, tile geometry, drops, toolbar moves, the grid's
// keys, the status and scale texts and the tile scale of a frame.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::canvas::organize {

namespace edit = quarn_engine::edit;
namespace tk = weft_ui::tk;

namespace {
Rect centred(Vec2 c, Vec2 size) { return Rect::from_min_size({c.x - size.x / 2.0f, c.y - size.y / 2.0f}, size); }
}  // namespace

// The 44 and 88 points stay the same at every zoom; only the rest scales. At zoom 1 a cell is 190
// by 282, of which image_box leaves 158 by 194.
Vec2 cell_size(float grid_zoom) { return {146.0f * grid_zoom + 44.0f, 194.0f * grid_zoom + 88.0f}; }

GridLayout grid_layout(std::size_t page_count, float available_width, float grid_zoom) {
  GridLayout g;
  g.cell = cell_size(grid_zoom);
  const float fit = std::floor((available_width - 40.0f) / g.cell.x);
  // A width too small for one cell, or one that is not finite, still gives one column, because the
  // row count and cell_of divide by this number. At zoom 1 a width of 1000 gives 960 / 190, so 5
  // columns.
  g.columns = fit >= 1.0f && std::isfinite(fit) ? static_cast<std::size_t>(fit) : 1;
  // Rounds up, so 11 pages in 5 columns take 3 rows and an empty document takes none.
  g.rows = (page_count + g.columns - 1) / g.columns;
  // Goes negative when a lone column is wider than the view, which then overhangs equally on both
  // sides.
  g.margin = (available_width - static_cast<float>(g.columns) * g.cell.x) / 2.0f;
  return g;
}

Rect GridLayout::cell_of(Vec2 origin, std::size_t page) const {
  const auto row = static_cast<float>(page / columns);
  const auto column = static_cast<float>(page % columns);
  return Rect::from_min_size({origin.x + margin + column * cell.x, origin.y + row * cell.y}, cell);
}

// Returns a half-open range of rows with one spare row at either end. With cells 282 high, a view
// from 600 to 1200 below the grid's top gives rows 1 to 5, returned as {1, 6}, if there are that
// many. Scrolled past the last row, the range comes out empty.
std::pair<std::size_t, std::size_t> GridLayout::drawn_rows(float visible_top, float visible_bottom) const {
  const float first = std::floor(std::max(0.0f, visible_top - kGridTop) / cell.y) - 1.0f;
  const float end = std::ceil(std::max(0.0f, visible_bottom - kGridTop) / cell.y) + 1.0f;
  const std::size_t a = first > 0.0f ? static_cast<std::size_t>(first) : 0;
  const std::size_t b = end > 0.0f ? std::min(rows, static_cast<std::size_t>(end)) : 0;
  return {std::min(a, b), b};
}

// Gap g lies just before page g, so the right half of the last tile gives the page count itself.
std::optional<std::size_t> drop_gap(std::span<const TileSlot> slots, Vec2 pointer) {
  const auto nearest = nearest_frame(slots, pointer, false);
  if (!nearest) return std::nullopt;
  const TileSlot& slot = slots[*nearest];
  const float c = (slot.rect.min.x + slot.rect.max.x) / 2.0f;
  return pointer.x < c ? slot.page : slot.page + 1;
}

Rect image_box(Rect cell) {
  const float w = std::max(cell.width() - 32.0f, 1.0f);
  const float h = std::max(cell.height() - 88.0f, 1.0f);
  // The insets of 16 above and 72 below add up to the 88 taken off the height.
  const Vec2 centre{cell.center().x, (cell.min.y + 16.0f + cell.max.y - 72.0f) / 2.0f};
  return centred(centre, {w, h});
}

Rect check_rect(Rect cell) {
  return Rect::from_min_max({cell.min.x + 8.0f, cell.min.y + 8.0f}, {cell.min.x + 28.0f, cell.min.y + 28.0f});
}

Rect image_rect(Rect cell, float w, float h) {
  w = std::max(w, 1.0f);
  h = std::max(h, 1.0f);
  const Rect box = image_box(cell);
  auto fit = [&](float box_w) {
    const float s = std::min(box_w / w, box.height() / h);
    return centred(box.center(), {w * s, h * s});
  };
  const Rect first = fit(box.width());
  const Rect clearance =
      Rect::from_min_max({cell.min.x + 4.0f, cell.min.y + 4.0f}, {cell.min.x + 32.0f, cell.min.y + 32.0f});
  // A picture reaching within 4 points of the check box is fitted again in a narrower box. That
  // leaves at least 30 points on its left in a cell of ordinary width, past the check box's right
  // edge at 28.
  if (!first.intersects(clearance)) return first;
  return fit(std::max(cell.width() - 60.0f, 1.0f));
}

bool copy_key(const weft_ui::tk::Modifiers& held, bool macos) { return macos ? held.alt : held.ctrl; }

// Expects the dragged pages ascending and without duplicates, and the gap counted before anything
// moves. The run returned beside the edit holds the places the pages or their copies take.
std::optional<Drop> drop_pages(std::span<const std::size_t> dragged, std::size_t gap, bool copy) {
  if (dragged.empty()) return std::nullopt;
  const std::size_t n = dragged.size();
  std::vector<std::size_t> pages(dragged.begin(), dragged.end());
  auto run = [n](std::size_t first) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = first + i;
    return out;
  };
  if (copy) return Drop{edit::Edit(edit::DuplicatePages{gap, std::move(pages)}), run(gap)};
  const auto below = static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), [&](std::size_t p) {
    return p < gap;
  }));
  // A move counts its target with the dragged pages already taken out. Pages {1, 2} dropped in gap
  // 5 go to 3 and end up at 3 and 4.
  const std::size_t t = gap - below;
  bool consecutive = true;
  for (std::size_t i = 1; i < n; ++i) consecutive = consecutive && pages[i] == pages[i - 1] + 1;
  // A drop on the pages' own place records no empty undo step.
  if (consecutive && t == pages.front()) return std::nullopt;
  return Drop{edit::Edit(edit::MovePages{std::move(pages), t}), run(t)};
}

std::optional<edit::Edit> move_block(std::span<const std::size_t> targets, std::size_t page_count, bool later) {
  if (targets.empty()) return std::nullopt;
  const std::size_t first = targets.front();
  std::vector<std::size_t> pages(targets.begin(), targets.end());
  if (!later) {
    if (first == 0) return std::nullopt;
    return edit::Edit(edit::MovePages{std::move(pages), first - 1});
  }
  if (targets.back() + 1 >= page_count) return std::nullopt;
  // The target is counted without the block, so one more than its first page is enough to pass the
  // page after it: {2, 3} goes to 3 and fills 3 and 4.
  return edit::Edit(edit::MovePages{std::move(pages), first + 1});
}

void grid_keys(DocView& view, tk::InputState& input, bool editable) {
  const tk::Modifiers none{};
  // Ctrl+A is the view's shortcut (every page in the grid), not taken here.
  if (!editable) return;
  // Delete is taken first; Backspace only in a frame without Delete, so a
  // frame with both deletes once and leaves the Backspace to others.
  const bool del = input.consume_key(none, tk::Key::Delete) > 0;
  const bool back = !del && input.consume_key(none, tk::Key::Backspace) > 0;
  if (del || back) {
    // With nothing selected this is the current page alone.
    std::vector<std::size_t> targets = view.target_pages();
    // Deleting every page is refused without a message.
    if (targets.size() < view.page_count) view.requests.queue_edit(edit::DeletePages{std::move(targets)});
  }
  bool copy = false, cut = false, paste = false;
  // Each lambda return assigns and yields true, so the matching events are also taken out of the
  // input.
  input.remove_if([&](const tk::Event& e) {
    if (std::holds_alternative<tk::event::Copy>(e)) return copy = true;
    if (std::holds_alternative<tk::event::Cut>(e)) return cut = true;
    if (std::holds_alternative<tk::event::Paste>(e)) return paste = true;
    return false;
  });
  // The shell makes a paste only when the system clipboard holds text; the
  // page clipboard is the program's own, so Ctrl+V pastes pages whatever
  // the system holds.
  if (!paste && !copy && !cut && input.consume_key(tk::Modifiers::CTRL(), tk::Key::V) > 0) paste = true;
  // There is one command slot: a paste wins over a copy or cut in the same frame, and a cut over a
  // copy.
  if (paste)
    view.page_command = PageCommand::of(PageCommand::Kind::PastePages);
  else if (copy || cut)
    view.page_command = PageCommand::copy_pages(cut);
  if (input.consume_key(none, tk::Key::Escape) > 0) view.selected_pages.clear();
}

std::string status_text(const DocView& view) {
  const std::size_t k = view.selected_pages.size();
  if (k == 0)
    return i18n::fmt(i18n::t("Page {p} of {n}"),
                     {{"p", std::to_string(view.current_page + 1)}, {"n", std::to_string(view.page_count)}});
  if (k == 1) return i18n::t("1 page selected");
  return i18n::fmt(i18n::t("{n} pages selected"), {{"n", std::to_string(k)}});
}

std::string percent_text(float grid_zoom) {
  // Rounding matters because 1.15 as a float lies just under its value and would be cut to 114.
  return std::to_string(static_cast<long long>(std::round(static_cast<double>(grid_zoom) * 100.0))) + "%";
}

std::optional<float> next_grid_zoom(DocView& view, float gesture_factor, bool gesture_counts) {
  // Taken out even when a gesture wins, so an old request cannot apply in a later frame.
  std::optional<float> request = std::exchange(view.grid_zoom_request, std::nullopt);
  std::optional<float> scale;
  if (gesture_counts && std::abs(gesture_factor - 1.0f) > 0.001f)
    scale = gesture_factor * view.grid_zoom;
  else
    scale = request;
  // Tested before the clamp, which would let a NaN through.
  if (!scale || !std::isfinite(*scale)) return std::nullopt;
  return std::clamp(*scale, kMinGridZoom, kMaxGridZoom);
}

}  // namespace quarn_desktop::canvas::organize
