#include "quarn_filters/flate.hpp"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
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

#include "cpu_features.hpp"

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

// Adler-32's modulus, and the bytes its sums can take before they must be
// reduced to stay within 32 bits (zlib's NMAX).
constexpr std::uint32_t kAdlerBase = 65521;
constexpr std::size_t kAdlerMost = 5552;

#if defined(__x86_64__) && defined(__GNUC__)
// Adler-32 32 bytes a step: each step adds the bytes to s1 (in four lanes)
// and, weighted 32 down to 1, to s2, while the s1 of the steps before is
// counted 32 times over at the end of a run; a run is short enough that no
// lane passes 32 bits before the sums are reduced, as zlib's are. The
// checksum of the image data of every exported page went through zlib's
// byte-at-a-time loop, a fifteenth of the export's processor time.
__attribute__((target("avx2"))) std::uint32_t adler32_avx2(std::uint32_t adler, const std::uint8_t* data,
                                                           std::size_t size) {
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  constexpr std::size_t kStep = 32;
  std::size_t steps = size / kStep;
  const __m256i weights = _mm256_set_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  while (steps > 0) {
    std::size_t n = std::min(steps, kAdlerMost / kStep);
    steps -= n;
    __m256i before = _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(s1 * n));
    __m256i sum2 = _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(s2));
    __m256i sum1 = zero;
    for (; n > 0; --n, data += kStep) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      before = _mm256_add_epi32(before, sum1);
      sum1 = _mm256_add_epi32(sum1, _mm256_sad_epu8(bytes, zero));
      sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
    }
    sum2 = _mm256_add_epi32(sum2, _mm256_slli_epi32(before, 5));
    alignas(32) std::uint32_t lanes1[8], lanes2[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes1), sum1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes2), sum2);
    std::uint64_t t1 = s1, t2 = 0;
    for (int i = 0; i < 8; ++i) {
      t1 += lanes1[i];
      t2 += lanes2[i];
    }
    s1 = static_cast<std::uint32_t>(t1 % kAdlerBase);
    s2 = static_cast<std::uint32_t>(t2 % kAdlerBase);
  }
  return static_cast<std::uint32_t>(adler32_z((s2 << 16) | s1, data, size % kStep));
}

#endif

// The two bytes zlib itself puts before a stream of this level and strategy.
std::pair<std::uint8_t, std::uint8_t> zlib_header(int level, int strategy) {
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  const unsigned flags = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | flags << 6;
  header += 31 - header % 31;
  return {std::uint8_t(header >> 8), std::uint8_t(header)};
}

// Input is handed to a block's deflater this much at a time (in whole
// units), after the window it is primed with: a thread then holds this, not
// a whole block, of the data. For levels 1 to 9 zlib's output does not
// depend on how its input is cut up, so the bytes are those of the whole
// block in one call; level 0 stores the input in pieces as long as each
// call offers, so it takes a block at once.
constexpr std::uint64_t kFeedBytes = 32 * 1024;

// One thread's raw deflater, kept across its blocks.
class BlockDeflater {
 public:
  // Room is made for the output of a block of `block` bytes.
  BlockDeflater(int level, int mem_level, int strategy, std::uint64_t block) {
    if (deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, mem_level, strategy) != Z_OK) throw std::bad_alloc();
    try {
      grow(deflateBound(&zs_, static_cast<uLong>(block)) + 64);
    } catch (...) {
      deflateEnd(&zs_);
      throw;
    }
  }
  ~BlockDeflater() { deflateEnd(&zs_); }
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // A new block of `size` bytes after `dictionary`.
  void start(std::span<const std::uint8_t> dictionary, std::uint64_t size) {
    if (deflateReset(&zs_) != Z_OK) throw std::runtime_error("deflate failed");
    if (!dictionary.empty() &&
        deflateSetDictionary(&zs_, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK)
      throw std::runtime_error("deflate failed");
    // Room for the whole block's output, so that the output never fills
    // it: a sync flush that ends exactly at the end of the room would be
    // flushed again, giving other bytes. Left uninitialised, it costs only
    // the pages the output reaches.
    produced_ = 0;
    const std::size_t bound = deflateBound(&zs_, static_cast<uLong>(size)) + 64;
    if (capacity_ < bound) grow(bound);
  }

  // The block's next `data`; `end` for its last, when a sync flush ends it
  // on a byte boundary with the stream still open, or closes the stream if
  // `last`.
  void feed(std::span<const std::uint8_t> data, bool end, bool last) {
    std::size_t offset = 0;
    for (;;) {
      const std::size_t chunk = std::min<std::size_t>(data.size() - offset, kChunk);
      const bool all_in = offset + chunk == data.size();
      const int flush = !(all_in && end) ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      zs_.next_in = const_cast<Bytef*>(data.data() + offset);
      zs_.avail_in = static_cast<uInt>(chunk);
      int rc = Z_OK;
      do {
        if (capacity_ - produced_ < 4096) grow(capacity_ * 2);
        const std::size_t room = std::min<std::size_t>(capacity_ - produced_, kChunk);
        zs_.next_out = out_.get() + produced_;
        zs_.avail_out = static_cast<uInt>(room);
        rc = deflate(&zs_, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        produced_ += room - zs_.avail_out;
      } while (flush == Z_FINISH ? rc != Z_STREAM_END : zs_.avail_out == 0);
      offset += chunk;
      if (all_in) break;
    }
  }

  // The block's output, a copy of its exact size.
  std::vector<std::uint8_t> output() const {
    return std::vector<std::uint8_t>(out_.get(), out_.get() + produced_);
  }

 private:
  void grow(std::size_t capacity) {
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::copy_n(out_.get(), produced_, bigger.get());
    out_ = std::move(bigger);
    capacity_ = capacity;
  }

  z_stream zs_{};
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t capacity_ = 0;
  std::size_t produced_ = 0;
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


std::uint32_t adler32(std::uint32_t adler, std::span<const std::uint8_t> data) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpu::has_avx2() && data.size() >= 64) return adler32_avx2(adler, data.data(), data.size());
#endif
  return static_cast<std::uint32_t>(adler32_z(adler, data.data(), data.size()));
}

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

struct Encoder::State {
  z_stream zs{};
  std::vector<std::uint8_t> out;
  bool done = false;

  // Runs the compressor over what it was given, keeping what it gives back.
  int step(int flush) {
    std::uint8_t buffer[32768];
    int rc = Z_OK;
    do {
      zs.next_out = buffer;
      zs.avail_out = sizeof buffer;
      rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return rc;
  }
};

Encoder::Encoder() : state_(std::make_unique<State>()) {
  if (deflateInit(&state_->zs, 6) != Z_OK) throw std::bad_alloc();
}

Encoder::~Encoder() { deflateEnd(&state_->zs); }

void Encoder::write(std::span<const std::uint8_t> data) {
  if (state_->done) throw std::logic_error("the stream is finished");
  std::size_t offset = 0;
  while (offset < data.size()) {
    const std::size_t chunk = std::min<std::size_t>(data.size() - offset, kChunk);
    state_->zs.next_in = const_cast<Bytef*>(data.data() + offset);
    state_->zs.avail_in = static_cast<uInt>(chunk);
    state_->step(Z_NO_FLUSH);
    offset += chunk;
  }
}

std::vector<std::uint8_t> Encoder::finish() {
  if (state_->done) throw std::logic_error("the stream is finished");
  state_->zs.next_in = nullptr;
  state_->zs.avail_in = 0;
  state_->step(Z_FINISH);
  state_->done = true;
  return std::move(state_->out);
}

struct Crew::State {
  struct Job {
    const std::function<void()>* work = nullptr;  // run by each helper that joins
    std::size_t wanted = 0;                        // helpers still to join
    std::size_t running = 0;                       // helpers inside `work`
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Job>> jobs;
  bool ending = false;
  std::vector<std::jthread> threads;

  void serve() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return ending || !jobs.empty(); });
      if (jobs.empty()) return;  // ending, with nothing left to join
      std::shared_ptr<Job> job = jobs.front();
      if (--job->wanted == 0) jobs.pop_front();
      ++job->running;
      lock.unlock();
      try {
        (*job->work)();
      } catch (...) {
        // A stream's work keeps its own failures; the helper serves on.
      }
      lock.lock();
      --job->running;
      changed.notify_all();
    }
  }
};

Crew::Crew(unsigned helpers) : state_(std::make_unique<State>()) {
  const unsigned n = std::min(helpers, kMaxThreads - 1);
  state_->threads.reserve(n);
  try {
    for (unsigned i = 0; i < n; ++i)
      state_->threads.push_back(quarn_platform::thread::spawn("quarn-deflate", [s = state_.get()] { s->serve(); }));
  } catch (const std::system_error&) {
    // The helpers started serve; a stream's calling thread does the rest.
  }
}

Crew::~Crew() {
  {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
  }
  state_->changed.notify_all();
  state_->threads.clear();  // joins
}

unsigned Crew::helpers() const { return static_cast<unsigned>(state_->threads.size()); }

void Crew::run(std::size_t helpers, const std::function<void()>& beside, const std::function<void()>& here) const {
  State& s = *state_;
  helpers = std::min<std::size_t>(helpers, s.threads.size());
  if (helpers == 0) {
    here();
    return;
  }
  auto job = std::make_shared<State::Job>();
  job->work = &beside;
  job->wanted = helpers;
  {
    std::lock_guard lock(s.mutex);
    s.jobs.push_back(job);
  }
  s.changed.notify_all();
  // Then what no helper has begun is not begun, and those that began are
  // waited for, even when the caller's own share throws.
  struct Withdraw {
    State& s;
    const std::shared_ptr<State::Job>& job;
    ~Withdraw() {
      std::unique_lock lock(s.mutex);
      if (job->wanted > 0) std::erase(s.jobs, job);
      job->wanted = 0;
      s.changed.wait(lock, [&] { return job->running == 0; });
    }
  } withdraw{s, job};
  here();
}

std::vector<std::vector<std::uint8_t>> encode_block_pieces(std::uint64_t size, const BlockSource& source,
                                                           const BlockOptions& options) {
  if (options.level < Z_DEFAULT_COMPRESSION || options.level > Z_BEST_COMPRESSION)
    throw std::invalid_argument("compression level out of range");
  if (options.mem_level < 1 || options.mem_level > MAX_MEM_LEVEL)
    throw std::invalid_argument("compression memory level out of range");
  const int strategy = options.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  const std::uint64_t unit = std::max<std::uint64_t>(options.unit, 1);
  const std::uint64_t block = std::max<std::uint64_t>(kBlockBytes / unit, 1) * unit;
  const std::uint64_t blocks = std::max<std::uint64_t>((size + block - 1) / block, 1);
  const std::uint64_t feed =
      options.level == Z_NO_COMPRESSION ? block : std::max<std::uint64_t>(kFeedBytes / unit, 1) * unit;
  // The window a block is primed with is read on its own, then the block
  // a feed at a time, into the same bytes.
  const std::uint64_t buffer = std::min(size, std::max(kWindow, feed));

  // The zlib header, the blocks, the Adler-32.
  std::vector<std::vector<std::uint8_t>> pieces(blocks + 2);
  std::vector<uLong> checks(blocks, 1);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;

  // Each thread's compressor and buffers, made here on the calling thread:
  // its allocator then serves them, largely from memory the caller has
  // freed, where each new thread would map fresh memory of its own.
  struct Worker {
    Worker(int level, int mem_level, int strategy, std::uint64_t block, std::uint64_t buffer)
        : deflater(level, mem_level, strategy, block),
          bytes(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(buffer))) {}
    BlockDeflater deflater;
    std::unique_ptr<std::uint8_t[]> bytes;
  };
  const auto threads = static_cast<std::size_t>(std::min<std::uint64_t>(thread_count(options.threads), blocks));
  std::vector<std::unique_ptr<Worker>> workers;
  workers.reserve(threads);
  const std::size_t made = options.crew ? 1 : threads;
  for (std::size_t i = 0; i < made; ++i)
    workers.push_back(std::make_unique<Worker>(options.level, options.mem_level, strategy, block, buffer));

  // Each thread takes the next block until none is left or one failed.
  auto work = [&](Worker& worker) {
    try {
      BlockDeflater& deflater = worker.deflater;
      std::uint8_t* const bytes = worker.bytes.get();
      while (!stop) {
        const std::uint64_t k = next++;
        if (k >= blocks) break;
        const std::uint64_t begin = k * block;
        const std::uint64_t end = std::min(size, begin + block);
        const std::uint64_t primed = std::min(begin, kWindow);
        const std::span<std::uint8_t> window(bytes, static_cast<std::size_t>(primed));
        source(begin - primed, window);
        deflater.start(window, end - begin);
        uLong check = 1;
        for (std::uint64_t at = begin;;) {
          const std::uint64_t take = std::min(end - at, feed);
          const std::span<std::uint8_t> span(bytes, static_cast<std::size_t>(take));
          source(at, span);
          check = adler32(static_cast<std::uint32_t>(check), span);
          at += take;
          deflater.feed(span, at == end, k + 1 == blocks);
          if (at == end) break;
        }
        pieces[k + 1] = deflater.output();
        checks[k] = check;
      }
    } catch (...) {
      stop = true;
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  if (options.crew && threads > 1) {
    // A crew's helper keeps its compressor from one stream to the next
    // of the same settings (a reset compressor compresses as a new one
    // does); one that joins when no block is left makes none, and one
    // that cannot make one leaves its share to the others.
    const std::function<void()> help = [&] {
      thread_local std::unique_ptr<Worker> kept;
      thread_local std::array<std::uint64_t, 5> kept_for{};
      const std::array<std::uint64_t, 5> settings{std::uint64_t(options.level + 1), std::uint64_t(options.mem_level),
                                                  std::uint64_t(strategy), block, buffer};
      if (stop || next.load() >= blocks) return;
      if (!kept || kept_for != settings) {
        kept.reset();
        try {
          kept = std::make_unique<Worker>(options.level, options.mem_level, strategy, block, buffer);
        } catch (...) {
          return;
        }
        kept_for = settings;
      }
      work(*kept);
    };
    options.crew->run(threads - 1, help, [&] { work(*workers[0]); });
  } else {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    // A thread the system refuses leaves its share to the others.
    try {
      while (helpers.size() + 1 < threads) {
        Worker& worker = *workers[helpers.size() + 1];
        helpers.push_back(quarn_platform::thread::spawn("quarn-deflate", [&work, &worker] { work(worker); }));
      }
    } catch (const std::system_error&) {
    }
    work(*workers[0]);
  }
  if (failure) std::rethrow_exception(failure);
  workers.clear();

  const auto [cmf, flg] = zlib_header(options.level, strategy);
  pieces.front() = {cmf, flg};
  uLong check = checks[0];
  for (std::uint64_t k = 1; k < blocks; ++k)
    check = adler32_combine(check, checks[k], static_cast<z_off_t>(std::min(size, (k + 1) * block) - k * block));
  for (int shift = 24; shift >= 0; shift -= 8) pieces.back().push_back(std::uint8_t(check >> shift));
  return pieces;
}

std::vector<std::uint8_t> encode_blocks(std::uint64_t size, const BlockSource& source,
                                        const BlockOptions& options) {
  auto pieces = encode_block_pieces(size, source, options);
  std::size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (auto& piece : pieces) {
    out.insert(out.end(), piece.begin(), piece.end());
    std::vector<std::uint8_t>().swap(piece);
  }
  return out;
}

}  // namespace quarn_filters::flate
