// Paging: which page area a page is made from, opening pages and content
// areas, carrying open subform sections across breaks, and putting items on
// the page under the run's limits.
#include <fmt/format.h>

#include <algorithm>

#include "../text.hpp"
#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

using shared::too_deep;

Ctx base_context() { return Ctx{}; }

// Takes the first page area that still has uses left. Once all are used up the last one repeats,
// whatever its limit. With limits of 1 and none, page one comes from area 0 and later pages from
// area 1. An empty list gives 0, which new_page_of turns into an error.
std::size_t Layouter::choose_page_area() const {
  for (std::size_t i = 0; i < page_areas.size(); ++i)
    if (!page_areas[i].max || page_area_uses[i] < *page_areas[i].max) return i;
  return page_areas.empty() ? 0 : page_areas.size() - 1;
}

double Layouter::area_bottom() const {
  return area.state == AreaState::NoPage ? 792.0 : area.y + area.height;
}

// Both checks come before any change, so a refused page leaves the use counts and the page list as
// they were.
std::expected<void, XfaError> Layouter::new_page_of(std::size_t index) {
  if (pages.size() >= kMaxPages) return std::unexpected(XfaError(fmt::format("the form lays out to more than {} pages", kMaxPages)));
  if (index >= page_areas.size()) return std::unexpected(XfaError::template_unreadable("the template has no page area"));
  const model::PageArea& page_area = page_areas[index];
  ++page_area_uses[index];
  items::Page page;
  page.width = page_area.width;
  page.height = page_area.height;
  // The page must be in the list before its nodes are drawn, because push adds to the last page
  // and embed takes the page number from the list's size.
  pages.push_back(std::move(page));
  // A page area without content areas offers the whole page for content.
  model::Rect content = page_area.content_areas.empty()
                            ? model::Rect{0, 0, page_area.width, std::max(page_area.height, 0.0)}
                            : page_area.content_areas.front();
  area = CurrentArea{index, 0, content.x, content.y, content.w, content.h, content.y, AreaState::Open};

  Ctx ctx = base_context();
  ctx.som = fmt::format("{}[0]", page_area.name.value_or(""));
  const model::Rect box{0, 0, page_area.width, page_area.height};
  const auto indices = model::SomIndices::of(page_area.nodes);
  for (std::size_t i = 0; i < page_area.nodes.size(); ++i) {
    const std::size_t som = i < indices.indices.size() ? indices.indices[i] : 0;
    if (auto drawn = draw_positioned_child(page_area.nodes[i], box, ctx, 0, som); !drawn) return drawn;
  }
  return {};
}

// Moves to the next content area of the same page if there is one, which leaves pages.size()
// unchanged; otherwise it opens a new page.
std::expected<void, XfaError> Layouter::next_area() {
  if (!pages.empty() && area.state != AreaState::NoPage && area.page_area < page_areas.size()) {
    const auto& contents = page_areas[area.page_area].content_areas;
    if (area.content_area + 1 < contents.size()) {
      const model::Rect& next = contents[area.content_area + 1];
      area = CurrentArea{area.page_area, area.content_area + 1, next.x, next.y, next.w, next.h, next.y,
                         AreaState::Open};
      return {};
    }
  }
  return new_page_of(choose_page_area());
}

// Closes the open section of each frame, moves on, then opens a new section for each. The order
// matters: segments are recorded against the old page and area, so they must be stored before the
// move.
std::expected<void, XfaError> Layouter::break_frames(bool to_new_page, double reserve) {
  const double bottom = area_bottom();
  double cursor = pages.empty() ? 0 : area.cursor;
  const bool have_page = !pages.empty() && area.state != AreaState::NoPage;
  // Runs from the innermost frame outwards, adding each bottom inset to the cursor, so an outer
  // frame ends below the frames within it but never below the area's bottom.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    Frame& frame = *it;
    // The page count alone can't tell two content areas of one page apart, so the area indices are
    // compared as well.
    const bool began_here = have_page && frame.start_pages == pages.size() &&
                            frame.start_page_area == area.page_area && frame.start_content_area == area.content_area;
    const bool has_items = frame.first_item < items_on_page();
    cursor = std::min(cursor + frame.inset.bottom, bottom);
    if (!began_here) {
      frame.broken = true;
    } else if (has_items && cursor - frame.segment_top >= 0.01) {
      frame.segments.push_back({pages.size() - 1, frame.first_item, frame.x + column_shift(), frame.segment_top,
                                frame.width, cursor - frame.segment_top});
    }
  }
  if (auto moved = to_new_page ? new_page_of(choose_page_area()) : next_area(); !moved) return moved;
  if (pages.empty()) return {};
  // The reserve is held back from the top insets. With 100 remaining and two frames whose insets
  // are 60 each, the outer one gets 60 and the inner one 40.
  double remaining = std::max(area_bottom() - area.cursor - reserve, 0.0);
  for (Frame& frame : frames) {
    frame.start_pages = pages.size();
    frame.start_page_area = area.page_area;
    frame.start_content_area = area.content_area;
    // Taken before the frame's own inset moves the cursor, so the segment includes that inset. The
    // first item is counted after the move, which leaves out what new_page_of drew.
    frame.segment_top = area.cursor;
    frame.first_item = items_on_page();
    const double used = std::min(std::max(frame.inset.top, 0.0), remaining);
    area.cursor += used;
    remaining = std::max(remaining - used, 0.0);
  }
  return {};
}

// The limits apply even when no page is open: such an item is counted, then dropped without an
// error.
std::expected<void, XfaError> Layouter::push(items::Item item) {
  if (steps > kMaxSteps) return std::unexpected(too_deep());
  if (++items_pushed > kMaxItems) return std::unexpected(XfaError(std::string("the form has too many objects to lay out")));
  if (!pages.empty()) pages.back().items.push_back(std::move(item));
  return {};
}

// The underline is a separate item placed before its text. Blank runs lose their text item but
// keep their underline, so underlined spaces still show.
std::expected<void, XfaError> Layouter::push_block(std::vector<text::Span> runs) {
  for (text::Span& run : runs) {
    if (run.underline) {
      text::Style style;
      style.size = run.size;
      style.horizontal_scale = run.horizontal_scale;
      style.family = run.family;
      style.bold = run.bold;
      style.italic = run.italic;
      const double width = text::text_width(run.text, style);
      const double y = run.y + 0.1 * run.size;
      // The line lies a tenth of the size below run.y. At size 10 it is 0.6 thick; at size 4 the
      // 0.24 is raised to 0.3.
      if (auto pushed = push({items::Line{run.x, y, run.x + width, y, std::max(0.06 * run.size, 0.3), run.colour, false}});
          !pushed)
        return pushed;
    }
    if (text::trim(run.text).empty()) continue;
    if (auto pushed = push({std::move(run)}); !pushed) return pushed;
  }
  return {};
}

// Page roles are looked up before values and ignore the budget. The page total can't be known
// while pages are still being added, so a mark is returned for it; any other role gives the number
// of pages so far. An unknown id gives empty text.
std::string Layouter::embed(std::string_view id, std::size_t budget) const {
  for (const auto& [role_id, role] : form.page_roles) {
    if (role_id != id) continue;
    if (role == model::PageRole::PageCount) return std::string(kPageCountMark);
    return std::to_string(pages.size());
  }
  if (auto it = values.find(std::string(id)); it != values.end()) return std::string(text::prefix(it->second, budget));
  return {};
}

// The item range excludes its end. Nothing is recorded if no item has been added to the page since
// first.
void Layouter::keep_whole(std::size_t first, double top, double height) {
  if (items_on_page() > first) keep.push_back({first, items_on_page(), top, top + height});
}

}  // namespace quarn_xfa::layout
