// PNG files for extracted images: 8-bit RGB or RGBA, rows filtered
// adaptively (never None), compressed with zlib's fastest level.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "quarn_create/extract.hpp"

namespace quarn_create::extract {

namespace {

constexpr std::size_t kMaxChunk = 2'147'483'647;

void put32(Buffer& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(Buffer& out, const char* type, const std::uint8_t* data, std::size_t len) {
  put32(out, static_cast<std::uint32_t>(len));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (len) out.insert(out.end(), data, data + len);
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32 takes a uInt length; feed large chunks in pieces.
  const std::uint8_t* p = out.data() + start;
  std::size_t left = len + 4;
  while (left) {
    const uInt n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    crc = crc32(crc, p, n);
    p += n;
    left -= n;
  }
  put32(out, static_cast<std::uint32_t>(crc));
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Filters one row with Up, Sub, Average and Paeth in that order and keeps
// the one with the smallest sum of signed magnitudes (the later on a tie);
// a sum of 0 cannot be beaten, so the trial stops there.
void filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t len, std::size_t bpp,
                Buffer& best, Buffer& trial) {
  static constexpr std::uint8_t kOrder[] = {2, 1, 3, 4};
  std::uint64_t best_sum = UINT64_MAX;
  for (std::uint8_t type : kOrder) {
    trial[0] = type;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < len; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = prev ? prev[i] : 0;
      const int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        default: predicted = paeth(a, b, c); break;
      }
      const std::uint8_t f = static_cast<std::uint8_t>(row[i] - predicted);
      trial[i + 1] = f;
      sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(f))));
    }
    if (sum <= best_sum) {
      best_sum = sum;
      best.swap(trial);
    }
    if (sum == 0) break;
  }
}

}  // namespace

std::expected<Buffer, std::string> png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                                       std::optional<std::span<const std::uint8_t>> alpha) {
  const std::size_t channels = alpha ? 4 : 3;
  Buffer pixels;
  if (alpha) {
    const std::size_t n = std::min(alpha->size(), rgb.size() / 3);
    pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(&pixels[i * 4], &rgb[i * 3], 3);
      pixels[i * 4 + 3] = (*alpha)[i];
    }
  } else {
    pixels.assign(rgb.begin(), rgb.end());
  }
  if (width == 0 || height == 0) return std::unexpected(std::string("PNG images need a width and a height of at least 1"));
  const std::uint64_t row_len = std::uint64_t{width} * channels;
  if (row_len > UINT32_MAX / 2 || row_len * height != pixels.size())
    return std::unexpected(std::string("the pixel data doesn't fill the PNG image's width and height"));

  z_stream z{};
  if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return std::unexpected(std::string("the PNG compressor can't start"));
  Buffer compressed;
  Buffer best(row_len + 1), trial(row_len + 1);
  std::uint8_t outbuf[1 << 16];
  bool ok = true;
  auto feed = [&](const std::uint8_t* data, std::size_t len, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(len);
    do {
      z.next_out = outbuf;
      z.avail_out = sizeof outbuf;
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) {
        ok = false;
        return;
      }
      compressed.insert(compressed.end(), outbuf, outbuf + (sizeof outbuf - z.avail_out));
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  for (std::uint32_t y = 0; y < height && ok; ++y) {
    const std::uint8_t* row = pixels.data() + y * row_len;
    const std::uint8_t* prev = y ? row - row_len : nullptr;
    filter_row(row, prev, row_len, channels, best, trial);
    feed(best.data(), best.size(), Z_NO_FLUSH);
  }
  if (ok) feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  if (!ok) return std::unexpected(std::string("the PNG compressor failed"));

  Buffer out;
  out.reserve(compressed.size() + 64);
  static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::uint8_t ihdr[13];
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8;
  ihdr[9] = alpha ? 6 : 2;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  chunk(out, "IHDR", ihdr, sizeof ihdr);
  for (std::size_t at = 0; at < compressed.size(); at += kMaxChunk)
    chunk(out, "IDAT", compressed.data() + at, std::min(kMaxChunk, compressed.size() - at));
  chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace quarn_create::extract
