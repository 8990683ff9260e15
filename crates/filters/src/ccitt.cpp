/*
 * Decodes Group 3 and Group 4 fax data into packed rows, and encodes bilevel rows as Group 4. When
 * decoding, decode_ccitt_within charges a budget and picks the coding, then decode_fax drives a
 * Decoder that takes codes from a BitReader and paints runs into a Rows collector. When encoding,
 * encode_g4 compares a row's colour changes with those of the row above and writes codes through a
 * BitWriter. Both directions share one set of code tables and describe a row as the rising columns
 * where its colour changes, starting from white: even entries turn black, odd ones white.
 */
#include "quarn_filters/ccitt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "ccitt_codes.hpp"
#include "bilevel_bits.hpp"

namespace quarn_filters::ccitt {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxColumns = 1048576;

// A code right-aligned in `value`. The length is needed to tell codes with leading zeros apart:
// "0011" and "11" both have the value 3.
struct Code {
  std::uint32_t value = 0;
  std::uint8_t length = 0;
};

constexpr Code code_of(const char* bits) {
  Code c;
  for (const char* p = bits; *p; ++p) {
    c.value = (c.value << 1) | static_cast<std::uint32_t>(*p == '1');
    ++c.length;
  }
  return c;
}

// ---- decoding tables: the next 13 bits index the run code they begin with.

constexpr unsigned kRunPeek = 13;
constexpr unsigned kModePeek = 7;

struct RunEntry {
  std::uint16_t run = 0;
  std::uint8_t length = 0;  // 0: no code starts with these bits
  bool makeup = false;
};

struct ModeEntry {
  codes::Mode mode = codes::Mode::Pass;
  std::uint8_t length = 0;
};

struct Tables {
  std::array<std::array<RunEntry, 1u << kRunPeek>, 2> runs;  // [0] white, [1] black
  std::array<ModeEntry, 1u << kModePeek> modes;
  // Encoding: terminating codes and make-up codes by run / 64 (1..40).
  std::array<std::array<Code, 64>, 2> terminating;
  std::array<std::array<Code, 41>, 2> makeup;
  std::array<Code, 9> mode_codes;

  // Fills each table slot whose leading bits are a code, so decoding is a single lookup. A 4-bit
  // code 0111 leaves 9 free tail bits and takes the 512 slots from 7 * 512 = 3584 to 4095. No code
  // may be longer than the peek width, or the shift would wrap.
  Tables() {
    auto fill_run = [&](int colour, const codes::RunCode& rc, bool makeup_code) {
      const Code c = code_of(rc.bits);
      const unsigned shift = kRunPeek - c.length;
      for (std::uint32_t tail = 0; tail < (1u << shift); ++tail) {
        runs[colour][(c.value << shift) | tail] = RunEntry{rc.run, c.length, makeup_code};
      }
      if (makeup_code) {
        makeup[colour][rc.run / 64] = c;
      } else {
        terminating[colour][rc.run] = c;
      }
    };
    for (const auto& rc : codes::kWhiteTerminating) fill_run(0, rc, false);
    for (const auto& rc : codes::kWhiteMakeup) fill_run(0, rc, true);
    for (const auto& rc : codes::kBlackTerminating) fill_run(1, rc, false);
    for (const auto& rc : codes::kBlackMakeup) fill_run(1, rc, true);
    // The extended make-up codes are the same for both colours, so they go into both tables.
    for (const auto& rc : codes::kExtendedMakeup) {
      fill_run(0, rc, true);
      fill_run(1, rc, true);
    }
    for (const auto& mc : codes::kModes) {
      const Code c = code_of(mc.bits);
      const unsigned shift = kModePeek - c.length;
      for (std::uint32_t tail = 0; tail < (1u << shift); ++tail)
        modes[(c.value << shift) | tail] = {mc.mode, c.length};
      mode_codes[static_cast<int>(mc.mode)] = c;
    }
  }
};

// Built on the first call and shared from then on; the language makes that initialisation happen
// once even with several threads.
const Tables& tables() {
  static const Tables t;
  return t;
}

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data)
      : data_(data), total_(std::uint64_t{data.size()} * 8) {}

  // The next n (at most 13) bits, zeros past the end.
  std::uint32_t peek(unsigned n) const {
    const std::uint64_t byte = pos_ >> 3;
    std::uint32_t v = 0;
    // Three bytes are enough: a start up to 7 bits into a byte plus 13 wanted bits makes 20 of the
    // 24 loaded.
    for (std::uint64_t i = 0; i < 3; ++i) v = (v << 8) | (byte + i < data_.size() ? data_[byte + i] : 0);
    return (v >> (24 - (pos_ & 7) - n)) & ((1u << n) - 1);
  }
  // peek() invents zeros past the end, so a matched code counts only after has() confirms that its
  // bits exist. The min keeps the subtraction from wrapping when the position has passed the end.
  bool has(unsigned n) const { return total_ - std::min(total_, pos_) >= n; }
  void skip(unsigned n) { pos_ += n; }
  bool at_end() const { return pos_ >= total_; }
  void align() { pos_ = (pos_ + 7) & ~std::uint64_t{7}; }
  std::uint64_t position() const { return pos_; }
  void seek(std::uint64_t pos) { pos_ = pos; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t total_;
  std::uint64_t pos_ = 0;
};

constexpr std::uint32_t kEolBits = 1;  // twelve bits 000000000001

class Decoder {
 public:
  Decoder(BitReader& in, std::uint32_t width, Rows& out) : in_(in), width_(width), out_(out) {}

  // One row coded with white and black runs alternately.
  bool row_1d() {
    // Runs alternate from white, so a row that starts black opens with a white run of 0, which
    // records a change at column 0.
    cur_.clear();
    std::uint32_t pos = 0;
    int colour = 0;
    while (pos < width_) {
      std::uint64_t run = 0;
      if (!read_run(colour, run)) return false;
      // A run longer than the rest of the row is cut at the width and not treated as damage.
      const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(width_, pos + run));
      out_.set(colour == 0, end - pos);
      pos = end;
      push(pos);
      colour ^= 1;
    }
    return true;
  }

  // One row coded against the previous one.
  bool row_2d() {
    cur_.clear();
    // a0 starts left of column 0 so that a change at column 0 of the row above still counts as
    // lying beyond it.
    std::int64_t a0 = -1;
    std::uint32_t pos = 0;  // pixels filled so far
    int colour = 0;
    const auto& t = tables();
    while (a0 < static_cast<std::int64_t>(width_)) {
      if (!in_.has(1)) return false;
      const ModeEntry m = t.modes[in_.peek(kModePeek)];
      if (m.length == 0 || !in_.has(m.length)) return false;  // end-of-line, extension or truncation
      in_.skip(m.length);

      // b1 is the first change in the row above that lies beyond a0 and turns to the colour
      // opposite the current one; b2 is the change after it. Parity gives the direction: with
      // changes {3, 8}, a0 = 2 and colour black, the search finds index 0, which turns black, so
      // it steps to index 1 and b1 = 8. Missing changes count as the width.
      auto it = std::upper_bound(ref_.begin(), ref_.end(), a0,
                                 [](std::int64_t v, std::uint32_t e) { return v < e; });
      std::size_t i = static_cast<std::size_t>(it - ref_.begin());
      if ((i & 1) != static_cast<std::size_t>(colour)) ++i;
      const std::uint32_t b1 = i < ref_.size() ? ref_[i] : width_;
      const std::uint32_t b2 = i + 1 < ref_.size() ? ref_[i + 1] : width_;

      switch (m.mode) {
        // The colour stays the same and no change is recorded, so the run carries on into whatever
        // the next mode codes.
        case codes::Mode::Pass:
          out_.set(colour == 0, b2 - pos);
          pos = b2;
          a0 = b2;
          break;
        // Codes two whole runs, the current colour and then the other, so the colour afterwards is
        // the same as before.
        case codes::Mode::Horizontal: {
          std::uint64_t r1 = 0, r2 = 0;
          if (!read_run(colour, r1) || !read_run(colour ^ 1, r2)) return false;
          const std::uint32_t a1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(width_, pos + r1));
          const std::uint32_t a2 = static_cast<std::uint32_t>(std::min<std::uint64_t>(width_, a1 + r2));
          out_.set(colour == 0, a1 - pos);
          out_.set(colour != 0, a2 - a1);
          push(a1);
          push(a2);
          pos = a2;
          a0 = a2;
          break;
        }
        default: {
          // Indexed by the numeric value of the mode, so it depends on the order of the
          // enumerators in codes::Mode.
          static constexpr int kShift[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
          const std::int64_t a1 =
              std::min<std::int64_t>(width_, std::int64_t{b1} + kShift[static_cast<int>(m.mode)]);
          // A left shift can land before the pixels already filled, or before column 0. Letting
          // that through would wrap the unsigned count passed to set() and break the rising order
          // of cur_.
          if (a1 < static_cast<std::int64_t>(pos)) return false;
          out_.set(colour == 0, static_cast<std::uint64_t>(a1) - pos);
          pos = static_cast<std::uint32_t>(a1);
          push(pos);
          a0 = a1;
          colour ^= 1;
          break;
        }
      }
    }
    return true;
  }

  // Makes the finished row the reference for the next one. The old reference left in cur_ is
  // cleared when the next row starts.
  void next_row() { std::swap(ref_, cur_); }

 private:
  // Adds up make-up codes until a terminating code ends the run: 130 is read as 128 and then 2. It
  // adds to `run`, so the caller must pass in 0. Fails on an unknown code or one cut off by the
  // end of the data.
  bool read_run(int colour, std::uint64_t& run) {
    const auto& table = tables().runs[colour];
    for (;;) {
      if (!in_.has(1)) return false;
      const RunEntry e = table[in_.peek(kRunPeek)];
      if (e.length == 0 || !in_.has(e.length)) return false;
      in_.skip(e.length);
      run += e.run;
      if (!e.makeup) return true;
    }
  }

  // Records a colour change; a change at the same place as the last one
  // undoes it (a zero-length run), and changes at the row end are implied.
  void push(std::uint32_t x) {
    if (x >= width_) return;
    // Dropping the pair keeps the list strictly rising and its parity right: runs of 5 white, 0
    // black and 3 white leave no change at 5, just one white run of 8.
    if (!cur_.empty() && cur_.back() == x) {
      cur_.pop_back();
    } else {
      cur_.push_back(x);
    }
  }

  BitReader& in_;
  std::uint32_t width_;
  Rows& out_;
  // Changes of the row above and of the row being decoded. Both start empty, so the first row is
  // coded against a white one.
  std::vector<std::uint32_t> ref_, cur_;
};

enum class Coding { OneD, Mixed, TwoD };

// Decodes until `rows` rows, the end-of-block, the end of the data or the
// first damage; only completed rows reach the collector.
void decode_fax(std::span<const std::uint8_t> data, Coding coding, std::uint32_t width, std::uint64_t rows,
                bool end_of_block, bool end_of_line, bool aligned, Rows& out) {
  BitReader in(data);
  Decoder dec(in, width, out);
  // Stops with eleven zeros still ahead of the next 1 bit, which is just what an end-of-line code
  // needs: with 14 zeros and a 1, three are skipped.
  auto skip_fill = [&] {
    while (!in.at_end() && in.peek(12) == 0) in.skip(1);
  };
  auto take_eol = [&] {
    if (in.has(12) && in.peek(12) == kEolBits) {
      in.skip(12);
      return true;
    }
    return false;
  };
  bool two_d = coding == Coding::TwoD;
  skip_fill();
  take_eol();
  if (coding == Coding::Mixed) {
    if (in.at_end()) return;
    // In mixed coding a tag bit follows the end-of-line: 1 announces a one-dimensional row, 0 a
    // row coded against the previous one.
    two_d = in.peek(1) == 0;
    in.skip(1);
  }
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (in.at_end()) return;
    // An end-of-line where a row should start is the end-of-block (or the
    // return-to-control of Group 3).
    if (in.has(12) && in.peek(12) == kEolBits) return;
    // A row that fails may already have painted part of the collector's row. Since end_row() isn't
    // called, those pixels never reach the output.
    if (!(two_d ? dec.row_2d() : dec.row_1d())) return;
    out.end_row();
    dec.next_row();
    if (row + 1 == rows && !end_of_block) return;
    if (aligned) in.align();
    if (coding != Coding::TwoD && end_of_line) {
      // Resynchronise on the next end-of-line; data that was declared with
      // end-of-line codes but has none is read on as if without them.
      const std::uint64_t after_row = in.position();
      while (!in.at_end() && !(in.has(12) && in.peek(12) == kEolBits)) in.skip(1);
      if (in.at_end()) in.seek(after_row);
    }
    skip_fill();
    if (coding != Coding::TwoD) take_eol();
    if (coding == Coding::Mixed) {
      if (in.at_end()) return;
      two_d = in.peek(1) == 0;
      in.skip(1);
    }
  }
}

// Saturates at the largest value, so an absurd size fails the budget check instead of wrapping to
// a small charge.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kMax : r;
}

// ---- Group 4 encoding

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  // Fewer than 32 bits are pending between calls, so a code of up to 13 bits always fits in the
  // 64-bit accumulator. Bits already written stay above the pending ones and are dropped by the
  // narrowing casts.
  void put(Code c) {
    acc_ = (acc_ << c.length) | c.value;
    bits_ += c.length;
    if (bits_ >= 32) {
      bits_ -= 32;
      const std::uint32_t v = static_cast<std::uint32_t>(acc_ >> bits_);
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
      out_.insert(out_.end(), b, b + 4);
    }
  }
  void flush() {
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    // The last byte is padded with zeros on the right: pending bits 101 become 0xA0.
    if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
    bits_ = 0;
  }

 private:
  Bytes& out_;
  std::uint64_t acc_ = 0;
  unsigned bits_ = 0;
};

// Writes make-up codes and then a terminating code, which is needed even for a remainder of 0. The
// loop stops below 2624 = 2560 + 64 because one make-up code covers what is left: 5200 becomes
// 2560, 2560, 64 and 16.
void put_run(BitWriter& w, int colour, std::uint32_t run) {
  const auto& t = tables();
  while (run >= 2624) {
    w.put(t.makeup[colour][40]);
    run -= 2560;
  }
  if (run >= 64) {
    w.put(t.makeup[colour][run / 64]);
    run %= 64;
  }
  w.put(t.terminating[colour][run]);
}

using detail::find_bit;

// Lists the columns where the row changes colour, starting from white. The byte 0xC7 at width 8
// gives {2, 5}; a row that starts black has 0 as its first entry.
void changes_of(const std::uint8_t* row, std::uint32_t width, std::vector<std::uint32_t>& out) {
  out.clear();
  std::uint32_t x = 0;
  bool white = true;
  while (x < width) {
    x = find_bit(row, x, width, !white);
    if (x >= width) break;
    out.push_back(x);
    white = !white;
  }
}

}  // namespace

Rows::Rows(std::uint64_t width, std::uint64_t height)
    : row_(static_cast<std::size_t>((width + 7) / 8), 0), width_(width), height_(height) {}

// Paints `count` pixels from the current position. Just the 1 bits are written, so the row must be
// zero beforehand; the other colour merely moves the position on. Counts past the row end are
// clipped, and the position saturates.
void Rows::set(bool white, std::uint64_t count) {
  const bool one = white != invert;
  if (one && position_ < width_) {
    const std::uint64_t end = std::min(width_, position_ + std::min(count, width_));
    std::uint64_t p = position_;
    while (p < end && (p & 7)) {
      row_[p >> 3] |= static_cast<std::uint8_t>(0x80 >> (p & 7));
      ++p;
    }
    while (p + 8 <= end) {
      row_[p >> 3] = 0xFF;
      p += 8;
    }
    while (p < end) {
      row_[p >> 3] |= static_cast<std::uint8_t>(0x80 >> (p & 7));
      ++p;
    }
  }
  position_ = position_ > kMax - count ? kMax : position_ + count;
}

void Rows::end_row() {
  if (rows_ < height_) {
    output_.insert(output_.end(), row_.begin(), row_.end());
    ++rows_;
  }
  // Clearing is required because set() never writes zeros. Rows beyond the height are dropped but
  // still reset the state.
  std::fill(row_.begin(), row_.end(), 0);
  position_ = 0;
}

std::expected<DecodedRows, FilterError> decode_ccitt_within(std::span<const std::uint8_t> data,
                                                            const FaxParams& params, std::uint32_t height,
                                                            std::uint64_t& budget) {
  std::uint64_t rows = height;
  // A row count in the parameters can lower the caller's height but not raise it; values outside
  // this range are ignored.
  if (params.rows >= 1 && params.rows <= 4294967295)
    rows = std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(params.rows));

  const std::uint64_t columns = params.columns < 1 ? 0 : static_cast<std::uint64_t>(params.columns);
  const std::uint64_t row_bytes = columns / 8 + (columns % 8 != 0);
  // The charge covers the output and four times the input, taken before any decoding. At 1728
  // columns, 1000 rows and 5000 input bytes it is 216000 + 20000. When the budget is too small it
  // is emptied, not left as it was.
  const std::uint64_t a = sat_mul(row_bytes, rows), b = sat_mul(4, data.size());
  const std::uint64_t charge = a > kMax - b ? kMax : a + b;
  if (budget < charge) {
    budget = 0;
    return std::unexpected(FilterError::Budget());
  }
  budget -= charge;

  if (params.columns < 1 || params.columns > kMaxColumns) {
    return std::unexpected(
        FilterError::Unsupported(fmt::format("CCITT fax rows {} samples wide", params.columns)));
  }
  DecodedRows result;
  result.row_bytes = row_bytes;
  if (rows == 0) return result;

  const Coding coding = params.k < 0 ? Coding::TwoD : params.k == 0 ? Coding::OneD : Coding::Mixed;
  bool aligned = false;
  if (params.encoded_byte_align) {
    if (params.k < 0) {
      aligned = true;
    } else {
      // Rows of Group 3 data that opens with an end-of-line code carry their
      // own fill before each end-of-line; only data without it is aligned.
      std::uint64_t first_one = kMax;
      for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i]) {
          first_one = std::uint64_t{i} * 8 + static_cast<std::uint64_t>(std::countl_zero(data[i]));
          break;
        }
      }
      // An end-of-line needs eleven zeros before its 1 bit. Data opening with 00 10 has its first
      // 1 at bit 11 and is not aligned; data that is all zero counts as aligned.
      aligned = first_one < 11 || first_one == kMax;
    }
  }
  Rows collector(columns, rows);
  collector.invert = params.black_is_1;
  decode_fax(data, coding, static_cast<std::uint32_t>(columns), rows, params.end_of_block, params.end_of_line,
             aligned, collector);
  // Damage in the data is not an error here: the result holds the rows completed before it,
  // possibly fewer than asked for.
  result.rows = collector.rows();
  result.bytes = collector.take();
  return result;
}

std::expected<Bytes, FilterError> encode_g4(std::span<const std::uint8_t> data, std::uint32_t width,
                                            std::uint32_t height) {
  if (width < 1 || width > 32767) {
    return std::unexpected(
        FilterError::Unsupported(fmt::format("CCITT Group 4 encoding of rows {} samples wide", width)));
  }
  if (height == 0)
    return std::unexpected(FilterError::Unsupported("CCITT Group 4 encoding of an image without rows"));
  const std::uint64_t row_bytes = (width + 7) / 8;
  // Surplus bytes are accepted and ignored; only too few are an error.
  if (data.size() < row_bytes * height) {
    return std::unexpected(FilterError::Corrupt(
        fmt::format("{} bytes for {} rows of {} samples", data.size(), height, width), "CCITTFaxDecode"));
  }
  const auto& t = tables();
  Bytes out;
  out.reserve(static_cast<std::size_t>(row_bytes * height / 8 + 16));
  BitWriter w(out);
  std::vector<std::uint32_t> ref, cur;
  for (std::uint32_t y = 0; y < height; ++y) {
    changes_of(data.data() + row_bytes * y, width, cur);
    std::int64_t a0 = -1;
    int colour = 0;
    // Both indices only move forward, since a0 never decreases within a row.
    std::size_t ia = 0, ib = 0;  // first elements of cur and ref beyond a0
    while (a0 < static_cast<std::int64_t>(width)) {
      while (ia < cur.size() && static_cast<std::int64_t>(cur[ia]) <= a0) ++ia;
      while (ib < ref.size() && static_cast<std::int64_t>(ref[ib]) <= a0) ++ib;
      // The parity step uses a copy because the next mode may need the other colour, for which ib
      // itself is the right start.
      std::size_t i = ib;
      if ((i & 1) != static_cast<std::size_t>(colour)) ++i;
      const std::uint32_t b1 = i < ref.size() ? ref[i] : width;
      const std::uint32_t b2 = i + 1 < ref.size() ? ref[i + 1] : width;
      const std::uint32_t a1 = ia < cur.size() ? cur[ia] : width;
      // Pass applies when the run above ends strictly before the current run does. When b2 equals
      // a1, one of the other modes is used.
      if (b2 < a1) {
        w.put(t.mode_codes[static_cast<int>(codes::Mode::Pass)]);
        a0 = b2;
        continue;
      }
      // A change within 3 columns of b1 is coded by its offset: a1 = 12 and b1 = 10 give d = 2,
      // slot 5, VR2. At the row end both default to the width, so a blank row under a blank row is
      // a single V0.
      const std::int64_t d = std::int64_t{a1} - b1;
      if (d >= -3 && d <= 3) {
        static constexpr codes::Mode kByShift[] = {codes::Mode::VL3, codes::Mode::VL2, codes::Mode::VL1,
                                                   codes::Mode::V0,  codes::Mode::VR1, codes::Mode::VR2,
                                                   codes::Mode::VR3};
        w.put(t.mode_codes[static_cast<int>(kByShift[d + 3])]);
        a0 = a1;
        colour ^= 1;
        continue;
      }
      const std::uint32_t a2 = ia + 1 < cur.size() ? cur[ia + 1] : width;
      // The first run is counted from column 0, although a0 starts at -1.
      const std::uint32_t start = a0 < 0 ? 0 : static_cast<std::uint32_t>(a0);
      w.put(t.mode_codes[static_cast<int>(codes::Mode::Horizontal)]);
      put_run(w, colour, a1 - start);
      put_run(w, colour ^ 1, a2 - a1);
      a0 = a2;
    }
    std::swap(ref, cur);
  }
  // Two end-of-line codes in a row form the Group 4 end-of-block.
  const Code eol = code_of(codes::kEol);
  w.put(eol);
  w.put(eol);
  w.flush();
  return out;
}

}  // namespace quarn_filters::ccitt
