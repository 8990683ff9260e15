/*
 * Small functions through which other canvas code reaches the motion, scroll, selection and find
 * state inside DocView without knowing its layout. Most forward to one field or call; edge_flags
 * also translates the stored edge codes.
 */
#include "view_parts.hpp"

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

void reset_wheel_state(DocView& view) { view.motion.reset_wheel(); }

void stop_fling_and_glide(DocView& view) {
  view.motion.fling = {};
  view.motion.stop_glide();
}

void clear_wheel_paging_latch(DocView& view) { view.motion.wheel_pager = {}; }

void clear_auto_scroll(DocView& view) { view.motion.auto_scroll = {}; }

void set_page_align(DocView& view, std::uint8_t align) { view.scroll.page_align = align; }

EdgeFlags edge_flags(const DocView& view) {
  const ScrollState& s = view.scroll;
  EdgeFlags flags;
  // The code 2 stands for not measured and leaves the optional empty; 1 becomes true and 0 false.
  if (s.at_left != 2) flags.at_left = s.at_left == 1;
  flags.at_right = s.at_right;
  flags.edge_page = s.edge_page;
  if (s.at_top != 2) flags.at_top = s.at_top == 1;
  // at_bottom has no empty state, so a stored 2 reads as false here, just like 0.
  flags.at_bottom = s.at_bottom == 1;
  return flags;
}

void forget_at_top(DocView& view) { view.scroll.at_top = 2; }

bool has_text_selection(const DocView& view) {
  return !view.selection.text_selection.is_none() || view.selection.all_pages_selected;
}

void clear_text_selection(DocView& view) { selection::clear(view.selection); }

void find_step(DocView& view, bool forward) { view.find_step(forward); }

}  // namespace quarn_desktop::canvas
