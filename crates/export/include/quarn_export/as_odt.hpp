#pragma once
// The OpenDocument text writer: one page layout from the first page, every
// source page from a new page, written flowing or positioned as the Word
// writer decides, with comments as annotations.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_export/layout.hpp"

namespace quarn_export::as_odt {

// The text-property attributes of one run; empty when there are none.
std::string run_props(double size, const layout::Colour& colour, bool bold, bool italic);

// The anchor attributes of a frame on page `page` (from 0), x and y in
// points from the page's top left.
std::string place(std::size_t page, double x, double y);

// One picture frame.
std::string picture_odt(std::string_view name, std::string_view anchor, double width, double height,
                        double rotation, std::string_view file);

std::vector<std::uint8_t> odt(std::span<const layout::Page> pages, std::string_view title);

}  // namespace quarn_export::as_odt
