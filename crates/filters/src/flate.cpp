#include "quarn_filters/flate.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quarn_filters::flate {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

PartialError corrupt(std::string msg, std::vector<std::uint8_t> out) {
  return PartialError{FilterError::Corrupt(std::move(msg), "FlateDecode"), std::move(out)};
}

// zlib counts in 32-bit fields; feed it at most this much per step.
constexpr std::uint64_t kChunk = 1u << 30;

}  // namespace

std::expected<std::vector<std::uint8_t>, PartialError> inflate_raw(std::span<const std::uint8_t> data,
                                                                   std::uint64_t limit) {
  // The output never holds more than limit + 1 bytes, so a small input that
  // expands hugely is stopped as soon as it passes the limit.
  const std::uint64_t ceiling = limit == kMax ? kMax : limit + 1;
  std::vector<std::uint8_t> out;

  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  struct Ender {
    z_stream* zs;
    ~Ender() { inflateEnd(zs); }
  } ender{&zs};

  // zlib writes into a small window that is appended to the output, so the
  // output grows without zero-filling space it is about to overwrite.
  std::uint8_t window[65536];
  std::uint64_t consumed = 0;
  const std::uint64_t total = data.size();
  for (;;) {
    if (out.size() == out.capacity()) {
      if (out.size() >= ceiling)
        return std::unexpected(PartialError{FilterError::TooLarge(limit), std::move(out)});
      const std::uint64_t grow =
          std::max<std::uint64_t>({4096, total > kMax / 2 ? kMax : total * 2, out.size()});
      const std::uint64_t next = ceiling - out.size() <= grow ? ceiling : out.size() + grow;
      out.reserve(static_cast<std::size_t>(next));
    }
    const std::uint64_t in_avail = std::min(total - consumed, kChunk);
    const std::uint64_t out_avail = std::min<std::uint64_t>(out.capacity() - out.size(), sizeof window);
    zs.next_in = const_cast<Bytef*>(data.data() + consumed);
    zs.avail_in = static_cast<uInt>(in_avail);
    zs.next_out = window;
    zs.avail_out = static_cast<uInt>(out_avail);
    int rc = inflate(&zs, Z_NO_FLUSH);
    const std::uint64_t step_in = in_avail - zs.avail_in;
    const std::uint64_t step_out = out_avail - zs.avail_out;
    consumed += step_in;
    out.insert(out.end(), window, window + step_out);

    if (out.size() > limit) {
      out.resize(static_cast<std::size_t>(limit));
      return std::unexpected(PartialError{FilterError::TooLarge(limit), std::move(out)});
    }
    if (rc == Z_NEED_DICT) {
      return std::unexpected(corrupt("deflate decompression error: requires a dictionary", std::move(out)));
    }
    if (rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      return std::unexpected(corrupt("deflate decompression error", std::move(out)));
    }
    if (rc == Z_STREAM_END) return out;
    const bool full = zs.avail_out == 0;
    const bool remains = consumed < total;
    const bool go_on = step_in > 0 ? (remains || full) : (full || (remains && step_out > 0));
    if (!go_on) return std::unexpected(corrupt("unexpected end of deflate data", std::move(out)));
  }
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 64);
  z_stream zs{};
  if (deflateInit(&zs, 6) != Z_OK) throw std::bad_alloc();
  std::uint8_t buffer[32768];
  std::size_t offset = 0;
  int rc = Z_OK;
  do {
    const std::size_t chunk = std::min<std::size_t>(data.size() - offset, kChunk);
    zs.next_in = const_cast<Bytef*>(data.data() + offset);
    zs.avail_in = static_cast<uInt>(chunk);
    const bool last = offset + chunk == data.size();
    do {
      zs.next_out = buffer;
      zs.avail_out = sizeof buffer;
      rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
    } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
    offset += chunk;
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

}  // namespace quarn_filters::flate
