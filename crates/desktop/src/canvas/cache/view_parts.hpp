#pragma once
// What the render cache reads of the rest of the view (position, layout,
// scroll timing, render key) and what it resets there (text selection,
// page list).

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_render/inspect.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::canvas::cache::needs {

// current_page, page_count, continuous, layout, the scroll direction,
// scrolling_until, settle_deadline, the frame's input time, panning mode,
// the find query and the page of the text selection.
ViewFacts view_facts(const DocView& view);
// The frame's scale key (`render_key`), 0 before the first frame.
ScaleKey render_key(const DocView& view);
// Removes the text selection and the select-all flag; empties the find
// state's matches (the query stays).
void drop_text_selection(DocView& view);
// Removes the text selection when it lies on `page`.
void drop_text_selection_on(DocView& view, PageIndex page);
// The view's part of a document change: page count and heights from the
// summary, current page and selected pages kept inside the document, the
// pending jump and scroll request cleared, glide and fling stopped.
void apply_page_list(DocView& view, const quarn_render::inspect::DocInfo& info);

}  // namespace quarn_desktop::canvas::cache::needs
