/*
 * Encodes bytes with one filter at a time, the counterpart of the decoder's stages. Flate and LZW
 * input goes through the predictor first, while the text and run-length forms take the data as it
 * is. The LZW writer simulates the decoder's table growth to choose each code's width, then packs
 * the codes through a small bit buffer that must be flushed at the end. Filters with no encoder
 * here come back as an unsupported error.
 */
#include "quarn_filters/encode.hpp"

#include <fmt/format.h>

#include <unordered_map>

#include "quarn_filters/flate.hpp"
#include "quarn_filters/predictor.hpp"

namespace quarn_filters {
namespace {

using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  // Packs codes most significant bit first. The code must fit in width bits, since it is ORed in
  // unmasked. Under 8 bits remain between calls.
  void put(std::uint32_t code, unsigned width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    acc_ &= (std::uint64_t{1} << bits_) - 1;
  }
  void flush() {
    // Pads the last partial byte with zero bits on the right.
    if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
    bits_ = 0;
    acc_ = 0;
  }

 private:
  Bytes& out_;
  std::uint64_t acc_ = 0;
  unsigned bits_ = 0;
};

Bytes lzw(std::span<const std::uint8_t> data, bool early_change) {
  constexpr std::uint32_t kClear = 256, kEnd = 257, kFirst = 258;
  Bytes out;
  out.reserve(data.size() / 2 + 8);
  BitWriter w(out);
  const unsigned e = early_change ? 1 : 0;
  // n: the next code the decoder will assign. It does not grow for the first
  // code after a Clear-Table, since the decoder has no previous string yet.
  std::uint32_t n = kFirst;
  bool after_clear = true;
  auto width = [&] {
    const std::uint32_t v = n + e;
    return v < 512 ? 9u : v < 1024 ? 10u : v < 2048 ? 11u : 12u;
  };
  auto emit = [&](std::uint32_t code) {
    // The width is taken before n changes, so a Clear-Table code still goes out at the width the
    // decoder is currently reading.
    w.put(code, width());
    if (code == kClear) {
      n = kFirst;
      after_clear = true;
    } else if (after_clear) {
      after_clear = false;
    } else if (n < 4096) {
      ++n;
    }
  };
  emit(kClear);
  if (!data.empty()) {
    std::unordered_map<std::uint32_t, std::uint16_t> table;
    table.reserve(4096);
    std::uint32_t next = kFirst;
    std::uint32_t current = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) {
      const std::uint8_t b = data[i];
      // A string is identified by its prefix code and next byte. Codes stay below 4096, so the
      // pair fits in 20 bits without collisions.
      const std::uint32_t key = (current << 8) | b;
      if (auto it = table.find(key); it != table.end()) {
        current = it->second;
        continue;
      }
      emit(current);
      const std::uint32_t assigned = next++;
      table.emplace(key, static_cast<std::uint16_t>(assigned));
      current = b;
      // The last 12-bit code has just been assigned, so both sides start over. The pending byte in
      // current is carried across the clear and becomes the first code of the new table.
      if (assigned == 4095) {
        emit(kClear);
        table.clear();
        next = kFirst;
      }
    }
    emit(current);
  }
  emit(kEnd);
  w.flush();
  return out;
}

Bytes hex(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Bytes out;
  out.reserve(2 * data.size() + data.size() / 32 + 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0 && i % 32 == 0) out.push_back('\n');
    out.push_back(static_cast<std::uint8_t>(kDigits[data[i] >> 4]));
    out.push_back(static_cast<std::uint8_t>(kDigits[data[i] & 15]));
  }
  out.push_back('>');
  return out;
}

Bytes a85(std::span<const std::uint8_t> data) {
  Bytes out;
  out.reserve(5 * data.size() / 4 + data.size() / 60 + 8);
  int column = 0;
  // Breaks lines at 75 characters. The closing "~>" bypasses this so that a newline never splits
  // it.
  auto put = [&](std::uint8_t c) {
    if (column == 75) {
      out.push_back('\n');
      column = 0;
    }
    out.push_back(c);
    ++column;
  };
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t k = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 4; ++j) v = (v << 8) | (j < k ? data[i + j] : 0);
    // The short form stands for four zero bytes, so a short final group of zeros must be written
    // out in digits.
    if (k == 4 && v == 0) {
      put('z');
      continue;
    }
    std::uint8_t digits[5];
    for (int j = 4; j >= 0; --j) {
      digits[j] = static_cast<std::uint8_t>(v % 85 + 33);
      v /= 85;
    }
    // A final group of k bytes is padded with zeros and keeps only its first k + 1 digits, from
    // which the decoder recovers k. The single byte 0x41 becomes "5l".
    for (std::size_t j = 0; j < k + 1; ++j) put(digits[j]);
  }
  out.push_back('~');
  out.push_back('>');
  return out;
}

Bytes run_length(std::span<const std::uint8_t> data) {
  Bytes out;
  out.reserve(data.size() + data.size() / 128 + 2);
  const std::size_t n = data.size();
  std::size_t i = 0;
  auto equal_run = [&](std::size_t at) {
    std::size_t len = 1;
    while (len < 128 && at + len < n && data[at + len] == data[at]) ++len;
    return len;
  };
  while (i < n) {
    const std::size_t rep = equal_run(i);
    if (rep >= 2) {
      // A run of 2 to 128 equal bytes is stored as 255 down to 129. "AAB" becomes 255, 'A', 0,
      // 'B', then the 128 end mark.
      out.push_back(static_cast<std::uint8_t>(257 - rep));
      out.push_back(data[i]);
      i += rep;
      continue;
    }
    std::size_t len = 1;
    while (len < 128 && i + len < n && !(i + len + 1 < n && data[i + len] == data[i + len + 1])) ++len;
    out.push_back(static_cast<std::uint8_t>(len - 1));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + len));
    i += len;
  }
  out.push_back(128);
  return out;
}

}  // namespace

std::expected<Bytes, FilterError> encode(const Filter& filter, const Params& params,
                                         std::span<const std::uint8_t> data) {
  switch (filter.kind()) {
    case FilterKind::Flate:
    case FilterKind::LZW: {
      auto predicted = predictor::encode(params, data);
      if (!predicted) return std::unexpected(std::move(predicted.error()));
      if (filter.kind() == FilterKind::Flate) return flate::encode(*predicted);
      return lzw(*predicted, params.early_change != 0);
    }
    case FilterKind::ASCIIHex:
      return hex(data);
    case FilterKind::ASCII85:
      return a85(data);
    case FilterKind::RunLength:
      return run_length(data);
    default:
      return std::unexpected(FilterError::Unsupported(fmt::format("encoding with {}", filter.full_name())));
  }
}

Bytes encode_flate(std::span<const std::uint8_t> data) {
  return flate::encode(data);
}

}  // namespace quarn_filters
