#pragma once
// CCITT fax (T.4 Group 3, T.6 Group 4) decoding under an image budget, the
// row collector shared with JBIG2 decoding, and the Group 4 encoder.
//
// Bilevel images passed between the coders: rows top to bottom, each row
// ceil(width / 8) bytes, pixels most significant bit first, 1 white and
// 0 black; bits after a row's last pixel are ignored on input, 0 on output.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quarn_filters/error.hpp"

namespace quarn_filters::ccitt {

// The CCITTFaxDecode parameters; defaults are those of a missing key.
struct FaxParams {
  std::int64_t k = 0;
  std::int64_t columns = 1728;
  std::int64_t rows = 0;
  bool end_of_line = false;
  bool encoded_byte_align = false;
  bool end_of_block = true;
  bool black_is_1 = false;

  bool operator==(const FaxParams&) const = default;
};

// Collects decoded rows: decoders set runs of pixels and end rows; rows past
// `height` and a row never ended are dropped.
class Rows {
 public:
  Rows(std::uint64_t width, std::uint64_t height);

  // Sets the next `count` pixels of the current row; pixels at or past the
  // width are counted but not stored.
  void set(bool white, std::uint64_t count);
  void end_row();

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  // Rows appended so far.
  std::uint64_t rows() const { return rows_; }
  std::uint64_t row_bytes() const { return row_.size(); }
  // Stores black as 1 and white as 0 (BlackIs1).
  bool invert = false;

  // Ends the collector's use.
  std::vector<std::uint8_t> take() { return std::move(output_); }

 private:
  std::vector<std::uint8_t> output_;
  std::vector<std::uint8_t> row_;
  std::uint64_t position_ = 0;
  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t rows_ = 0;
};

// Decoded rows in the bilevel layout. A damaged stream yields fewer rows
// than asked for without an error, so callers index by `rows`, never by the
// height they expected.
struct DecodedRows {
  std::vector<std::uint8_t> bytes;  // rows × row_bytes
  std::uint64_t rows = 0;
  std::uint64_t row_bytes = 0;
};

// Charges ceil(Columns / 8) × rows + 4 × data length to `budget` before
// decoding (not refunded), then decodes at most min(Rows, height) rows.
std::expected<DecodedRows, FilterError> decode_ccitt_within(std::span<const std::uint8_t> data,
                                                            const FaxParams& params, std::uint32_t height,
                                                            std::uint64_t& budget);

// Codes a bilevel image as Group 4 data (K -1, EncodedByteAlign false,
// BlackIs1 false) ending with the end-of-facsimile-block.
std::expected<std::vector<std::uint8_t>, FilterError> encode_g4(std::span<const std::uint8_t> data,
                                                                std::uint32_t width, std::uint32_t height);

}  // namespace quarn_filters::ccitt
