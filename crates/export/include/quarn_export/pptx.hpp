#pragma once
// The PowerPoint (PresentationML) writer: one slide per page, at the first
// page's size, with the page's largest text as the title, positioned text
// boxes, native tables and pictures. Identical picture bytes share one
// media part.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_export/layout.hpp"

namespace quarn_export::pptx {

// One a:r element.
std::string run_drawingml(std::string_view text, double size, bool bold, bool italic,
                          const layout::Colour& colour);

std::vector<std::uint8_t> pptx(std::span<const layout::Page> pages, std::string_view title);

}  // namespace quarn_export::pptx
