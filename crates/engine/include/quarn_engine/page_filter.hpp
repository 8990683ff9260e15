#pragma once
// Narrowing a list of pages to even or odd pages and to landscape or
// portrait pages, as the pages are shown (after their rotation).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quarn_render/inspect.hpp"

namespace quarn_engine::page_filter {

// Page numbers from 1: Even keeps 2, 4, 6 ..., Odd keeps 1, 3, 5 ...
enum class Parity : std::uint8_t { All, Even, Odd };
// A square page is portrait.
enum class Orientation : std::uint8_t { Any, Landscape, Portrait };

// The given 0-based indexes that name a page of the document and pass both
// choices, in the given order, repeats kept.
std::vector<std::size_t> filter_pages(const quarn_render::inspect::DocInfo& info, std::span<const std::size_t> pages,
                                      Parity parity, Orientation orientation);

}  // namespace quarn_engine::page_filter
