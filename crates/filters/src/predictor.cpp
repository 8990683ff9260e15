/*
 * Undoes and applies the row predictors that PDF filter parameters describe: TIFF prediction on
 * whole samples and the PNG row filters on bytes. Both directions return the data unchanged for
 * predictor 1, then reject unknown predictors, then let the layout check turn the parameters into
 * row and pixel sizes before a byte is touched. TIFF data is changed in place and keeps its
 * length, while each PNG row carries a leading type byte that decoding strips and encoding adds.
 * PNG prediction reads the unfiltered row above, so rows are handled top to bottom and both
 * directions keep that row at hand.
 */
#include "quarn_filters/predictor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace quarn_filters::predictor {
namespace {

// The neighbour nearest left + up - upper_left, ties going to left, then
// up; written without branches, so that a loop of it runs many bytes a step.
inline int paeth(int left, int up, int upper_left) {
  // With the estimate p = left + up - upper_left, p - left reduces to up - upper_left, and
  // likewise for the others. For left 10, up 20, upper_left 12 the distances are 8, 2 and 6, so up
  // is chosen.
  const int to_left = std::abs(up - upper_left), to_up = std::abs(left - upper_left),
            to_upper_left = std::abs(left + up - 2 * upper_left);
  return to_left <= to_up && to_left <= to_upper_left ? left : to_up <= to_upper_left ? up : upper_left;
}

// The value a PNG row filter predicts from the neighbours; decoding adds it,
// encoding subtracts it. Unknown filter types predict nothing.
int png_prediction(int type, int left, int up, int upper_left) {
  // The average in type 3 is taken in int, so a sum up to 510 is halved without losing its ninth
  // bit.
  switch (type) {
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) / 2;
    case 4: return paeth(left, up, upper_left);
    default: return 0;
  }
}

// Sample k of a row of `bits`-wide samples packed most significant bit first.
std::uint32_t get_sample(const std::uint8_t* row, std::uint64_t k, std::uint64_t bits) {
  switch (bits) {
    case 8:
      return row[k];
    case 16:
      return (std::uint32_t{row[2 * k]} << 8) | row[2 * k + 1];
    default: {
      const std::uint64_t bit = k * bits;
      // Widths here are 1, 2 or 4, so a sample never straddles two bytes. With 2 bits and k = 1,
      // bit is 2 and shift is 4, which picks bits 5 and 4 of the first byte.
      const unsigned shift = 8 - bits - (bit & 7);
      return (row[bit >> 3] >> shift) & ((1u << bits) - 1);
    }
  }
}

// The counterpart of get_sample, with the same packing. Bits of v above the sample width are
// dropped.
void put_sample(std::uint8_t* row, std::uint64_t k, std::uint64_t bits, std::uint32_t v) {
  switch (bits) {
    case 8:
      row[k] = static_cast<std::uint8_t>(v);
      return;
    case 16:
      row[2 * k] = static_cast<std::uint8_t>(v >> 8);
      row[2 * k + 1] = static_cast<std::uint8_t>(v);
      return;
    default: {
      const std::uint64_t bit = k * bits;
      const unsigned shift = 8 - bits - (bit & 7);
      const std::uint8_t mask = static_cast<std::uint8_t>(((1u << bits) - 1) << shift);
      std::uint8_t& b = row[bit >> 3];
      // Only the sample's own bits change. The neighbours in the same byte must survive, because
      // tiff() reads and writes samples that share bytes.
      b = static_cast<std::uint8_t>((b & ~mask) | ((v << shift) & mask));
    }
  }
}

// Adds (decode) or subtracts (encode) each sample's left neighbour in place.
void tiff(std::uint8_t* data, std::size_t size, const Layout& l, bool decode) {
  // Sums and differences wrap modulo 2^bits, which makes the two directions exact inverses. With 4
  // bits, 3 - 5 is stored as 14, and 14 + 5 = 19 masks back to 3.
  const std::uint32_t mask = l.bits_per_component == 16 ? 0xFFFF : (1u << l.bits_per_component) - 1;
  // Each row starts afresh with no reference to the one above. layout() guarantees at least one
  // byte a row, so the loop advances.
  for (std::size_t start = 0; start < size; start += l.row_bytes) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(l.row_bytes, size - start));
    // A short last row is processed for the whole samples it holds. In a full row the padding bits
    // after the last component stay as they are.
    const std::uint64_t n = std::min<std::uint64_t>(l.components_per_row, len * 8 / l.bits_per_component);
    std::uint8_t* row = data + start;
    // Such a row has no sample beyond its first pixel, so nothing has a left neighbour.
    if (n <= l.colors) continue;
    if (decode) {
      // Left to right, since each sum needs the left neighbour already decoded.
      for (std::uint64_t k = l.colors; k < n; ++k) {
        put_sample(
            row, k, l.bits_per_component,
            (get_sample(row, k, l.bits_per_component) + get_sample(row, k - l.colors, l.bits_per_component)) &
                mask);
      }
    } else {
      // Right to left, so that the left neighbour still holds its original value when it is
      // subtracted. As colors is at least 1, the unsigned k stops the loop before it could wrap
      // below zero.
      for (std::uint64_t k = n - 1; k >= l.colors; --k) {
        put_sample(
            row, k, l.bits_per_component,
            (get_sample(row, k, l.bits_per_component) - get_sample(row, k - l.colors, l.bits_per_component)) &
                mask);
      }
    }
  }
}

// Predictor 1 is absent because both callers return before asking.
bool is_known(std::int64_t p) {
  return p == 2 || (p >= 10 && p <= 15);
}

}  // namespace

// Validates the parameters and derives the sizes both directions work with. For 5 columns of 3
// colours at 4 bits, a pixel is 12 bits and counts as 2 bytes, and a row is 60 bits and takes 8
// bytes.
std::expected<Layout, std::string> layout(const Params& p) {
  const std::int64_t bpc = p.bits_per_component;
  if (!(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16)) {
    return std::unexpected(fmt::format("invalid BitsPerComponent {}", bpc));
  }
  if (p.colors < 1 || p.colors >= 256) return std::unexpected(fmt::format("invalid Colors {}", p.colors));
  if (p.columns < 1) return std::unexpected(fmt::format("invalid Columns {}", p.columns));
  const auto cols = static_cast<std::uint64_t>(p.columns);
  const auto colors = static_cast<std::uint64_t>(p.colors);
  const auto bits = static_cast<std::uint64_t>(bpc);
  std::uint64_t comps = 0, row_bits = 0;
  // The builtin returns true when the product does not fit, so the row sizes below never come from
  // a wrapped value.
  if (__builtin_mul_overflow(cols, colors, &comps) || __builtin_mul_overflow(comps, bits, &row_bits)) {
    return std::unexpected(fmt::format("Columns {} too large", p.columns));
  }
  Layout l;
  l.bits_per_component = bits;
  l.colors = colors;
  l.bytes_per_pixel = std::max<std::uint64_t>(1, (colors * bits + 7) / 8);
  // Rounds up without adding 7 first, which could overflow when row_bits is near the top of its
  // range.
  l.row_bytes = row_bits / 8 + (row_bits % 8 != 0);
  l.components_per_row = comps;
  return l;
}

// Predictors 10 to 15 are decoded alike, because the type byte of each row decides the filter. A
// failure carries the rows decoded before it; parameter errors carry none.
std::expected<std::vector<std::uint8_t>, PartialError> decode(const Params& params,
                                                              std::vector<std::uint8_t> data,
                                                              std::string_view filter_name) {
  if (params.predictor == 1) return data;
  if (!is_known(params.predictor)) {
    return std::unexpected(PartialError{
        FilterError::Corrupt(fmt::format("invalid Predictor {}", params.predictor), std::string(filter_name)),
        {}});
  }
  auto l = layout(params);
  if (!l) return std::unexpected(PartialError{FilterError::Corrupt(l.error(), std::string(filter_name)), {}});
  if (params.predictor == 2) {
    tiff(data.data(), data.size(), *l, true);
    return data;
  }

  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  const std::size_t bpp = static_cast<std::size_t>(l->bytes_per_pixel);
  // The zeros stand for the row above the first one. Capping the size at the data length keeps a
  // huge Columns value from allocating more than the input could fill.
  std::vector<std::uint8_t> prev(static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), l->row_bytes)),
                                 0);
  std::size_t at = 0;
  while (at < data.size()) {
    const std::uint8_t type = data[at++];
    // The output at this point ends with the last row before the bad type byte, and it is handed
    // over as the partial result.
    if (type > 4) {
      return std::unexpected(PartialError{
          FilterError::Corrupt(fmt::format("invalid PNG filter type {}", type), std::string(filter_name)),
          std::move(out)});
    }
    // A truncated last row is decoded as far as it goes. A type byte with nothing after it adds no
    // output.
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(l->row_bytes, data.size() - at));
    const std::size_t base = out.size();
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + len));
    std::uint8_t* row = out.data() + base;
    for (std::size_t i = 0; i < len; ++i) {
      // The neighbours are whole pixels away in bytes, and row[i - bpp] is already decoded, so i
      // must run upwards.
      const int left = i >= bpp ? row[i - bpp] : 0;
      const int up = prev[i];
      const int upper_left = i >= bpp ? prev[i - bpp] : 0;
      // The cast keeps the sum modulo 256. For type 3 with left 100, up 101 and a stored 200, the
      // prediction is 100 and 300 becomes 44.
      row[i] = static_cast<std::uint8_t>(row[i] + png_prediction(type, left, up, upper_left));
    }
    // Only the last row can be shorter than prev, so the stale bytes left past its end are never
    // read.
    std::copy(row, row + len, prev.begin());
    at += len;
  }
  return out;
}

// Made twice, the one for processors with AVX2 chosen when the program
// starts: its loops run twice the bytes a step (Paeth's, in 32-bit lanes,
// took a twelfth of a page image export's processor time).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void png_filter_into(std::uint8_t type, const std::uint8_t* __restrict row, const std::uint8_t* __restrict prev,
                     std::size_t begin, std::size_t end, std::size_t bpp, std::uint8_t* __restrict out) {
  // One loop per type, the first pixel (nothing to its left) apart, each
  // free of branches so that it runs many bytes a step: large images filter
  // every row several times to choose.
  const std::uint8_t* x = row;
  const std::uint8_t* b = prev;
  // Keeps the split inside the range, so x[i - bpp] never reaches before the row. With begin 0,
  // end 2 and bpp 4, first is 2 and the second loop does not run. The caller must pass begin no
  // greater than end.
  const std::size_t first = std::clamp(bpp, begin, end);
  switch (type) {
    case 1:
      for (std::size_t i = begin; i < first; ++i) out[i] = x[i];
      // The left neighbour is taken from the unfiltered input rather than from out, so no step
      // depends on the one before. This is why out must not overlap row.
      for (std::size_t i = first; i < end; ++i) out[i] = static_cast<std::uint8_t>(x[i] - x[i - bpp]);
      break;
    case 2:
      for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
      break;
    case 3:
      // With left as 0 the average is half the byte above.
      for (std::size_t i = begin; i < first; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i] / 2);
      for (std::size_t i = first; i < end; ++i)
        out[i] = static_cast<std::uint8_t>(x[i] - (x[i - bpp] + b[i]) / 2);
      break;
    case 4:
      // With nothing to the left, Paeth predicts the byte above.
      for (std::size_t i = begin; i < first; ++i) out[i] = static_cast<std::uint8_t>(x[i] - b[i]);
      for (std::size_t i = first; i < end; ++i) {
        // paeth() in 16-bit lanes (every term lies within -510..510), which
        // runs twice the bytes a step of its 32-bit ones.
        const std::int16_t left = x[i - bpp], up = b[i], upper_left = b[i - bpp];
        const std::int16_t to_left = static_cast<std::int16_t>(std::abs(up - upper_left));
        const std::int16_t to_up = static_cast<std::int16_t>(std::abs(left - upper_left));
        const std::int16_t to_upper_left = static_cast<std::int16_t>(std::abs(left + up - 2 * upper_left));
        // The comparisons and their order must match paeth(), ties included, or decoding would add
        // back a different prediction.
        const std::int16_t predicted = to_left <= to_up && to_left <= to_upper_left ? left
                                       : to_up <= to_upper_left                     ? up
                                                                                     : upper_left;
        out[i] = static_cast<std::uint8_t>(x[i] - predicted);
      }
      break;
    default:
      std::copy(x + begin, x + end, out + begin);
      break;
  }
}

// Fills scratch with one encoded row, the type byte followed by as many bytes as the row has. The
// caller's buffer is reused, and its earlier contents are overwritten.
void png_filter(std::uint8_t type, std::span<const std::uint8_t> row, std::span<const std::uint8_t> prev,
                std::size_t bpp, std::vector<std::uint8_t>& scratch) {
  // An unknown type becomes 0 before it is stored, so the type byte agrees with the plain copy
  // that follows.
  if (type < 1 || type > 4) type = 0;
  const std::size_t n = row.size();
  scratch.resize(n + 1);
  scratch[0] = type;
  // The filters read a whole row above; a short one reads as zeros past its end.
  std::vector<std::uint8_t> padded;
  // Types 0 and 1 do not look at the row above, so they skip the padding. The first row arrives
  // with an empty prev and is padded to zeros, as decode() assumes.
  if (type >= 2 && prev.size() < n) {
    padded.assign(n, 0);
    std::copy(prev.begin(), prev.end(), padded.begin());
    // The span now views padded, which therefore has to outlive this block.
    prev = padded;
  }
  png_filter_into(type, row.data(), prev.data(), 0, n, bpp, scratch.data() + 1);
}

// Predictors 10 to 14 fix one filter for all rows, and 15 picks one for each row. Bad parameters
// are reported as unsupported here, where decode() calls them corrupt.
std::expected<std::vector<std::uint8_t>, FilterError> encode(const Params& params,
                                                             std::span<const std::uint8_t> data) {
  if (params.predictor == 1) return std::vector<std::uint8_t>(data.begin(), data.end());
  if (!is_known(params.predictor)) {
    return std::unexpected(FilterError::Unsupported(fmt::format("Predictor {}", params.predictor)));
  }
  auto l = layout(params);
  if (!l) return std::unexpected(FilterError::Unsupported(l.error()));
  if (params.predictor == 2) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    tiff(out.data(), out.size(), *l, false);
    return out;
  }

  // A row longer than the data behaves the same at any length, so it is cut to one byte more than
  // the data. That keeps the rounding below from overflowing and the divisor above zero.
  const std::size_t row_bytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(l->row_bytes, data.size() + 1));
  // Rounds up to count a short last row: 10 bytes in rows of 4 give 13 / 4 = 3 rows, of 4, 4 and 2
  // bytes.
  const std::size_t rows = data.empty() ? 0 : (data.size() + row_bytes - 1) / row_bytes;
  const std::size_t bpp = static_cast<std::size_t>(l->bytes_per_pixel);
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + rows);
  std::vector<std::uint8_t> scratch, best;
  std::span<const std::uint8_t> prev;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t start = r * row_bytes;
    auto row = data.subspan(start, std::min(row_bytes, data.size() - start));
    if (params.predictor <= 14) {
      png_filter(static_cast<std::uint8_t>(params.predictor - 10), row, prev, bpp, scratch);
      out.insert(out.end(), scratch.begin(), scratch.end());
    } else {
      // Starting at the largest value lets type 0 always become the first candidate.
      std::uint64_t best_cost = ~std::uint64_t{0};
      for (std::uint8_t t = 0; t <= 4; ++t) {
        png_filter(t, row, prev, bpp, scratch);
        std::uint64_t cost = 0;
        // Starts past the type byte. Filtered bytes count as signed distances from zero, so 255
        // costs 1 and 128 costs 128, and the row with the smallest sum wins.
        for (std::size_t i = 1; i < scratch.size(); ++i) {
          const auto s = static_cast<std::int8_t>(scratch[i]);
          // Negated as int, because 128 does not fit in a signed byte.
          cost += static_cast<std::uint64_t>(s < 0 ? -static_cast<int>(s) : s);
        }
        // The strict comparison gives ties to the lower type.
        if (cost < best_cost) {
          best_cost = cost;
          // The swap avoids a copy. The buffer that lands in scratch is resized and rewritten by
          // the next png_filter call.
          best.swap(scratch);
        }
      }
      out.insert(out.end(), best.begin(), best.end());
    }
    // The unfiltered row, which is what the decoder will have rebuilt by then. It is a view into
    // data, not a copy.
    prev = row;
  }
  return out;
}

}  // namespace quarn_filters::predictor
