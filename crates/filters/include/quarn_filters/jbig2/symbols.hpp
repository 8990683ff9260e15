#pragma once
// Lossless symbol coding of bilevel pages: marks that repeat exactly are
// coded once in a symbol dictionary and placed by text regions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarn_filters/mq.hpp"

namespace quarn_filters::jbig2::symbols {

// A horizontal run of black pixels, x1 exclusive.
struct Run {
  std::uint32_t y = 0, x0 = 0, x1 = 0;
};

// An 8-connected set of black pixels: its runs [start, end) in the page's
// run order, and its bounding box (x1, y1 exclusive).
struct Mark {
  std::uint64_t start = 0, end = 0;
  std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// A distinct mark bitmap: one byte per pixel, 1 black.
struct Symbol {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
  std::uint32_t uses = 0;
};

struct Page {
  std::vector<Run> runs;                                           // scan order
  std::vector<Mark> marks;                                         // order of their first run
  std::vector<std::uint32_t> run_order;                            // run indices grouped by mark
  std::vector<Symbol> symbols;                                     // order of their first mark
  std::vector<std::pair<std::uint32_t, std::uint32_t>> instances;  // (symbol, mark), mark order
  std::vector<std::uint32_t> large_marks;                          // wider or taller than 256
};

// One dictionary symbol placed in a text region: x is the left column, y
// the bottom row.
struct Instance {
  std::uint32_t id = 0;
  std::uint32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

// What a page knows of a global dictionary: for each page symbol its global
// ID if it has one, and the number of global symbols.
struct SharedView {
  std::vector<std::optional<std::uint32_t>> global_ids;
  std::uint32_t global_count = 0;
};

class IntCoder {
 public:
  // Codes `value`, or out-of-band when `present` is false.
  void encode(mq::MqEncoder& coder, bool present, std::int32_t value);

 private:
  std::vector<mq::State> states_ = std::vector<mq::State>(512, 0);
};

// Analyses the first `length` bytes of an image; none when a limit is hit.
std::optional<Page> page(std::span<const std::uint8_t> data, std::size_t length, std::uint32_t width);

std::uint64_t fingerprint(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

// The page stream with symbols used at least `min_uses` times in a
// dictionary; none when the plan cannot be made.
std::optional<std::vector<std::uint8_t>> plan(const Page& page, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t min_uses, const SharedView* shared);

std::optional<std::vector<std::uint8_t>> text_region(std::span<const Instance> instances,
                                                     std::uint32_t symbol_count, std::uint32_t page_width,
                                                     std::uint32_t top, std::uint32_t region_height,
                                                     std::uint32_t strip_exponent);

// Symbols already in (height, width) order.
std::optional<std::vector<std::uint8_t>> symbol_dictionary(std::span<const Symbol* const> symbols);

}  // namespace quarn_filters::jbig2::symbols
