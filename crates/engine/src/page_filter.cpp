/*
 * Narrows a list of 0-based page indexes to those matching both a parity and an orientation,
 * keeping the caller's order and any duplicates.
 */
#include "quarn_engine/page_filter.hpp"

namespace quarn_engine::page_filter {

std::vector<std::size_t> filter_pages(const quarn_render::inspect::DocInfo& info, std::span<const std::size_t> pages,
                                      Parity parity, Orientation orientation) {
  std::vector<std::size_t> kept;
  for (std::size_t index : pages) {
    // Checked first, because the size lookup below indexes info.pages directly.
    if (index >= info.pages.size()) continue;
    // Even page numbers are the odd 0-based indexes.
    if (parity == Parity::Even && index % 2 == 0) continue;
    if (parity == Parity::Odd && index % 2 == 1) continue;
    const auto& size = info.pages[index].size;
    // Strictly greater, so a square page counts as portrait.
    const bool landscape = size[0] > size[1];
    if (orientation == Orientation::Landscape && !landscape) continue;
    if (orientation == Orientation::Portrait && landscape) continue;
    kept.push_back(index);
  }
  return kept;
}

}  // namespace quarn_engine::page_filter
