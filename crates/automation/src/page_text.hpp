#pragma once
// Extracting the text of many pages of one document, on several threads
// when there are enough pages to pay for each worker's own parse.
#include <cstddef>
#include <utility>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_automation::pages {

inline constexpr std::size_t kMaxWorkers = 8;
inline constexpr std::size_t kParallelFrom = 8;

// How many threads extract `pages` pages on a machine with `processors`
// (0 when unknown): 1 means the calling thread alone.
std::size_t workers_for(std::size_t pages, std::size_t processors);

// (page, text or failure) for each of the sorted pages; pages of a worker
// that stopped abnormally are missing. Once the call on the calling thread
// is told to stop, the page being read stops early and every page not begun
// answers that text extraction was cancelled.
std::vector<std::pair<std::size_t, Automation::PageTextResult>> extract_parallel(
    const quarn_render::raster::SharedBytes& bytes, const std::vector<std::size_t>& pages);

}  // namespace quarn_automation::pages
