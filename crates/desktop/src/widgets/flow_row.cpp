/*
 * Places items over as many lines as they need, in two passes: the first breaks the lines by the
 * sizes remembered under the items' keys, the second draws the items and measures them anew. A
 * changed size is stored and asks for another frame. Keys must differ within one row, since both
 * the sizes and the cells' identities hang on them.
 */
#include "widgets/flow_row.hpp"

#include <algorithm>
#include <vector>

#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/memory.hpp"

namespace quarn_desktop::widgets {

float flow_row(tk::Ui& ui, std::string_view salt, std::span<const FlowItem> items) {
  const tk::Id id = ui.make_id(salt);
  tk::Memory& memory = ui.ctx().memory();
  const tk::Rect free = ui.available_rect();
  const tk::Vec2 gap = ui.style().spacing.item_spacing;
  // The lines, by last frame's sizes.
  std::vector<tk::Vec2> sizes;
  sizes.reserve(items.size());
  // An item not seen before counts as zero wide, so it cannot start a new line until the next
  // frame.
  for (const FlowItem& item : items) sizes.push_back(memory.read<tk::Vec2>(id.with(item.key)).value_or(tk::Vec2{}));
  std::vector<std::size_t> line_of(items.size());
  std::vector<float> line_height{0.0f};
  float x = free.min.x;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (sizes[i].x > 0) {
      // The first test keeps an item wider than the whole row from leaving an empty line above it.
      // With 100 points, a gap of 8 and widths 60 and 50, the second would end at 118 and wraps.
      if (x > free.min.x && x + sizes[i].x > free.max.x) {
        line_height.push_back(0.0f);
        x = free.min.x;
      }
      line_height.back() = std::max(line_height.back(), sizes[i].y);
      x += sizes[i].x + gap.x;
    }
    line_of[i] = line_height.size() - 1;
  }
  std::vector<float> line_top{free.min.y};
  for (std::size_t l = 1; l < line_height.size(); ++l) line_top.push_back(line_top[l - 1] + line_height[l - 1] + gap.y);

  bool moved = false;
  float bottom = line_top.back() + line_height.back();
  std::size_t line = 0;
  x = free.min.x;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (line_of[i] != line) {
      line = line_of[i];
      x = free.min.x;
    }
    const float y = line_top[line] + std::max(0.0f, (line_height[line] - sizes[i].y) / 2);
    tk::Ui cell = ui.child_with_id(tk::Rect::from_min_max({x, y}, {std::max(free.max.x, x + 1), free.max.y}),
                                   id.with(items[i].key).with("cell"));
    cell.horizontal(items[i].draw);
    const tk::Rect took = cell.min_rect();
    const tk::Vec2 size = took.is_positive() ? tk::Vec2{took.max.x - x, took.max.y - y} : tk::Vec2{};
    if (size != sizes[i]) {
      memory.insert(id.with(items[i].key), size);
      moved = true;
    }
    if (size.x > 0) {
      // Advances by the fresh size, so the next item does not overlap one that has just grown.
      x += size.x + gap.x;
      bottom = std::max(bottom, y + size.y);
    }
  }
  const float height = std::max(bottom - free.min.y, 1.0f);
  ui.allocate_space({free.width(), height});
  if (moved) ui.ctx().request_repaint();
  return height;
}

}  // namespace quarn_desktop::widgets
