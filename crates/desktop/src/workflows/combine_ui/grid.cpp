/*
 * Lays the Combine files out as a grid of cards, one per file or one per page for expanded files,
 * and turns clicks, drags and zoom into results for the caller. Each frame, items_of flattens the
 * files into cards, layout places them, and grid draws the rows near the view and returns at most
 * one action. The keys and rectangles it returns are the kind of input apply_zoom needs to pick an
 * anchor card, and the scroll offset left under zoom_scroll_id is consumed by the next grid call.
 * The workflow's tab holds the shared state: selection, marks, expanded entries and cached page
 * lists.
 */
#include "quarn_desktop/workflows/combine_ui/grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "../../canvas/area/joins.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"
#include "weft_ui/dnd.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::workflows::combine_grid {

using combine_ui::CombineFile;
using combine_ui::RowAction;
namespace action = combine_ui::action;

namespace {

// Must stay in ascending order: zoom_step takes the first larger value going up and the first
// smaller one going down.
constexpr std::array<float, 11> kSteps = {0.6f, 0.8f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f};
constexpr float kAutoScrollBand = 40.0f;
// Added once per frame while a drag is held in the band, so the speed follows the frame rate.
constexpr float kAutoScrollStep = 12.0f;
constexpr double kAnchorKept = 0.5;  // seconds between zoom steps that keep one anchor card

// Empty when the file's range text is rejected; otherwise the number of pages the range takes,
// which can be zero.
std::optional<std::uint64_t> taken_count(CombineFile& f) {
  const files::RangeCheck check = f.checked_range();
  if (const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check)) return ok->first;
  return std::nullopt;
}

}  // namespace

// The finite check comes first because clamp would pass a NaN through.
float page_size(float zoom) { return std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : 1.0f; }

// Moves to the neighbouring entry of kSteps, also from a size between two entries: from 1.1 it
// goes up to 1.25 or down to 1.0.
float zoom_step(float zoom, bool larger) {
  if (larger) {
    // The small margin keeps a size that is a rounding error below a step from landing on that
    // same step: 1.2499 goes to 1.5, not 1.25.
    const float z = zoom + 0.001f;
    for (float s : kSteps)
      if (s > z) return s;
    return kMaxZoom;
  }
  const float z = zoom - 0.001f;
  if (z > kMaxZoom) return kMaxZoom;
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
    if (*it < z) return *it;
  return kMinZoom;
}

// Reset wins over everything, and larger and smaller pressed together cancel out, leaving the
// request, if there is one.
std::optional<float> zoom_keys(float zoom, bool larger, bool smaller, bool reset, std::optional<float> request) {
  if (reset) return 1.0f;
  if (larger != smaller) return zoom_step(zoom, larger);
  return request;
}

tk::Id zoom_scroll_id() { return tk::Id::from("combine-grid-zoom-scroll"); }

// Works out the new size and the scroll offset that keeps one card in place. The anchor is both
// read and written, so the caller has to hand in the same one on each call for a run of steps to
// stay on one card.
ZoomResult apply_zoom(const ZoomStep& in, std::optional<combine_ui::ZoomAnchor>& anchor) {
  ZoomResult out;
  out.zoom = in.zoom;
  std::optional<float> target;
  // A gesture of 1 means no zoom; a real one over the grid multiplies the current size and takes
  // precedence over the request.
  if (in.pointer_inside && std::abs(in.gesture - 1.0f) > 0.001f)
    target = in.gesture * in.zoom;
  else
    target = in.request;
  // Neither a drag nor a value that is not a number changes the size.
  if (!target || in.dragging || !std::isfinite(*target)) return out;
  const float z = std::clamp(*target, kMinZoom, kMaxZoom);
  // At either limit a further step clamps to the same size, so neither the scroll nor the anchor
  // is touched.
  if (z == in.zoom) return out;
  out.changed = true;
  out.zoom = z;

  // The anchor card: the last step's while it is fresh, else the card under
  // the pointer, else the first one reaching into view.
  std::optional<std::size_t> card;
  float offset = 0;
  // Reusing the anchor and its offset, instead of measuring again, keeps rounding and clamped
  // scrolls from drifting the view over a run of quick steps. Each step renews the time, so the
  // run may last longer than kAnchorKept.
  if (anchor && in.now - anchor->time < kAnchorKept) {
    std::optional<std::size_t> first, last;
    for (std::size_t k = 0; k < in.keys.size(); ++k)
      if (in.keys[k].first == anchor->entry_id) {
        if (!first) first = k;
        last = k;
      }
    if (first) {
      // The file may have been collapsed or its range shortened since the last step. With its
      // cards at 4 to 6, page position 5 gives card 6, the last one it has.
      card = std::min(*first + anchor->page_position, *last);
      offset = anchor->offset;
    }
  }
  if (!card) {
    const DrawnCard* found = nullptr;
    if (in.pointer_inside && in.pointer)
      for (const auto& d : in.drawn)
        if (d.rect.contains(*in.pointer)) {
          found = &d;
          break;
        }
    if (!found)
      for (const auto& d : in.drawn)
        if (d.rect.max.y > in.visible.min.y) {
          found = &d;
          break;
        }
    if (found && found->card < in.keys.size()) {
      card = found->card;
      // How far the card's top lies below the top of the view; negative when the card is partly
      // scrolled off.
      offset = found->rect.min.y - in.visible.min.y;
    }
  }
  if (!card || *card >= in.keys.size()) {
    anchor.reset();
    return out;
  }
  anchor = combine_ui::ZoomAnchor{in.keys[*card].first, in.keys[*card].second, offset, in.now};

  // Where that card stands at the new size, and the offset that keeps it
  // where it was on screen.
  const Layout g = layout(in.keys.size(), in.visible.width(), z);
  // The division is on whole numbers on purpose: card 9 in 4 columns is in row 2.
  const float row = static_cast<float>(*card / g.columns) * g.geometry.cell.y;
  // The card's top in the content minus its wanted distance from the view's top is the scroll
  // offset.
  float y = row + kGridTop - offset;
  y = std::min(y, g.height() - in.visible.height());
  // Raising to zero comes after the limit at the end, since content shorter than the view makes
  // that limit negative.
  out.scroll = std::max(y, 0.0f);
  return out;
}

// Only the thumbnail box scales; the 52 and 90 around it are fixed. Size 1 gives cells of 184 by
// 262, size 2 gives 316 by 434.
CellGeometry cell_geometry(float zoom) {
  const float z = page_size(zoom);
  CellGeometry g;
  g.thumb_box = {132.0f * z, 172.0f * z};
  g.cell = {g.thumb_box.x + 52.0f, g.thumb_box.y + 90.0f};
  return g;
}

Layout layout(std::size_t cards, float width, float zoom) {
  Layout g;
  g.cards = cards;
  g.geometry = cell_geometry(zoom);
  const float fit = std::floor((width - kWidthReserve) / g.geometry.cell.x);
  // There is at least one column, however narrow the area, because the row count and the cell
  // lookups divide by it. The finite check guards the conversion to an integer.
  g.columns = std::isfinite(fit) && fit >= 1.0f ? static_cast<std::size_t>(fit) : 1;
  // Rounds up: 10 cards in 4 columns make 3 rows, and no cards make none.
  g.rows = (cards + g.columns - 1) / g.columns;
  // Half of the width left over, which centres the columns; zero when a single column is wider
  // than the area.
  g.margin = std::max(0.0f, (width - static_cast<float>(g.columns) * g.geometry.cell.x) / 2.0f);
  return g;
}

tk::Rect Layout::cell_of(tk::Vec2 origin, std::size_t k) const {
  const auto row = static_cast<float>(k / columns);
  const auto column = static_cast<float>(k % columns);
  return tk::Rect::from_min_size(
      {origin.x + margin + column * geometry.cell.x, origin.y + kGridTop + row * geometry.cell.y}, geometry.cell);
}

// Gives a half-open range of rows with one spare row on each side. With cells 262 high and a view
// from 600 to 1200 below kGridTop, it is rows 1 up to but not including 6, cut off at the row
// count.
std::pair<std::size_t, std::size_t> Layout::drawn_rows(float visible_top, float visible_bottom) const {
  const float first = std::floor(std::max(0.0f, visible_top - kGridTop) / geometry.cell.y) - 1.0f;
  const float end = std::ceil(std::max(0.0f, visible_bottom - kGridTop) / geometry.cell.y) + 1.0f;
  const std::size_t a = first > 0.0f ? static_cast<std::size_t>(first) : 0;
  const std::size_t b = end > 0.0f ? std::min(rows, static_cast<std::size_t>(end)) : 0;
  // A view scrolled past the last row would put the start beyond the end; this makes the range
  // empty instead.
  return {std::min(a, b), b};
}

// The point is relative to the content's top-left corner, unlike the screen origin that cell_of is
// given. The margins, the kGridTop strip and the unused cells of the last row give nothing.
std::optional<std::size_t> Layout::card_at(tk::Vec2 point) const {
  const float x = point.x - margin, y = point.y - kGridTop;
  // Comes before the conversions, as a negative float can't be turned into an unsigned index;
  // written this way it turns NaN away as well.
  if (!(x >= 0 && y >= 0)) return std::nullopt;
  const auto column = static_cast<std::size_t>(x / geometry.cell.x);
  const auto row = static_cast<std::size_t>(y / geometry.cell.y);
  if (column >= columns) return std::nullopt;
  const std::size_t k = row * columns + column;
  if (k >= cards) return std::nullopt;
  return k;
}

// Gives the page list of a file that can be shown as page cards, and nothing for one that is
// locked, has a problem, has a bad range or takes too many pages. Such a file keeps its single
// file card in items_of even while marked as expanded.
std::optional<PageList> pages_shown(std::unordered_map<std::uint64_t, PageList>& cache, const CombineFile& file) {
  if (file.locked() || file.problem) return std::nullopt;
  auto at = cache.find(file.entry_id);
  // A cached list counts only while both the range text and the page count it was made from still
  // hold.
  if (at == cache.end() || at->second.range != file.range || at->second.page_count != file.page_count) {
    auto taken = file.pages_taken();
    auto* pages = std::get_if<std::vector<std::size_t>>(&taken);
    if (!pages) return std::nullopt;
    PageList list;
    list.range = file.range;
    list.page_count = file.page_count;
    // The sorted copy has to be made before the original is moved into the list below.
    auto sorted = *pages;
    std::sort(sorted.begin(), sorted.end());
    list.pages = std::make_shared<const std::vector<std::size_t>>(std::move(*pages));
    list.sorted_pages = std::make_shared<const std::vector<std::size_t>>(std::move(sorted));
    at = cache.insert_or_assign(file.entry_id, std::move(list)).first;
  }
  const std::size_t n = at->second.pages->size();
  // Checked after caching, so a list that is too long isn't worked out again each frame.
  if (n < 1 || n > kMaxExpandedPages) return std::nullopt;
  return at->second;
}

// Builds the cards in file order. An item's output is the position of its first page in the
// combined result: a collapsed file of 3 pages followed by an expanded one of 2 gives outputs 0, 3
// and 4, total 5 and first_card {0, 1}.
Items items_of(std::vector<CombineFile>& files, const std::set<std::uint64_t>& expanded,
               std::unordered_map<std::uint64_t, PageList>& cache) {
  Items out;
  out.first_card.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    CombineFile& f = files[i];
    out.first_card.push_back(out.cards.size());
    std::optional<PageList> list;
    if (expanded.contains(f.entry_id)) list = pages_shown(cache, f);
    if (list) {
      const auto& pages = *list->pages;
      for (std::size_t s = 0; s < pages.size(); ++s) {
        out.cards.push_back(Item{true, s, pages[s], pages.size(), i, out.total});
        ++out.total;
      }
    } else {
      // A file that is locked, has a problem or takes no pages still counts as one, so its card
      // has an output position of its own.
      std::uint64_t count = 1;
      if (!f.locked() && !f.problem)
        if (auto k = taken_count(f); k && *k >= 1) count = *k;
      out.cards.push_back(Item{false, 0, 0, 0, i, out.total});
      out.total += static_cast<std::size_t>(count);
    }
  }
  return out;
}

// Turns a gap between cards into a file index for a drop, since files can't go between another
// file's pages. A gap in the first half of an expanded file means before it, otherwise after: with
// 5 pages shown, slot 2 is before and slot 3 after.
std::size_t file_target(const Items& items, std::size_t gap, std::size_t file_count) {
  if (gap >= items.cards.size()) return file_count;
  const Item& card = items.cards[gap];
  if (!card.page_card) return card.file;
  return card.slot != 0 && 2 * card.slot >= card.shown ? card.file + 1 : card.file;
}

// One place between files can be drawn at two spots: left of the card that follows, or right of
// the card before. They are far apart when a row ends between them, so the one nearer to the
// pointer is used. A first equal to the card count means the end, which leaves only the right-hand
// spot.
std::optional<FileMarker> file_marker(const Layout& layout, tk::Vec2 origin, std::size_t first, tk::Vec2 pointer) {
  if (layout.cards == 0) return std::nullopt;
  std::optional<FileMarker> left, right;
  if (first < layout.cards) {
    const tk::Rect cell = layout.cell_of(origin, first);
    left = FileMarker{cell.min.x + 2, cell};
  }
  if (first > 0) {
    const tk::Rect cell = layout.cell_of(origin, std::min(first, layout.cards) - 1);
    right = FileMarker{cell.max.x - 2, cell};
  }
  if (!left || !right) return left ? left : right;
  auto distance = [&](const FileMarker& m) {
    const float dx = pointer.x - m.x, dy = pointer.y - m.cell.center().y;
    return dx * dx + dy * dy;
  };
  return distance(*left) < distance(*right) ? left : right;
}

// Collects, per source, the pages that may need pictures: each entry's first page and, for
// expanded entries, the listed ones. Entries with a rejected range add nothing. The document
// pointer is borrowed from the file's bytes and doesn't keep them alive.
std::unordered_map<std::uint64_t, ShownSource> shown_sources(combine_ui::Workflow& wf) {
  std::unordered_map<std::uint64_t, ShownSource> out;
  for (auto& f : wf.files) {
    const files::RangeCheck check = f.checked_range();
    const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check);
    if (!ok) continue;
    // Entries can share a source; the first one supplies the document and revision, later ones
    // only add pages.
    auto [at, fresh] = out.try_emplace(f.source_id);
    if (fresh) {
      at->second.document = f.bytes.get();
      at->second.revision = f.revision;
    }
    at->second.pages.push_back(ok->second);
    if (wf.tab.expanded.contains(f.entry_id))
      if (auto list = pages_shown(wf.tab.page_lists, f))
        at->second.pages.insert(at->second.pages.end(), list->pages->begin(), list->pages->end());
  }
  for (auto& [source, shown] : out) {
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(shown.pages.begin(), shown.pages.end());
    shown.pages.erase(std::unique(shown.pages.begin(), shown.pages.end()), shown.pages.end());
  }
  return out;
}

// Draws one frame of the grid. Besides returning its results it updates the tab: card-to-file
// list, column count, page list cache and the pending scroll request.
GridOut grid(tk::Ui& ui, combine_ui::Workflow& wf, Thumbs& thumbs, const std::vector<files::RangeCheck>& checks,
             const std::vector<bool>& duplicates, float zoom) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const Items items = items_of(wf.files, wf.tab.expanded, wf.tab.page_lists);
  GridOut out;
  wf.tab.grid_card_files.clear();
  out.keys.reserve(items.cards.size());
  for (const auto& c : items.cards) {
    wf.tab.grid_card_files.push_back(c.file);
    // A file card uses slot 0, the same key as that file's first page card, so the key still
    // matches after expanding or collapsing.
    out.keys.emplace_back(wf.files[c.file].entry_id, c.page_card ? c.slot : 0);
  }
  const tk::Rect area = ui.available_rect();
  out.visible = area;
  const Layout g = layout(items.cards.size(), area.width(), zoom);
  wf.tab.grid_columns = g.columns;
  const tk::Id id = ui.id().with("combine-grid");
  // A copy: taking the drop below frees the payload the drag points at.
  std::optional<GridDrag> drag;
  if (const GridDrag* held = weft_ui::dnd::payload<GridDrag>(ctx)) drag = *held;
  const auto pointer = ctx.input().pointer_pos;
  const bool pointer_in = pointer && area.contains(*pointer);

  out.dragging = drag.has_value();
  out.gesture = canvas::frame_zoom(ctx);

  tk::ScrollAreaOptions options;
  options.content_size = {area.width(), g.height()};
  // Where a zoom step of the last frame keeps its anchor card; used once.
  options.offset_y = ctx.memory().take<float>(zoom_scroll_id());
  // A zoom gesture over the grid sizes the cards instead of scrolling.
  options.wheel = !(pointer_in && std::abs(out.gesture - 1.0f) > 0.001f);
  if (drag && pointer_in) {
    const float now = tk::scroll_area_offset(ctx, id).value_or(tk::Vec2{0, 0}).y;
    if (pointer->y < area.min.y + kAutoScrollBand) options.offset_y = std::max(0.0f, now - kAutoScrollStep);
    else if (pointer->y > area.max.y - kAutoScrollBand) options.offset_y = now + kAutoScrollStep;
    // A pointer held still sends no input, so without asking for another frame the scrolling at
    // the edge would stop.
    ctx.request_repaint();
  }
  // Cleared as it is read, so a request scrolls once and doesn't hold the view there on later
  // frames.
  const std::optional<std::uint64_t> scroll_to = std::exchange(wf.tab.scroll_to, std::nullopt);

  std::optional<RowAction>& result = out.action;
  std::vector<canvas::PageFrameRect> drawn;
  // The content's top-left corner on screen, for places of cards not drawn.
  tk::Vec2 content_origin = area.min;
  tk::scroll_area(ui, id, area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content = body.ui();
    const tk::Vec2 origin = content.max_rect().min;
    content_origin = origin;
    const tk::Rect visible = body.visible();
    const tk::Rect on_screen = visible.translate(origin);
    const auto [first, end] = g.drawn_rows(visible.min.y, visible.max.y);
    for (std::size_t row = first; row < end; ++row) {
      // Page cards of one file in a row share a background.
      const std::size_t row_start = row * g.columns;
      const std::size_t row_end = std::min(row_start + g.columns, items.cards.size());
      // The backgrounds of a row are painted before its cards so that they lie underneath. A file
      // running over several rows gets one band in each.
      for (std::size_t k = row_start; k < row_end;) {
        if (!items.cards[k].page_card) {
          ++k;
          continue;
        }
        std::size_t last = k;
        while (last + 1 < row_end && items.cards[last + 1].page_card && items.cards[last + 1].file == items.cards[k].file)
          ++last;
        const tk::Rect a = g.cell_of(origin, k), b = g.cell_of(origin, last);
        const tk::Rect band = tk::Rect::from_min_max({a.min.x + 2, a.min.y + 4}, {b.max.x - 2, b.max.y - 4});
        content.painter().rect_filled(band, 10, tokens.selection.scaled(0.45f));
        k = last + 1;
      }
      for (std::size_t k = row_start; k < row_end; ++k) {
        const Item& item = items.cards[k];
        CombineFile& f = wf.files[item.file];
        Card card;
        if (item.page_card) {
          card.slot = item.slot;
          card.page = item.page;
        }
        // With no check supplied for this file, the card falls back to all of its pages, starting
        // at the first.
        card.taken = item.file < checks.size() ? checks[item.file] : files::RangeCheck{std::pair<std::uint64_t, std::size_t>{f.page_count, 0}};
        card.position = item.file;
        card.rect = g.cell_of(origin, k);
        card.drag_context = wf.tab.revision;
        card.thumb_box = g.geometry.thumb_box;
        card.pixels_per_point = weft_ui::shell::pixels_per_point(ctx);
        card.selected = item.page_card ? wf.tab.marked.contains({f.entry_id, item.slot})
                                       : wf.tab.selection.contains(f.entry_id);
        card.duplicate = item.file < duplicates.size() && duplicates[item.file];
        // drawn_rows includes spare rows, so a card can be built here without being on screen.
        card.visible = card.rect.intersects(on_screen);
        // The page field carries the card's index among all items, not a page number, so gaps
        // found later index items.cards even when the grid is scrolled.
        drawn.push_back({k, card.rect});
        if (auto asked = card.show(content, id, f, thumbs)) result = std::move(asked);
        if (const tk::Id card_id = card.widget_id(id, f.entry_id); ctx.has_focus(card_id)) {
          out.focused = CardKey{f.entry_id, item.page_card ? item.slot : 0};
          out.focused_id = card_id.value();
        }
      }
    }
    if (scroll_to)
      for (std::size_t i = 0; i < wf.files.size(); ++i)
        if (wf.files[i].entry_id == *scroll_to) {
          // Uses the computed cell, so it also reaches a card in a row that wasn't drawn this
          // frame.
          tk::scroll_to_rect(content, g.cell_of(origin, items.first_card[i]));
          break;
        }
  });

  // A dragged page card: the gap between cards it would go to, and the drop.
  if (drag && drag->slot && pointer)
    if (const auto gap = canvas::organize::drop_gap(drawn, *pointer)) {
      const tk::Painter painter = ui.painter().with_clip(area);
      // The marker stands in the card nearest to the pointer, on the side
      // the gap is on, even where the gap's next card starts a new row.
      const tk::Rect at = drawn[*canvas::nearest_frame(drawn, *pointer, false)].rect;
      const float x = pointer->x < at.center().x ? at.min.x + 2 : at.max.x - 2;
      painter.line_segment({x, at.min.y + 10}, {x, at.max.y - 30}, tk::Stroke{3, tokens.accent});
      const bool marked = wf.tab.marked.contains({drag->entry_id, *drag->slot});
      // Dragging a marked page stands for all marked pages, while an unmarked one counts as itself
      // alone.
      const std::size_t n = marked && wf.tab.marked.size() > 1 ? wf.tab.marked.size() : 1;
      const std::string label =
          n == 1 ? i18n::t("1 page") : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
      // The count in the palette's strong accent, the one meant for text.
      tk::Ui label_ui = ui.child(area);
      widgets::paint_left(label_ui, {pointer->x + 14, pointer->y + 14 + 7}, label,
                          tk::FontId{12, tk::FontFamily::named("medium")}, tokens.accent_text, 300);
      // The payload is taken only with the pointer inside the grid; a release elsewhere is left
      // untouched here.
      if (pointer_in)
        if (auto dropped = weft_ui::dnd::take_on_release<GridDrag>(ctx)) {
          // A gap after the last card has no item to ask, so the end of the whole output is used.
          const std::size_t output = *gap < items.cards.size() ? items.cards[*gap].output : items.total;
          result = action::MovePages{dropped->revision, output, dropped->entry_id, dropped->slot.value_or(0)};
        }
    }

  // A dragged file card: where it would go, and the drop.
  if (drag && !drag->slot && pointer) {
    const auto gap = canvas::organize::drop_gap(drawn, *pointer);
    if (gap) {
      const std::size_t target = file_target(items, *gap, wf.files.size());
      const tk::Painter painter = ui.painter().with_clip(area);
      // For a drop after the last file there is no next card; the card count tells file_marker to
      // use the right edge of the last one.
      const std::size_t first = target < wf.files.size() ? items.first_card[target] : items.cards.size();
      if (const auto m = file_marker(g, content_origin, first, *pointer))
        painter.line_segment({m->x, m->cell.min.y + 10}, {m->x, m->cell.max.y - 30}, tk::Stroke{3, tokens.accent});
      std::size_t n = 1;
      if (wf.tab.selection.contains(drag->entry_id) && wf.tab.selection.size() > 1) n = wf.tab.selection.size();
      const std::string label =
          n == 1 ? i18n::t("1 file") : i18n::fmt(i18n::t("{n} files"), {{"n", std::to_string(n)}});
      tk::Ui label_ui = ui.child(area);
      widgets::paint_left(label_ui, {pointer->x + 14, pointer->y + 14 + 7}, label,
                          tk::FontId{12, tk::FontFamily::named("medium")}, tokens.accent_text, 300);
      if (pointer_in)
        if (auto dropped = weft_ui::dnd::take_on_release<GridDrag>(ctx))
          result = action::DropCards{dropped->entry_id, dropped->revision, target};
    }
  }
  out.drawn.reserve(drawn.size());
  for (const auto& d : drawn) out.drawn.push_back({d.page, d.rect});
  return out;
}

}  // namespace quarn_desktop::workflows::combine_grid
