#include "quarn_filters/flate.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "quarn_platform/thread.hpp"

namespace quarn_filters::flate {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

PartialError corrupt(std::string msg, std::vector<std::uint8_t> out) {
  return PartialError{FilterError::Corrupt(std::move(msg), "FlateDecode"), std::move(out)};
}

// zlib counts in 32-bit fields; feed it at most this much per step.
constexpr std::uint64_t kChunk = 1u << 30;

// Deflate keeps this much history; a block primed with more gains nothing.
constexpr std::uint64_t kWindow = 32768;

// The two bytes zlib itself puts before a stream of this level and strategy.
std::pair<std::uint8_t, std::uint8_t> zlib_header(int level, int strategy) {
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  const unsigned flags = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | flags << 6;
  header += 31 - header % 31;
  return {std::uint8_t(header >> 8), std::uint8_t(header)};
}

// One thread's raw deflater, kept across its blocks.
class BlockDeflater {
 public:
  BlockDeflater(int level, int strategy) {
    if (deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) throw std::bad_alloc();
  }
  ~BlockDeflater() { deflateEnd(&zs_); }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // `data` deflated after `dictionary`; a sync flush ends it on a byte
  // boundary with the stream still open, unless it is the last.
  std::vector<std::uint8_t> deflate_block(std::span<const std::uint8_t> dictionary,
                                          std::span<const std::uint8_t> data, bool last) {
    if (deflateReset(&zs_) != Z_OK) throw std::runtime_error("deflate failed");
    if (!dictionary.empty() &&
        deflateSetDictionary(&zs_, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK)
      throw std::runtime_error("deflate failed");
    const std::size_t bound = deflateBound(&zs_, static_cast<uLong>(data.size())) + 64;
    if (scratch_.size() < bound) scratch_.resize(bound);
    std::size_t produced = 0;
    std::size_t offset = 0;
    for (;;) {
      const std::size_t chunk = std::min<std::size_t>(data.size() - offset, kChunk);
      const bool all_in = offset + chunk == data.size();
      const int flush = !all_in ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      zs_.next_in = const_cast<Bytef*>(data.data() + offset);
      zs_.avail_in = static_cast<uInt>(chunk);
      int rc = Z_OK;
      do {
        if (scratch_.size() - produced < 4096) scratch_.resize(scratch_.size() * 2);
        const std::size_t room = std::min<std::size_t>(scratch_.size() - produced, kChunk);
        zs_.next_out = scratch_.data() + produced;
        zs_.avail_out = static_cast<uInt>(room);
        rc = deflate(&zs_, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        produced += room - zs_.avail_out;
      } while (flush == Z_FINISH ? rc != Z_STREAM_END : zs_.avail_out == 0);
      offset += chunk;
      if (all_in) break;
    }
    // A copy of the exact size: the scratch stays as large as a block needs.
    return std::vector<std::uint8_t>(scratch_.begin(),
                                     scratch_.begin() + static_cast<std::ptrdiff_t>(produced));
  }

 private:
  z_stream zs_{};
  std::vector<std::uint8_t> scratch_;
};

unsigned thread_count(unsigned asked) {
  const unsigned n = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
  return std::min(n, kMaxThreads);
}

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

namespace {

// One compressor a thread, reset for each use: setting up a compressor
// allocates a quarter of a megabyte, which for the many small streams of a
// save cost more than compressing them. A reset stream compresses exactly
// as a new one does.
class ThreadDeflater {
 public:
  ThreadDeflater() = default;
  ~ThreadDeflater() {
    if (ready_) deflateEnd(&zs_);
  }
  ThreadDeflater(const ThreadDeflater&) = delete;
  ThreadDeflater& operator=(const ThreadDeflater&) = delete;

  // The compressor at the start of a new stream; one that could not be set
  // up is tried again on the next use.
  z_stream& fresh() {
    if (!ready_) {
      zs_ = z_stream{};
      if (deflateInit(&zs_, 6) != Z_OK) throw std::bad_alloc();
      ready_ = true;
    } else if (deflateReset(&zs_) != Z_OK) {
      throw std::runtime_error("deflate failed");
    }
    return zs_;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
};

}  // namespace

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 64);
  thread_local ThreadDeflater deflater;
  z_stream& zs = deflater.fresh();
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
  return out;
}

std::vector<std::uint8_t> encode_blocks(std::uint64_t size, const BlockSource& source,
                                        const BlockOptions& options) {
  if (options.level < Z_DEFAULT_COMPRESSION || options.level > Z_BEST_COMPRESSION)
    throw std::invalid_argument("compression level out of range");
  const int strategy = options.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  const std::uint64_t unit = std::max<std::uint64_t>(options.unit, 1);
  const std::uint64_t block = std::max<std::uint64_t>(kBlockBytes / unit, 1) * unit;
  const std::uint64_t blocks = std::max<std::uint64_t>((size + block - 1) / block, 1);
  const std::uint64_t buffer = std::min(size, block + kWindow);

  std::vector<std::vector<std::uint8_t>> pieces(blocks);
  std::vector<uLong> checks(blocks, 1);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;

  // Each thread takes the next block until none is left or one failed.
  auto work = [&] {
    try {
      BlockDeflater deflater(options.level, strategy);
      const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(buffer));
      while (!stop) {
        const std::uint64_t k = next++;
        if (k >= blocks) break;
        const std::uint64_t begin = k * block;
        const std::uint64_t end = std::min(size, begin + block);
        const std::uint64_t primed = std::min(begin, kWindow);
        const std::span<std::uint8_t> span(bytes.get(), static_cast<std::size_t>(primed + end - begin));
        source(begin - primed, span);
        const auto data = span.subspan(static_cast<std::size_t>(primed));
        pieces[k] =
            deflater.deflate_block(span.first(static_cast<std::size_t>(primed)), data, k + 1 == blocks);
        checks[k] = adler32_z(1, data.data(), data.size());
      }
    } catch (...) {
      stop = true;
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    const std::uint64_t threads = std::min<std::uint64_t>(thread_count(options.threads), blocks);
    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    // A thread the system refuses leaves its share to the others.
    try {
      while (helpers.size() + 1 < threads)
        helpers.push_back(quarn_platform::thread::spawn("quarn-deflate", [&work] { work(); }));
    } catch (const std::system_error&) {
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);

  std::size_t total = 6;
  for (const auto& piece : pieces) total += piece.size();
  std::vector<std::uint8_t> out;
  out.reserve(total);
  const auto [cmf, flg] = zlib_header(options.level, strategy);
  out.push_back(cmf);
  out.push_back(flg);
  uLong check = checks[0];
  for (std::uint64_t k = 0; k < blocks; ++k) {
    out.insert(out.end(), pieces[k].begin(), pieces[k].end());
    std::vector<std::uint8_t>().swap(pieces[k]);
    if (k > 0)
      check = adler32_combine(check, checks[k],
                              static_cast<z_off_t>(std::min(size, (k + 1) * block) - k * block));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(check >> shift));
  return out;
}

}  // namespace quarn_filters::flate
