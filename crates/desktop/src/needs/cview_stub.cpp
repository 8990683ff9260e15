/*
 * Gives the document view's scrolling and selection calls empty bodies; the two queries answer
 * with default edge flags and no text selection.
 */
#include "cview.hpp"

namespace quarn_desktop::canvas {

void reset_wheel_state(DocView&) {}
void stop_fling_and_glide(DocView&) {}
void clear_wheel_paging_latch(DocView&) {}
void clear_auto_scroll(DocView&) {}
void set_page_align(DocView&, std::uint8_t) {}
EdgeFlags edge_flags(const DocView&) { return {}; }
void forget_at_top(DocView&) {}
bool has_text_selection(const DocView&) { return false; }
void clear_text_selection(DocView&) {}
void find_step(DocView&, bool) {}

}  // namespace quarn_desktop::canvas
