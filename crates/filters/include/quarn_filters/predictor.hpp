#pragma once
// TIFF (2) and PNG (10-15) predictors of Flate and LZW data.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_filters/error.hpp"
#include "quarn_filters/filter.hpp"

namespace quarn_filters::predictor {

struct Layout {
  std::uint64_t bits_per_component = 8;
  std::uint64_t colors = 1;
  std::uint64_t bytes_per_pixel = 1;
  std::uint64_t row_bytes = 1;
  std::uint64_t components_per_row = 1;
};

// The row layout of the parameters, or the message naming the bad value.
std::expected<Layout, std::string> layout(const Params& params);

// Removes the predictor. A failure is Corrupt naming `filter_name` and keeps
// the rows decoded before it.
std::expected<std::vector<std::uint8_t>, PartialError> decode(const Params& params,
                                                              std::vector<std::uint8_t> data,
                                                              std::string_view filter_name);

// Applies the predictor; bad parameters give Unsupported.
std::expected<std::vector<std::uint8_t>, FilterError> encode(const Params& params,
                                                             std::span<const std::uint8_t> data);

// Writes one PNG-filtered row into `scratch` (emptied first): the type byte,
// then the filtered bytes. Types outside 1-4 filter as None.
void png_filter(std::uint8_t type, std::span<const std::uint8_t> row, std::span<const std::uint8_t> prev,
                std::size_t bytes_per_pixel, std::vector<std::uint8_t>& scratch);

// Bytes [begin, end) of `row` PNG-filtered with `type` (outside 1-4: None)
// into the same bytes of `out`, without a type byte. `prev`, the row above,
// is read up to `end` when the type reads it (Up, Average, Paeth); `out`
// overlaps neither. A row filtered in pieces is the row filtered whole.
void png_filter_into(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* prev, std::size_t begin,
                     std::size_t end, std::size_t bytes_per_pixel, std::uint8_t* out);

}  // namespace quarn_filters::predictor
