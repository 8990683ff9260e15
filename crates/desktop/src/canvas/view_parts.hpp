#pragma once
// What the view state, zoom, navigation and keys ask of the parts of the
// view other modules keep: motion, scroll bookkeeping, selection and find.

#include <cstdint>
#include <optional>

namespace quarn_desktop::canvas {

struct DocView;

// Motion: pager travel, wheel smoothing and notch runs back to zero.
void reset_wheel_state(DocView& view);
// Motion: any fling or glide in progress stops.
void stop_fling_and_glide(DocView& view);
// Motion: the wheel-paging latch is cleared.
void clear_wheel_paging_latch(DocView& view);
// Motion: the middle-button drag state is cleared.
void clear_auto_scroll(DocView& view);

// Scroll bookkeeping: after a page step, 0 shows the new row from its left
// edge, 1 from its right edge, 2 no preference.
void set_page_align(DocView& view, std::uint8_t align);
// The edge flags the last frame measured; none where not measured yet.
struct EdgeFlags {
  std::optional<bool> at_left;
  std::optional<bool> at_right;
  std::optional<std::size_t> edge_page;
  std::optional<bool> at_top;
  bool at_bottom = false;
};
EdgeFlags edge_flags(const DocView& view);
// "At top" becomes not measured.
void forget_at_top(DocView& view);

// Selection: whether a text selection exists, and clearing it.
bool has_text_selection(const DocView& view);
void clear_text_selection(DocView& view);

// Find: the next or previous match.
void find_step(DocView& view, bool forward);

}  // namespace quarn_desktop::canvas
