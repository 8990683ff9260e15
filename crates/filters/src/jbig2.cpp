/*
 * Codes a two-level image losslessly as two JBIG2 segments, page information first and then one
 * generic region covering the page. encode_jbig2_generic checks the size, then has code_generic
 * pull unpacked rows through a callback and feed each pixel to an arithmetic coder. The finished
 * bytes are wrapped by generic_region and framed by segment_of. What the headers declare has to
 * agree with how code_generic forms its contexts, or a decoder loses step with the coded data.
 */
#include "quarn_filters/jbig2.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "jbig2_internal.hpp"

namespace quarn_filters::jbig2 {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Context lookups reach four samples left and three right of the current one, so this many zero
// bytes on each side let edge pixels be coded without bounds checks.
constexpr std::size_t kMargin = 4;
// The typical-prediction bit's context: the neighbourhood pattern that a
// standard decoder uses for it, expressed in this coder's bit order.
constexpr std::uint32_t kTypicalContext = 0xC935;

}  // namespace

// The count and retain bits share one byte: two referred segments, only the second flagged, with
// `retain` set give 0x40 | 0x04 | 0x01 = 0x45. Referred numbers take one byte each, the JBIG2 form
// for segments numbered up to 256.
void segment_of(Bytes& out, std::uint8_t page, std::uint32_t number, std::uint8_t type,
                std::span<const Referred> referred, bool retain, std::span<const std::uint8_t> data) {
  const std::size_t count = std::min<std::size_t>(referred.size(), 4);
  put32(out, number);
  out.push_back(type & 0x3F);
  std::uint8_t flags = static_cast<std::uint8_t>((count << 5) | (retain ? 1 : 0));
  for (std::size_t i = 0; i < count; ++i) {
    if (referred[i].second) flags |= static_cast<std::uint8_t>(1u << (i + 1));
  }
  out.push_back(flags);
  for (std::size_t i = 0; i < count; ++i) out.push_back(referred[i].first);
  out.push_back(page);
  put32(out, data.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void page_information(Bytes& out, std::uint32_t width, std::uint32_t height) {
  put32(out, width);
  put32(out, height);
  put32(out, 0);
  put32(out, 0);
  out.push_back(0x01);
  out.push_back(0x00);
  out.push_back(0x00);
}

void region_information(Bytes& out, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                        std::uint32_t y) {
  put32(out, width);
  put32(out, height);
  put32(out, x);
  put32(out, y);
  out.push_back(0);
}

// These four adaptive pixels are the ones code_generic reads as u[3], u[-3], v[2] and v[-2];
// change both together.
void at_pixels(Bytes& out) {
  for (std::uint8_t b : {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}) out.push_back(b);
}

Bytes generic_region(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y,
                     std::span<const std::uint8_t> coded) {
  Bytes out;
  // 17 bytes of region information, one of flags and eight for the adaptive pixels make 26.
  out.reserve(26 + coded.size());
  region_information(out, width, height, x, y);
  // This flag announces typical prediction, so `coded` must come from code_generic with
  // `typical_prediction` on.
  out.push_back(0x08);
  at_pixels(out);
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

void code_generic(mq::MqEncoder& coder, std::vector<mq::State>& contexts, const RowSource& rows,
                  std::uint32_t width, std::uint32_t height, bool typical_prediction) {
  // One state for each 16-bit context; states already in the vector are kept, so adaptation can
  // carry over from an earlier call.
  contexts.resize(65536);
  const std::size_t stride = width + 2 * kMargin;
  Bytes buf(3 * stride, 0);
  std::uint8_t* above2 = buf.data() + kMargin;
  std::uint8_t* above1 = above2 + stride;
  std::uint8_t* cur = above1 + stride;
  int ltp = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    // `cur` may still hold an older row, so the callback must write all `width` samples, each 0 or
    // 1; a larger value would spill into other context bits.
    rows(y, cur);
    if (typical_prediction) {
      // The first row is compared with zeros, so a blank top row counts as typical.
      const int typical = std::memcmp(cur, above1, width) == 0 ? 1 : 0;
      // Codes whether the flag changed, not the flag: rows with typical 0, 1, 1, 0 send 0, 1, 0,
      // 1. A typical row sends nothing more.
      coder.encode(contexts[kTypicalContext], typical ^ ltp);
      ltp = typical;
    }
    if (!(typical_prediction && ltp)) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* c = cur + x;
        const std::uint8_t* u = above1 + x;
        const std::uint8_t* v = above2 + x;
        // With only the left neighbour and the pixel directly above set, the context is 1 | 1 << 6
        // = 65.
        const std::uint32_t ctx =
            std::uint32_t{c[-1]} | std::uint32_t{c[-2]} << 1 | std::uint32_t{c[-3]} << 2 |
            std::uint32_t{c[-4]} << 3 | std::uint32_t{u[-2]} << 4 | std::uint32_t{u[-1]} << 5 |
            std::uint32_t{u[0]} << 6 | std::uint32_t{u[1]} << 7 | std::uint32_t{u[2]} << 8 |
            std::uint32_t{v[-1]} << 9 | std::uint32_t{v[0]} << 10 | std::uint32_t{v[1]} << 11 |
            std::uint32_t{u[3]} << 12 | std::uint32_t{u[-3]} << 13 | std::uint32_t{v[2]} << 14 |
            std::uint32_t{v[-2]} << 15;
        coder.encode(contexts[ctx], c[0]);
      }
    }
    // The current row becomes the row above; the oldest buffer is reused.
    std::uint8_t* oldest = above2;
    above2 = above1;
    above1 = cur;
    cur = oldest;
  }
}

std::expected<void, FilterError> check_image(std::span<const std::uint8_t> data, std::uint32_t width,
                                             std::uint32_t height) {
  // 16384 × 16384 is exactly the limit and passes. Bounding the width first also keeps `width + 7`
  // below from wrapping.
  if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
      std::uint64_t{width} * height > 268435456) {
    return std::unexpected(
        FilterError::Unsupported(fmt::format("JBIG2 encoding of {} \u00d7 {} samples", width, height)));
  }
  const std::uint64_t need = std::uint64_t{(width + 7) / 8} * height;
  if (data.size() < need) {
    return std::unexpected(FilterError::Corrupt(
        fmt::format("{} bytes for {} rows of {} samples", data.size(), height, width), "JBIG2Decode"));
  }
  return {};
}

std::expected<Bytes, FilterError> encode_jbig2_generic(std::span<const std::uint8_t> data,
                                                       std::uint32_t width, std::uint32_t height) {
  if (auto checked = check_image(data, width, height); !checked) return std::unexpected(checked.error());
  const std::size_t stride = (width + 7) / 8;
  mq::MqEncoder coder;
  std::vector<mq::State> contexts(65536, 0);
  code_generic(
      coder, contexts,
      [&](std::uint32_t y, std::uint8_t* row) {
        const std::uint8_t* src = data.data() + stride * y;
        // Unpacks from the highest bit down and inverts, since JBIG2 codes black as 1: a first
        // byte of 0x7F gives 1, then seven zeros.
        for (std::uint32_t x = 0; x < width; ++x) row[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ^ 1;
      },
      width, height, true);
  const Bytes coded = coder.finish();

  Bytes out;
  Bytes info;
  page_information(info, width, height);
  segment_of(out, 1, 0, kPageInformation, {}, false, info);
  const Bytes region = generic_region(width, height, 0, 0, coded);
  segment_of(out, 1, 1, kImmediateLosslessGenericRegion, {}, false, region);
  return out;
}

}  // namespace quarn_filters::jbig2
