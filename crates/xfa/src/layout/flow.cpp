// Flowing the form down the content areas: subforms repeated for their
// data, breaks, margins and borders of flowing sections, blocks placed at
// the cursor and cut at a clean line when they don't fit, and tables row by
// row with a repeated header.
#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

using namespace shared;

namespace {

using model::Box;
using model::Layout;

// Layouts whose children are stacked and may break between areas. The callers also require that no
// height is fixed; all else is drawn as one block by flow_block.
bool flowing(Layout layout) { return layout == Layout::Tb || layout == Layout::Table; }

// A fill is enough by itself. Without one, some edge must be visible and thicker than 0, so a
// section with an invisible border raises no warning about losing it.
bool border_shows(const model::Border& b) {
  if (b.presence != model::Presence::Visible) return false;
  if (b.fill) return true;
  return std::any_of(b.edges.begin(), b.edges.end(), [](const model::Edge& e) {
    return e.presence == model::Presence::Visible && e.thickness > 0;
  });
}

// Items whose bottom decides whether a block overflows the page.
bool ink(const items::Item& item) {
  return std::holds_alternative<text::Span>(item.value) || std::holds_alternative<items::Image>(item.value) ||
         std::holds_alternative<std::unique_ptr<items::Widget>>(item.value) ||
         std::holds_alternative<std::unique_ptr<items::Turned>>(item.value);
}

// For text, a fifth of the size is added below y for descenders: size 10 at y 700 reaches down to
// 702. Other items use their plain extent.
double ink_bottom(const items::Item& item) {
  if (const auto* t = std::get_if<text::Span>(&item.value)) return t->y + 0.2 * t->size;
  return common::extent(item).second;
}

// An item cut in two at `cut`: the upper part stays, the lower part moves.
std::pair<items::Item, items::Item> split_at(items::Item item, double cut) {
  // A fill at y 100 with height 50, cut at 120, becomes pieces of 20 and 30. The cut must lie
  // inside the item, or one height turns negative.
  if (auto* fill = std::get_if<items::Fill>(&item.value)) {
    items::Fill upper = *fill, lower = *fill;
    upper.height = cut - fill->y;
    lower.y = cut;
    lower.height = fill->y + fill->height - cut;
    return {items::Item{upper}, items::Item{lower}};
  }
  // The sides at the cut are marked open, so the two halves read as one outline running on, not as
  // two closed boxes.
  if (auto* outline = std::get_if<std::unique_ptr<items::Outline>>(&item.value)) {
    auto upper = std::make_unique<items::Outline>(**outline), lower = std::make_unique<items::Outline>(**outline);
    upper->height = cut - (*outline)->y;
    upper->open_bottom = true;
    lower->y = cut;
    lower->height = (*outline)->y + (*outline)->height - cut;
    lower->open_top = true;
    return {items::Item{std::move(upper)}, items::Item{std::move(lower)}};
  }
  // Only fills, outlines and lines may reach this function; std::get throws for anything else. The
  // caller sends lines whose ends lie on opposite sides of the cut, so y1 and y2 differ and the
  // division holds. From (0,100) to (10,200), a cut at 150 gives t 0.5 and x 5.
  const auto& line = std::get<items::Line>(item.value);
  const double t = (cut - line.y1) / (line.y2 - line.y1);
  const double xc = line.x1 + t * (line.x2 - line.x1);
  items::Line a = line, b = line;
  // The part above the cut stays.
  if (line.y1 < line.y2) {
    a.x2 = xc, a.y2 = cut;
    b.x1 = xc, b.y1 = cut;
    return {items::Item{a}, items::Item{b}};
  }
  // The line runs upwards, so its second end is the upper one. The first result must still be the
  // part above the cut, as flow_block keeps that one on the page.
  a.x1 = xc, a.y1 = cut;
  b.x2 = xc, b.y2 = cut;
  return {items::Item{a}, items::Item{b}};
}

}  // namespace

// Each instance is measured and placed in turn, because flow_block moves the cursor on which the
// next one starts. Every instance costs a step, which bounds the work for large data.
std::expected<void, XfaError> Layouter::flow_blocks(const model::Node& node, double x, double width, const Ctx& ctx,
                                                    std::size_t depth, std::size_t first_index) {
  // A subform placed as one block (positioned or wrapped content, or a
  // fixed height) still repeats for its data, one block per instance.
  const std::size_t n = instances(false, node, ctx.som);
  warn_truncated(false, node, ctx.som, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!step()) return std::unexpected(too_deep());
    const auto [w, h] = size_of(node, width, ctx, depth);
    if (auto b = flow_block(node, x, w, h, ctx, depth, first_index + i); !b) return b;
  }
  return {};
}

// Draws the block at the cursor even if it runs past the area, then checks the result. If it fits,
// the cursor moves down by the height; if not, the new items are taken off the page and handed out
// over as many areas as they need.
std::expected<void, XfaError> Layouter::flow_block(const model::Node& node, double x, double width, double height,
                                                   const Ctx& ctx, std::size_t depth, std::size_t index) {
  const bool have_page = !pages.empty() && area.state != AreaState::NoPage;
  double limit = area_bottom() + 0.01;
  double cursor0 = have_page ? area.cursor : 0;
  // A block that would fit in an empty area is moved there whole. One taller than an area starts
  // right here and is split, and a block that is first in its area isn't moved, since a new area
  // would give it no more room.
  if (have_page && height <= area.height + 0.01 && cursor0 + height > limit && area.state == AreaState::Placed) {
    if (auto b = break_frames(false, height); !b) return b;
    limit = area_bottom() + 0.01;
    cursor0 = area.cursor;
  }
  const std::size_t start = items_on_page();
  // Keep ranges hold item positions on the current page. Ranges left from an earlier block would
  // tie together the wrong items.
  keep.clear();
  if (auto d = draw_node(node, {x + column_shift(), cursor0, width, std::max(height, 0.0)}, ctx, depth, index); !d)
    return d;
  if (pages.empty()) return {};

  // The declared height can be smaller than what was drawn, so text, pictures and widgets must
  // also end above the bottom of the page itself. Fills, lines and outlines don't count.
  const double page_bottom = pages.back().height + 0.01;
  bool fits = cursor0 + height <= limit;
  for (std::size_t i = start; fits && i < pages.back().items.size(); ++i) {
    const items::Item& item = pages.back().items[i];
    if (ink(item) && ink_bottom(item) > page_bottom) fits = false;
  }
  if (fits) {
    keep.clear();
    area.cursor += height;
    area.state = AreaState::Placed;
    if (area.cursor > limit && !frames.empty())
      for (Frame& f : frames) f.broken = true;
    return {};
  }
  if (items_on_page() == start) return {};

  // Split: take the new items off and place them pass by pass.
  struct Piece {
    // Top and bottom stay in the coordinates of the first drawing through all passes. For a member
    // of a keep range they are the bounds of the whole range, so its items pass or miss a cut
    // together.
    items::Item item;
    double top, bottom;
    bool kept;
  };
  const double area_limit = (have_page ? area.height : 792.0) + 0.01;
  auto& page_items = pages.back().items;
  std::vector<Piece> moving;
  for (std::size_t i = start; i < page_items.size(); ++i) {
    const KeepRange* range = nullptr;
    // A range taller than an area can't be held together anywhere, so it is ignored and its items
    // are treated one by one.
    for (const KeepRange& k : keep)
      if (k.first <= i && i < k.end && k.bottom - k.top <= area_limit) {
        range = &k;
        break;
      }
    const auto [top, bottom] = range ? std::pair{range->top, range->bottom} : common::extent(page_items[i]);
    moving.push_back({std::move(page_items[i]), top, bottom, range != nullptr});
  }
  // The items have been moved out and are pushed again below, so the emptied ones must leave the
  // page first.
  page_items.erase(page_items.begin() + static_cast<std::ptrdiff_t>(start), page_items.end());
  keep.clear();

  // The offset says how far up a piece moves on its way from the first drawing to the current
  // area, and dx how far sideways. Both are 0 in the first pass, where the pieces stay where they
  // were drawn.
  double offset = 0, dx = 0;
  bool first = true;
  const double area_x0 = area.x;
  double placed_top = cursor0;
  while (true) {
    const bool page_now = !pages.empty() && area.state != AreaState::NoPage;
    // This is the area's bottom in the coordinates of the first drawing. With an area at y 36 and
    // height 720 it is 756; after a cut at 740 the offset is 704 and the next limit 1460. An area
    // under 1 high gets no limit, so the rest lands there instead of asking for areas without end.
    const double pass_limit = !page_now ? offset + 792
                              : area.height >= 1 ? area.y + area.height + offset
                                                 : std::numeric_limits<double>::infinity();
    // The cut: the lowest clean line above the pass limit.
    std::vector<const Piece*> candidates;
    for (const Piece& p : moving)
      if ((p.kept || ink(p.item)) && p.top < pass_limit - 0.01) candidates.push_back(&p);
    // Going from the lowest top upwards lets one pass settle the cut. With limit 756, a piece from
    // 750 to 762 moves the cut to 750, and one from 745 to 752 then moves it to 745.
    std::sort(candidates.begin(), candidates.end(), [](const Piece* a, const Piece* b) { return a->top > b->top; });
    double cut = pass_limit;
    for (const Piece* p : candidates)
      if (p->top < cut - 0.01 && p->bottom > cut + 0.01) cut = p->top;
    // Nothing would stay above this cut. In the first pass the whole block may move on if
    // something was placed above it; otherwise the cut goes back to the limit and a piece crossing
    // it stays, overhanging. Without that the loop would make no progress.
    if (cut <= placed_top + 0.01) {
      const bool move_whole = first && area.state == AreaState::Placed && cursor0 > area.y + 0.01;
      if (!move_whole) cut = pass_limit;
    }
    std::vector<items::Item> stay;
    std::vector<Piece> next;
    for (Piece& p : moving) {
      const bool whole = p.kept || ink(p.item);
      // Text, pictures, widgets and kept ranges are not split, so the top alone decides where they
      // go.
      if (whole) {
        if (p.top >= cut - 0.01)
          next.push_back(std::move(p));
        else
          stay.push_back(std::move(p.item));
        continue;
      }
      if (auto* line = std::get_if<items::Line>(&p.item.value)) {
        // A line lying exactly on the cut meets this test first and moves on with the lower part.
        // A fill that ends at the cut stays behind.
        if (line->y1 >= cut && line->y2 >= cut) {
          next.push_back(std::move(p));
        } else if (line->y1 <= cut && line->y2 <= cut) {
          stay.push_back(std::move(p.item));
        } else {
          auto [upper, lower] = split_at(std::move(p.item), cut);
          stay.push_back(std::move(upper));
          const auto ext = common::extent(lower);
          next.push_back({std::move(lower), ext.first, ext.second, false});
        }
        continue;
      }
      if (p.bottom <= cut + 0.01) {
        stay.push_back(std::move(p.item));
      } else if (p.top >= cut - 0.01) {
        next.push_back(std::move(p));
      } else {
        auto [upper, lower] = split_at(std::move(p.item), cut);
        stay.push_back(std::move(upper));
        next.push_back({std::move(lower), cut, p.bottom, false});
      }
    }
    for (items::Item& item : stay)
      if (auto pushed = push(common::moved(std::move(item), dx, -offset)); !pushed) return pushed;
    // The block ends here. With cursor0 500, height 400 and offset 704 the end is at 196. It is
    // held to the area's bottom, and the cursor doesn't move back up.
    if (next.empty()) {
      area.cursor = std::max(area.cursor, std::min(area_bottom(), cursor0 + height - offset));
      area.state = AreaState::Placed;
      // The declared height runs past this area, so a border around the enclosing sections
      // couldn't be closed properly; flow_subform drops it when it sees the flag.
      if (cursor0 + height - offset > area_bottom() + 0.01 && !frames.empty())
        for (Frame& f : frames) f.broken = true;
      return {};
    }
    if (auto moved = next_area(); !moved) return moved;
    dx = area.x - area_x0;
    // The cut line lands on the top of the new area, and dx is measured from the area of the first
    // drawing, not from the previous one.
    offset = cut - area.y;
    first = false;
    placed_top = cut;
    moving = std::move(next);
  }
}

// Rows are placed one by one and not split. The row named by overflow_leader is drawn at its own
// place and again after each break that another row causes; other children go through flow_subform
// or flow_blocks.
std::expected<void, XfaError> Layouter::flow_table(const model::Subform& table, double x, double width,
                                                   const Ctx& ctx, std::size_t depth) {
  const auto cols = columns(table, width);
  const model::Subform* header = nullptr;
  std::size_t header_index = 0;
  double header_height = 0;
  if (table.overflow_leader)
    for (std::size_t i = 0; i < table.children.size(); ++i) {
      const auto* row = std::get_if<Box<model::Subform>>(&table.children[i]);
      if (row && (*row)->layout == Layout::Row && (*row)->common.name == table.overflow_leader) {
        header = &**row;
        header_index = i;
        header_height = cells(*header, cols, width, ctx, depth + 1).second;
        break;
      }
    }
  const auto indices = model::SomIndices::of(table.children);
  for (std::size_t i = 0; i < table.children.size(); ++i) {
    const model::Node& child = table.children[i];
    // Indices were worked out over all children, so skipping an invisible one doesn't renumber
    // those after it.
    if (!visible(child)) continue;
    const std::size_t som = i < indices.indices.size() ? indices.indices[i] : 0;
    const auto* sub = std::get_if<Box<model::Subform>>(&child);
    if (sub && (*sub)->layout == Layout::Row) {
      const std::size_t n = instances(false, child, ctx.som);
      warn_truncated(false, child, ctx.som, n);
      const bool is_header = header && i == header_index;
      for (std::size_t k = 0; k < n; ++k) {
        const double h = cells(**sub, cols, width, ctx, depth + 1).second;
        if (!pages.empty() && area.state == AreaState::Placed && area.cursor + h > area_bottom() + 0.01) {
          // Room is asked for the row and the header to be repeated above it: a row of 20 under a
          // header of 15 needs 35. The header row itself adds nothing, so it isn't drawn twice.
          const double reserve = h + (header && !is_header ? header_height : 0);
          auto moved = h <= area.height + 0.01 ? break_frames(false, reserve) : next_area();
          if (!moved) return moved;
          if (header && !is_header) {
            // The repeated header keeps the index of the original row, so it shows the same data
            // and not that of a further instance.
            if (auto d = draw_row(*header, cols, {x + column_shift(), area.cursor, width, header_height}, ctx, depth + 1,
                                  indices.indices.size() > header_index ? indices.indices[header_index] : 0);
                !d)
              return d;
            area.cursor += header_height;
          }
        }
        if (auto d = draw_row(**sub, cols, {x + column_shift(), pages.empty() ? 0 : area.cursor, width, h}, ctx,
                              depth + 1, som + k);
            !d)
          return d;
        if (!pages.empty()) {
          area.cursor += h;
          area.state = AreaState::Placed;
          // A row too tall for the area overhangs it, and the sections around it lose their
          // border.
          if (area.cursor > area_bottom() + 0.01)
            for (Frame& f : frames) f.broken = true;
        }
      }
    } else if (sub && flowing((*sub)->layout) && !(*sub)->common.h) {
      if (auto f = flow_subform(child, std::pair{x, width}, ctx, depth + 1, som); !f) return f;
    } else {
      if (auto b = flow_blocks(child, x, width, ctx, depth + 1, som); !b) return b;
    }
  }
  return {};
}

// Flows one subform and its repeated instances. A box gives the column set by the parent; without
// one, the current content area does, looked up afresh for each instance because the previous one
// may have moved on. Too much nesting or a node that isn't a subform ends quietly, while too many
// steps is an error.
std::expected<void, XfaError> Layouter::flow_subform(const model::Node& node,
                                                     std::optional<std::pair<double, double>> box, const Ctx& ctx,
                                                     std::size_t depth, std::size_t first_index) {
  const auto* boxed = std::get_if<Box<model::Subform>>(&node);
  if (depth > kMaxDepth || !boxed) return {};
  const model::Subform& s = **boxed;
  if (steps > kMaxSteps) return std::unexpected(too_deep());
  // At the very start, with no page or nothing yet in the first content area, a break before would
  // only leave an empty page.
  const bool fresh = pages.empty() || (area.state == AreaState::Open && area.content_area == 0);
  if (s.break_before && !fresh)
    if (auto b = break_frames(true, 0); !b) return b;
  const std::size_t n = instances(false, node, ctx.som);
  warn_truncated(false, node, ctx.som, n);
  const model::Common& common = s.common;
  for (std::size_t i = 0; i < n; ++i) {
    if (!step()) return std::unexpected(too_deep());
    const Ctx c = Ctx::with_som(ctx, common, first_index + i);
    double x = 0, available = 612;
    if (box) {
      x = box->first, available = box->second;
    } else if (!pages.empty()) {
      x = area.x, available = area.width;
      flow_origin_x = area.x;
    }
    // The maximum is applied after the minimum and wins over it, a maximum of 0 means none, and
    // the available width caps the result: w 700 in an area of 540 gives 540.
    double width = common.w.value_or(available);
    if (common.min_w) width = std::max(width, *common.min_w);
    if (common.max_w && *common.max_w > 0) width = std::min(width, *common.max_w);
    width = std::min(std::max(width, 0.0), std::max(available, 1.0));

    if (!flowing(s.layout) || common.h) {
      const double h = size_of(node, width, ctx, depth).second;
      if (auto b = flow_block(node, x, width, h, ctx, depth, first_index + i); !b) return b;
      continue;
    }
    const bool framed = !pages.empty();
    if (framed) {
      Frame f;
      f.border = common.border;
      if (common.border) f.border_presence = common.border->presence;
      f.x = x;
      f.width = width;
      f.inset = common.margin;
      f.start_pages = pages.size();
      f.start_page_area = area.page_area;
      f.start_content_area = area.content_area;
      // The segment starts at the cursor before the top margin is added, so the border encloses
      // the margin. The item position remembers where the content begins, so the border can later
      // go beneath it.
      f.segment_top = area.cursor;
      f.first_item = items_on_page();
      frames.push_back(std::move(f));
      area.cursor += std::max(common.margin.top, 0.0);
    }
    const double cx = x + common.margin.left;
    const double cw = std::max(width - (common.margin.left + common.margin.right), 1.0);
    if (s.layout == Layout::Table) {
      if (auto t = flow_table(s, cx, cw, c, depth); !t) return t;
    } else {
      const auto indices = model::SomIndices::of(s.children);
      for (std::size_t k = 0; k < s.children.size(); ++k) {
        const model::Node& child = s.children[k];
        if (!visible(child)) continue;
        const std::size_t som = k < indices.indices.size() ? indices.indices[k] : 0;
        const auto* sub = std::get_if<Box<model::Subform>>(&child);
        if (sub && flowing((*sub)->layout) && !(*sub)->common.h) {
          if (auto f = flow_subform(child, std::pair{cx, cw}, c, depth + 1, som); !f) return f;
        } else {
          if (auto b = flow_blocks(child, cx, cw, c, depth + 1, som); !b) return b;
        }
      }
    }
    if (!pages.empty()) area.cursor += std::max(common.margin.bottom, 0.0);
    // Nested sections have taken their own frames off by now, so the last one belongs to this
    // instance. It must come off even when no border is drawn.
    if (framed && !frames.empty()) {
      Frame frame = std::move(frames.back());
      frames.pop_back();
      if (!frame.border || !border_shows(*frame.border)) continue;
      // The segment's top is a height in the area where the segment started. If the flow now
      // stands elsewhere, a box from that top to the cursor would mean nothing, so the border is
      // given up with a warning.
      const bool here = !pages.empty() && frame.start_pages == pages.size() &&
                        frame.start_page_area == area.page_area && frame.start_content_area == area.content_area;
      if (frame.broken || !here) {
        warn_once(std::string_view(
            "a bordered section holding an item that doesn't fit on its page is drawn without its border"));
        continue;
      }
      // A bottom margin may hang over the area's edge, but the border stops there unless content
      // reaches further. With cursor 760 and area bottom 756, a margin of 10 gives 756 and a
      // margin of 2 gives 758.
      const double bottom = std::max(std::min(area.cursor, area_bottom()), area.cursor - frame.inset.bottom);
      if (items_on_page() > frame.first_item && bottom - frame.segment_top >= 0.01)
        frame.segments.push_back({pages.size() - 1, frame.first_item, frame.x + column_shift(), frame.segment_top,
                                  frame.width, bottom - frame.segment_top});
      // Segments are handled last to first. Inserting into a page shifts the items behind the
      // spot, so earlier segments on the same page keep valid positions.
      for (auto seg = frame.segments.rbegin(); seg != frame.segments.rend(); ++seg) {
        // The border is drawn onto the last page, so its items are lifted off the end there and
        // moved to the page the segment belongs to.
        const std::size_t before = items_on_page();
        if (auto b = draw_border(*frame.border, {seg->x, seg->top, seg->width, seg->height}); !b) return b;
        auto& last = pages.back().items;
        std::vector<items::Item> drawn(std::make_move_iterator(last.begin() + static_cast<std::ptrdiff_t>(before)),
                                       std::make_move_iterator(last.end()));
        last.erase(last.begin() + static_cast<std::ptrdiff_t>(before), last.end());
        if (seg->page >= pages.size()) continue;
        auto& target = pages[seg->page].items;
        const std::size_t at = std::min(seg->first_item, target.size());
        // Inserted ahead of the section's content, a fill is painted under the text. An enclosing
        // section starts at the same position or earlier, so its own border later goes under this
        // one.
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(drawn.begin()),
                      std::make_move_iterator(drawn.end()));
      }
    }
  }
  // Like the break before, this one is taken once for the whole run of instances, not between
  // them.
  if (s.break_after)
    if (auto b = break_frames(true, 0); !b) return b;
  return {};
}

}  // namespace quarn_xfa::layout
