// libpng reports errors through a callback that must not return: ours
// records the reason and longjmps to the frame that called in. Those frames
// (read_run, write_run) hold nothing with a destructor.
//
// A large image is not written through libpng, which compresses on one
// thread: its rows are filtered here exactly as libpng filters them, cut
// into blocks of whole rows, compressed on several threads into the pieces
// of one zlib stream (flate::encode_block_pieces) and framed as chunks here.
// Rows filtered with the Up-first trial are written here too, at any size,
// compressed in one stream as they are filtered.

#include "quarn_filters/codec/png.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "quarn_filters/codec/exif.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_filters/predictor.hpp"
#include "../cpu_features.hpp"

namespace quarn_filters::codec::png {

namespace {

struct Io {
  std::span<const std::uint8_t> input;
  std::size_t at = 0;
  Bytes* output = nullptr;
  bool output_full = false;
  char message[256] = {0};
};

void on_error(png_structp png, png_const_charp text) {
  auto* io = static_cast<Io*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

void read_fn(png_structp png, png_bytep out, png_size_t length) {
  auto* io = static_cast<Io*>(png_get_io_ptr(png));
  if (io->input.size() - io->at < length) png_error(png, "the PNG file is truncated");
  std::memcpy(out, io->input.data() + io->at, length);
  io->at += length;
}

void write_fn(png_structp png, png_bytep data, png_size_t size) {
  auto* io = static_cast<Io*>(png_get_io_ptr(png));
  try {
    io->output->insert(io->output->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    io->output_full = true;
  } catch (const std::length_error&) {
    io->output_full = true;
  }
  // Outside the handler: the error jumps, and a jump must not leave a catch.
  if (io->output_full) png_error(png, "not enough memory");
}
void flush_fn(png_structp) {}

enum class Stop : std::uint8_t { None, TooLarge, NoMemory };

struct ReadRun {
  Image* out;
  std::uint64_t limit;
  Stop stop = Stop::None;
  png_bytep* rows = nullptr;  // freed by the caller
};

// Every libpng call here may jump back to the setjmp below.
bool read_run(png_structp png, png_infop info, ReadRun& run) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_chunk_malloc_max(png, 67108864);
  png_read_info(png, info);
  png_uint_32 res_x = 0, res_y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER && res_x && res_y)
    run.out->phys_per_metre = std::make_pair(std::uint32_t(res_x), std::uint32_t(res_y));
  png_charp icc_name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_len = 0;
  if (png_get_iCCP(png, info, &icc_name, &compression, &profile, &profile_len) && profile)
    run.out->icc = Bytes(profile, profile + profile_len);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::uint64_t width = png_get_image_width(png, info);
  const std::uint64_t height = png_get_image_height(png, info);
  const std::uint64_t rowbytes = png_get_rowbytes(png, info);
  Pixels& px = run.out->pixels;
  px.width = static_cast<std::uint32_t>(width);
  px.height = static_cast<std::uint32_t>(height);
  px.channels = png_get_channels(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    run.out->palette_output = true;
    return true;
  }
  if (rowbytes != width * px.channels) png_error(png, "unexpected PNG row layout");
  if (rowbytes * height > 2147483648ull) {
    run.stop = Stop::TooLarge;
    return false;
  }
  if (!reserve(px.data, rowbytes * height, run.limit)) {
    run.stop = Stop::NoMemory;
    return false;
  }
  run.rows = static_cast<png_bytep*>(std::malloc(std::max<std::uint64_t>(height, 1) * sizeof(png_bytep)));
  if (!run.rows) {
    run.stop = Stop::NoMemory;
    return false;
  }
  for (std::uint64_t y = 0; y < height; ++y) run.rows[y] = px.data.data() + y * rowbytes;
  png_read_image(png, run.rows);
  return true;
}

// Every libpng call here may jump back to the setjmp below.
bool header_run(png_structp png, png_infop info, Header& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_chunk_malloc_max(png, 67108864);
  // Any size the format allows is reported, so that the caller's own limits
  // decide; nothing is allocated for the samples here.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  png_uint_32 length = 0;
  png_bytep block = nullptr;
  if (png_get_eXIf_1(png, info, &length, &block) && block) out.orientation = exif::orientation({block, length});
  return true;
}

// The file's colour type for 1 to 4 channels a pixel.
constexpr int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};

struct WriteRun {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;
  bool drop_alpha;
  const std::uint8_t* samples;
  const EncodeOptions* options;
};

// Every libpng call here may jump back to the setjmp below.
bool write_run(png_structp png, png_infop info, Io& io, const WriteRun& run) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &io, write_fn, flush_fn);
  // The format allows 2^31 - 1 pixels a side; libpng's own default cap is lower.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  const std::uint32_t written = run.drop_alpha ? run.channels - 1 : run.channels;
  png_set_IHDR(png, info, run.width, run.height, 8, kColorTypes[written - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, run.options->level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 run.options->filters == Filters::None
                     ? PNG_FILTER_NONE
                     : PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  png_write_info(png, info);
  // Rows keep their alpha byte, which the encoder strips.
  if (run.drop_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::size_t stride = std::size_t(run.width) * run.channels;
  for (std::uint32_t y = 0; y < run.height; ++y)
    png_write_row(png, const_cast<png_bytep>(run.samples + std::size_t(y) * stride));
  png_write_end(png, info);
  return true;
}

// What follows writes a large image without libpng, in the same rows.

// The image's rows, filtered as libpng filters them, for any range of the
// filtered bytes: each row depends only on itself and the one above, so
// blocks are made apart on their own threads.
// The colour of `width` RGBA pixels, the alpha dropped. Each pixel's four
// bytes are moved whole: the alpha lands on the next pixel's first byte,
// which that pixel's own move then writes.
void drop_alpha_plain(const std::uint8_t* __restrict src, std::uint8_t* __restrict out, std::uint32_t from,
                      std::uint32_t width) {
  for (std::uint32_t x = from; x + 1 < width; ++x) std::memcpy(out + 3 * x, src + 4 * x, 4);
  if (width > from) std::memcpy(out + 3 * (width - 1), src + 4 * (width - 1), 3);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels a step with one byte shuffle, 16 bytes stored where 12 are
// kept (the next step's store writes the rest again): the move a pixel at a
// time was most of the rows' filtering for a page of RGBA.
__attribute__((target("ssse3"))) void drop_alpha_ssse3(const std::uint8_t* __restrict src,
                                                      std::uint8_t* __restrict out, std::uint32_t width) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::uint32_t x = 0;
  // The last store of 16 bytes at out + 3x stays within the 3 * width.
  for (; x + 6 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * std::size_t(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * std::size_t(x)), _mm_shuffle_epi8(pixels, order));
  }
  drop_alpha_plain(src, out, x, width);
}

#endif

void drop_alpha(const std::uint8_t* __restrict src, std::uint8_t* __restrict out, std::uint32_t width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpu::has_ssse3()) return drop_alpha_ssse3(src, out, width);
#endif
  drop_alpha_plain(src, out, 0, width);
}

// The sum of the bytes read as signed magnitudes (128 both ways), of at
// most 2^24 bytes. Made twice, as the filters are (png_filter_into), the one
// for processors with AVX2 chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
std::uint32_t magnitude_sum(const std::uint8_t* c, std::size_t n) {
  std::uint32_t part = 0;
  for (std::size_t i = 0; i < n; ++i) part += std::min(c[i], static_cast<std::uint8_t>(-c[i]));
  return part;
}

struct FilteredRows {
  const std::uint8_t* samples;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;  // a pixel's bytes in the samples
  std::uint32_t bpp;       // a pixel's bytes in the file: the alpha may be dropped
  int filters;             // the PNG_FILTER_* bits libpng tries on each row

  std::size_t row_bytes() const { return std::size_t(width) * bpp; }
  std::uint64_t line() const { return row_bytes() + 1; }  // with the filter byte

  // One thread's rows: the file's samples of a row and the one above it
  // (when the alpha is dropped they are copies, the last row's kept as the
  // next one's row above), and filtered candidates.
  struct Scratch {
    std::vector<std::uint8_t> row, up, zeros, candidate, best;
    std::uint64_t held = std::numeric_limits<std::uint64_t>::max();  // the row in `row`
  };

  // The file's samples of row y: the caller's own, or a copy into `copy`
  // without the alpha.
  std::span<const std::uint8_t> load(std::uint64_t y, std::vector<std::uint8_t>& copy) const {
    const std::uint8_t* src = samples + y * width * channels;
    if (bpp == channels) return {src, row_bytes()};
    copy.resize(row_bytes());
    std::uint8_t* __restrict out = copy.data();
    // Spelled out for the two layouts that drop an alpha, so that each is
    // a loop of plain byte moves rather than a call a pixel.
    if (channels == 4) {
      drop_alpha(src, out, width);
    } else {
      for (std::uint32_t x = 0; x < width; ++x) out[x] = src[2 * x];
    }
    return copy;
  }

  // Rows y - 1 (zeros above the first, as the filter reads a short row)
  // and y. Copies move along rather than being made twice when the rows
  // come in order.
  std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> rows_at(std::uint64_t y,
                                                                                  Scratch& s) const {
    std::span<const std::uint8_t> up;
    if (y == 0) {
      s.zeros.assign(row_bytes(), 0);
      up = s.zeros;
    } else if (bpp != channels && s.held == y - 1) {
      s.up.swap(s.row);
      up = s.up;
    } else {
      up = load(y - 1, s.up);
    }
    const auto row = load(y, s.row);
    s.held = y;
    return {up, row};
  }

  // Row y (not the first) filtered into `out` when it repeats the row
  // above, as a page's blank lines do, without trying each filter: Up makes
  // it all zeros, a sum nothing after it beats, and Sub, tried before it,
  // ties only for a row of zeros, which it then keeps. False, with nothing
  // written, for another row.
  bool same_as_above(std::uint64_t y, Scratch& s, std::uint8_t* out) const {
    const std::size_t stride = std::size_t(width) * channels;
    const std::uint8_t* src = samples + y * stride;
    if (std::memcmp(src, src - stride, stride) != 0) return false;
    std::span<const std::uint8_t> row;
    if (bpp == channels) {
      row = {src, row_bytes()};
    } else {
      // The copy of the row above is this row's too.
      if (s.held != y - 1 && s.held != y) load(y, s.row);
      s.held = y;
      row = s.row;
    }
    const bool zeros = std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
    out[0] = zeros ? 1 : 2;
    std::memset(out + 1, 0, row.size());
    return true;
  }

  // Row y filtered (its type byte first) into `out`. The filters are tried
  // in libpng's order on the same measure, the sum of the filtered bytes
  // read as signed magnitudes, and a later one wins only when strictly
  // less: each row gets the filter libpng gives it. A candidate is made a
  // stretch at a time and dropped as soon as its sum so far cannot win.
  void filter(std::uint64_t y, Scratch& s, std::uint8_t* out) const {
    if (filters == PNG_FILTER_NONE) {
      out[0] = 0;
      const auto row = load(y, s.row);
      s.held = y;
      std::memcpy(out + 1, row.data(), row.size());
      return;
    }
    if (y > 0 && (filters & PNG_FILTER_SUB) && (filters & PNG_FILTER_UP) && same_as_above(y, s, out)) return;
    const auto [up, row] = rows_at(y, s);
    const std::size_t n = row.size();
    static constexpr std::pair<int, std::uint8_t> kOrder[] = {
        {PNG_FILTER_SUB, 1}, {PNG_FILTER_UP, 2}, {PNG_FILTER_AVG, 3}, {PNG_FILTER_PAETH, 4}};
    for (const auto& [bit, type] : kOrder) {
      if (filters == bit) {
        out[0] = type;
        predictor::png_filter_into(type, row.data(), up.data(), 0, n, bpp, out + 1);
        return;
      }
    }
    std::uint8_t types[4];
    std::size_t count = 0;
    for (const auto& [bit, type] : kOrder)
      if (filters & bit) types[count++] = type;
    out[0] = least_sum(row, up, {types, count}, false, s);
    std::memcpy(out + 1, s.best.data(), n);
  }

  // The type among `types`, tried in order, whose filtered row has the least
  // sum of its bytes read as signed magnitudes (128 both ways); a later type
  // takes a tie only with `later_wins`, and a sum of 0 ends the trial. Each
  // candidate is made a stretch at a time and dropped as soon as its sum so
  // far cannot win. The winner's bytes are left in `s.best`.
  std::uint8_t least_sum(std::span<const std::uint8_t> row, std::span<const std::uint8_t> up,
                         std::span<const std::uint8_t> types, bool later_wins, Scratch& s) const {
    const std::size_t n = row.size();
    s.candidate.resize(n);
    s.best.resize(n);
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    std::uint8_t chosen = 0;
    constexpr std::size_t kStretch = 512;
    const auto may_win = [&](std::uint64_t sum) { return sum < least || (later_wins && sum == least); };
    for (const std::uint8_t type : types) {
      std::uint64_t sum = 0;
      std::size_t at = 0;
      for (; at < n && may_win(sum); at += kStretch) {
        const std::size_t end = std::min(n, at + kStretch);
        predictor::png_filter_into(type, row.data(), up.data(), at, end, bpp, s.candidate.data());
        sum += magnitude_sum(s.candidate.data() + at, end - at);
      }
      if (at >= n && may_win(sum)) {
        least = sum;
        chosen = type;
        s.best.swap(s.candidate);
      }
      // Nothing is strictly less than nothing.
      if (least == 0) break;
    }
    return chosen;
  }

  // Row y filtered (its type byte first) into `out` with the filter whose
  // bytes, read as signed numbers, sum least: Up, Sub, Average and Paeth
  // are tried in that order, a later one takes a tie, and a sum of 0 ends
  // the trial. A candidate is dropped as soon as its sum so far passes the
  // least.
  void filter_up_first(std::uint64_t y, Scratch& s, std::uint8_t* out) const {
    const auto [up, row] = rows_at(y, s);
    static constexpr std::uint8_t kTrial[] = {2, 1, 3, 4};  // Up, Sub, Average, Paeth
    out[0] = least_sum(row, up, kTrial, true, s);
    std::memcpy(out + 1, s.best.data(), row.size());
  }

  // Bytes [begin, begin + out.size()) of the filtered rows. A row the range
  // cuts is made whole aside and the part inside copied.
  void fill(std::uint64_t begin, std::span<std::uint8_t> out) const {
    const std::uint64_t length = line();
    Scratch scratch;
    std::vector<std::uint8_t> aside;
    std::uint64_t y = begin / length;
    std::uint64_t skip = begin - y * length;
    for (std::size_t at = 0; at < out.size(); ++y, skip = 0) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(length - skip, out.size() - at));
      if (take == length) {
        filter(y, scratch, out.data() + at);
      } else {
        aside.resize(static_cast<std::size_t>(length));
        filter(y, scratch, aside.data());
        std::memcpy(out.data() + at, aside.data() + skip, take);
      }
      at += take;
    }
  }
};

// A row longer than a block is a block of its own, and each thread holds
// one block at a time; past this length the threads together would hold
// too much, so such images go through libpng.
constexpr std::uint64_t kLongestBlockRow = 4 * 1024 * 1024;

// The compressed stream is framed in IDAT chunks of this size.
constexpr std::size_t kIdatBytes = 256 * 1024;

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void put_chunk(Bytes& out, const char* type, std::span<const std::uint8_t> data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + at, out.size() - at)));
}

// The signature and the IHDR chunk of a file of these rows.
void put_head(Bytes& out, const FilteredRows& rows, int color_type) {
  static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  Bytes ihdr;
  put_u32(ihdr, rows.width);
  put_u32(ihdr, rows.height);
  ihdr.insert(ihdr.end(), {8, std::uint8_t(color_type), PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE,
                           PNG_INTERLACE_NONE});
  put_chunk(out, "IHDR", ihdr);
}

// The file libpng writes for these rows (signature, IHDR, IDAT, IEND), its
// rows compressed on `threads` threads. Throws std::bad_alloc, or a
// std::runtime_error should zlib fail.
Bytes write_blocks(const FilteredRows& rows, int color_type, int level, unsigned threads, const flate::Crew* crew) {
  flate::BlockOptions blocks;
  blocks.level = level;
  // libpng's choice of strategy: filtered rows hold small differences.
  blocks.filtered = rows.filters != PNG_FILTER_NONE;
  // A quarter of zlib's usual match table: rendered pages compress as
  // small with it (the worst of a set of pages grew by half a percent),
  // and the rewrite of the table every 32 KiB of input, much of the time
  // on a page mostly of paper, costs a quarter as much.
  blocks.mem_level = 6;
  blocks.unit = rows.line();
  blocks.threads = threads;
  blocks.crew = crew;
  auto pieces = flate::encode_block_pieces(
      rows.line() * rows.height,
      [&rows](std::uint64_t begin, std::span<std::uint8_t> out) { rows.fill(begin, out); }, blocks);
  std::size_t length = 0;
  for (const auto& piece : pieces) length += piece.size();
  Bytes out;
  out.reserve(length + (length / kIdatBytes + 1) * 12 + 64);
  put_head(out, rows, color_type);
  // The stream is framed straight from its pieces, each freed once copied,
  // so that it is never held whole beside the file.
  auto piece = pieces.begin();
  std::size_t used = 0;  // of *piece
  for (std::size_t at = 0; at < length; at += kIdatBytes) {
    const std::size_t size = std::min(kIdatBytes, length - at);
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    for (std::size_t left = size; left > 0;) {
      if (used == piece->size()) {
        Bytes().swap(*piece);
        ++piece;
        used = 0;
        continue;
      }
      const std::size_t take = std::min(left, piece->size() - used);
      out.insert(out.end(), piece->begin() + static_cast<std::ptrdiff_t>(used),
                 piece->begin() + static_cast<std::ptrdiff_t>(used + take));
      used += take;
      left -= take;
    }
    put_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, out.size() - start)));
  }
  put_chunk(out, "IEND", {});
  return out;
}

// The longest chunk the format allows.
constexpr std::size_t kLongestChunk = 0x7fffffff;

// The file of these rows filtered with the Up-first trial (signature, IHDR,
// IDAT, IEND): each row is compressed as soon as it is filtered, in one
// zlib stream at `level` on this thread, and the stream framed as it comes
// out. Throws std::bad_alloc, or a std::runtime_error should zlib fail.
Bytes write_streamed(const FilteredRows& rows, int color_type, int level) {
  z_stream z{};
  // Filtered rows hold small differences.
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
    throw std::runtime_error(fmt::format("zlib refuses compression level {}", level));
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};
  Bytes out;
  put_head(out, rows, color_type);

  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t chunk = kNone;  // where the open IDAT's length stands
  auto close_chunk = [&] {
    const std::size_t length = out.size() - chunk - 8;
    for (int k = 0; k < 4; ++k) out[chunk + k] = std::uint8_t(length >> (24 - 8 * k));
    put_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + chunk + 4, length + 4)));
    chunk = kNone;
  };
  auto append = [&](const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (chunk == kNone) {
        chunk = out.size();
        out.insert(out.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
      }
      const std::size_t take = std::min(size, kLongestChunk - (out.size() - chunk - 8));
      out.insert(out.end(), data, data + take);
      data += take;
      size -= take;
      if (out.size() - chunk - 8 == kLongestChunk) close_chunk();
    }
  };
  std::vector<std::uint8_t> compressed(64 * 1024);
  auto deflate_all = [&](int flush) {
    int said;
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      said = deflate(&z, flush);
      if (said == Z_STREAM_ERROR) throw std::runtime_error("zlib could not compress the rows");
      append(compressed.data(), compressed.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && said != Z_STREAM_END));
  };

  FilteredRows::Scratch scratch;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(rows.line()));
  for (std::uint64_t y = 0; y < rows.height; ++y) {
    rows.filter_up_first(y, scratch, line.data());
    // A row longer than zlib's count is handed over in parts.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t part = std::min<std::size_t>(line.size() - at, std::numeric_limits<uInt>::max());
      z.next_in = line.data() + at;
      z.avail_in = static_cast<uInt>(part);
      deflate_all(Z_NO_FLUSH);
      at += part;
    }
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  deflate_all(Z_FINISH);
  if (chunk != kNone) close_chunk();
  put_chunk(out, "IEND", {});
  return out;
}

// Whether every pixel's alpha (its last byte of `channels`, 2 or 4) is 255.
// Four bytes are ANDed as a word, many words a step, a stretch at a time:
// the lanes of the result are the ANDs of the bytes at each place in a
// word, alphas at places 3 (and 1 for two channels). The first stretch with
// a translucent pixel ends the search.
bool opaque(std::span<const std::uint8_t> samples, std::uint32_t channels) {
  constexpr std::size_t kStretch = 4096;  // bytes, whole words
  const std::size_t words = samples.size() / 4;
  for (std::size_t at = 0; at < words; at += kStretch / 4) {
    const std::size_t end = std::min(words, at + kStretch / 4);
    std::uint32_t all = 0xFFFFFFFFu;
    for (std::size_t i = at; i < end; ++i) {
      std::uint32_t word;
      std::memcpy(&word, samples.data() + 4 * i, 4);
      all &= word;
    }
    std::uint8_t lanes[4];
    std::memcpy(lanes, &all, 4);
    if (lanes[3] != 255 || (channels == 2 && lanes[1] != 255)) return false;
  }
  // Two channels may end with a pixel past the last whole word.
  for (std::size_t i = words * 4 + channels - 1; i < samples.size(); i += channels)
    if (samples[i] != 255) return false;
  return true;
}

}  // namespace

std::expected<Header, CodecError> header(std::span<const std::uint8_t> data) {
  Io io{data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (!png) return std::unexpected(CodecError::no_memory());
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(CodecError::no_memory());
  }
  png_set_read_fn(png, &io, read_fn);
  Header out;
  const bool ok = header_run(png, info, out);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok)
    return std::unexpected(CodecError(CodecError::Kind::Damaged,
                                      io.message[0] ? io.message : "the PNG file could not be read"));
  return out;
}

std::expected<Image, CodecError> decode(std::span<const std::uint8_t> data, std::uint64_t limit) {
  Io io{data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (!png) return std::unexpected(CodecError::no_memory());
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(CodecError::no_memory());
  }
  png_set_read_fn(png, &io, read_fn);
  Image image;
  ReadRun run{&image, limit};
  const bool ok = read_run(png, info, run);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(run.rows);
  if (run.stop == Stop::TooLarge) return std::unexpected(CodecError(CodecError::Kind::TooLarge, kTooLarge));
  if (run.stop == Stop::NoMemory) return std::unexpected(CodecError::no_memory());
  if (!ok)
    return std::unexpected(CodecError(CodecError::Kind::Damaged,
                                      io.message[0] ? io.message : "the PNG file could not be read"));
  return image;
}

std::expected<Bytes, CodecError> encode(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                        std::span<const std::uint8_t> samples, const EncodeOptions& options) {
  auto failed = [](std::string_view reason) {
    return std::unexpected(CodecError(CodecError::Kind::Failed, fmt::format("the PNG encoder failed: {}", reason)));
  };
  // Our writers' file, or their failure as the encoder's error.
  auto guarded = [&](auto write) -> std::expected<Bytes, CodecError> {
    try {
      return write();
    } catch (const std::bad_alloc&) {
      return std::unexpected(CodecError::no_memory());
    } catch (const std::length_error&) {
      return std::unexpected(CodecError::no_memory());
    } catch (const std::exception& e) {
      return failed(e.what());
    }
  };
  if (channels < 1 || channels > 4) return failed(fmt::format("{} channels a pixel cannot be encoded", channels));
  if (width == 0 || height == 0 || samples.size() != std::uint64_t(width) * height * channels)
    return failed(fmt::format("an image of {}x{} pixels cannot be encoded", width, height));
  const bool drop_alpha = options.opaque_as_rgb && (channels == 2 || channels == 4) && opaque(samples, channels);
  const std::uint32_t written = drop_alpha ? channels - 1 : channels;
  const std::uint64_t line = std::uint64_t(width) * written + 1;
  if (options.filters == Filters::UpFirst) {
    const FilteredRows rows{samples.data(), width, height, channels, written, 0};
    return guarded([&] { return write_streamed(rows, kColorTypes[written - 1], options.level); });
  }
  const bool one_thread = (options.threads == 1 && !options.blocks_alone) ||
                          (options.threads == 0 && std::thread::hardware_concurrency() <= 1);
  // A level zlib refuses goes to libpng, which reports it as it always has.
  if (!one_thread && line * height >= kBlockEncodeFrom && line <= kLongestBlockRow && options.level >= -1 &&
      options.level <= 9) {
    // libpng's filters, narrowed as it narrows them for an image one pixel
    // high (nothing above) or wide (nothing to the left).
    int filters = options.filters == Filters::None
                      ? PNG_FILTER_NONE
                      : PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH;
    if (height == 1) filters &= ~(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    if (width == 1) filters &= ~(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    if (filters == 0) filters = PNG_FILTER_NONE;
    const FilteredRows rows{samples.data(), width, height, channels, written, filters};
    return guarded([&] { return write_blocks(rows, kColorTypes[written - 1], options.level, options.threads, options.crew); });
  }
  Bytes out;
  Io io{{}, 0, &out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (!png) return std::unexpected(CodecError::no_memory());
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(CodecError::no_memory());
  }
  const WriteRun run{width, height, channels, drop_alpha, samples.data(), &options};
  const bool ok = write_run(png, info, io, run);
  png_destroy_write_struct(&png, &info);
  if (io.output_full) return std::unexpected(CodecError::no_memory());
  if (!ok) return failed(io.message);
  return out;
}

}  // namespace quarn_filters::codec::png
