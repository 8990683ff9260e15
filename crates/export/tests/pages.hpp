/*
 * Fills a text block from its box and font size, and counts how often a string occurs in written
 * XML.
 */
#pragma once
// Small builders of layout values for the writers' tests.
#include <string>
#include <string_view>

#include "quarn_export/layout.hpp"

namespace quarn_export::testing {

inline layout::Block block(std::string text, double x0, double y0, double x1, double y1, double size = 11) {
  layout::Block b;
  b.text = std::move(text);
  b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
  b.size = size;
  return b;
}

inline std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
  // in "aaa".
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace quarn_export::testing
