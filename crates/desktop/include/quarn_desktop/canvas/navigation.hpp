#pragma once
// Jumps of a view: to a page, a PDF destination, a typed page number or
// label, one page or row, back and forward in the view history, and the
// page-number box's text and widget id. None scrolls by itself: each sets
// `current_page` at once and leaves `scroll_to`, `dest_anchor` or a zoom
// change for the next frame. The operations are members of DocView
// (doc_view.hpp); this header adds the page labels a view's document has.

#include <string>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::navigation {

// One label per page, empty where the page has none.
std::vector<std::string> page_labels(std::span<const PageInfo> pages);

}  // namespace quarn_desktop::canvas::navigation
