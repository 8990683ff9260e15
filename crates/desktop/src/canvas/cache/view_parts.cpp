#include "view_parts.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::cache::needs {

ViewFacts view_facts(const DocView& view) {
  ViewFacts facts;
  facts.current_page = view.current_page;
  facts.page_count = view.page_count;
  facts.continuous = view.continuous;
  facts.two_up = view.layout == PageLayout::TwoUp;
  facts.scroll_direction = view.scroll.scroll_direction;
  facts.input_time = view.scroll.frame_time;
  facts.scrolling_until = view.scroll.scrolling_until;
  facts.settle_deadline = view.scroll.settle_deadline;
  facts.panning = view.scroll.panning;
  facts.find_active = find::wants_page_texts(view.find);
  if (facts.find_active) facts.find_done = view.find->page_done;
  if (!view.selection.text_selection.is_none()) facts.selection_page = view.selection.text_selection.page;
  return facts;
}

ScaleKey render_key(const DocView& view) { return view.scroll.render_key; }

void drop_text_selection(DocView& view) {
  selection::clear(view.selection);
  if (view.find) find::content_dropped(*view.find);
}

void drop_text_selection_on(DocView& view, PageIndex page) {
  if (!view.selection.text_selection.is_none() && view.selection.text_selection.page == page)
    view.selection.text_selection = {};
}

void apply_page_list(DocView& view, const quarn_render::inspect::DocInfo& info) {
  view.page_count = info.pages.size();
  view.page_heights.clear();
  for (const auto& page : info.pages) view.page_heights.push_back(page.size[1]);
  view.current_page = view.page_count == 0 ? 0 : std::min(view.current_page, view.page_count - 1);
  // Page 0 stays selectable in a document without pages, as the first
  // page of whatever the document gets next.
  const std::size_t last = view.page_count == 0 ? 0 : view.page_count - 1;
  std::erase_if(view.selected_pages, [&](std::size_t p) { return p > last; });
  if (view.selection_anchor && *view.selection_anchor >= view.page_count) view.selection_anchor.reset();
  view.dragged_pages.reset();  // a drag's page numbers name the old order
  // A text box being typed on a page the document no longer has would be
  // finished onto nothing.
  if (view.content.draft && (view.page_count == 0 || view.content.draft->page >= view.page_count))
    view.content.draft.reset();
  view.scroll_to.reset();
  view.scroll.offset_request.reset();
  view.motion.fling = {};
  view.motion.stop_glide();
}

}  // namespace quarn_desktop::canvas::cache::needs
