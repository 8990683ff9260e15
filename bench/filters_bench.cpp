/*
 * Times Flate decoding beside a bare zlib inflate of the same stream, and CCITT G4 encoding of a
 * synthetic page. The sample text and its compressed form are built on first use and kept for the
 * process, and the page is drawn before its loop, so no timed loop pays for making input. Fixed
 * random seeds repeat the data from run to run.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/decode.hpp"
#include "quarn_filters/encode.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Content-stream-like text: what most Flate data in PDFs decodes to.
const Bytes& content() {
  static const Bytes data = [] {
    std::mt19937 rng(42);
    std::string s;
    // Whole text objects are appended, so the result runs a little past 8 MiB (8,388,608 bytes);
    // users take content().size(), not the constant.
    while (s.size() < (8u << 20)) {
      s += "BT /F1 " + std::to_string(8 + rng() % 6) + " Tf " + std::to_string(rng() % 600) + " " +
           std::to_string(rng() % 800) + " Td (";
      for (int i = 0, n = 10 + static_cast<int>(rng() % 60); i < n; ++i)
        s += static_cast<char>('a' + rng() % 26);
      s += ") Tj ET\n";
    }
    return Bytes(s.begin(), s.end());
  }();
  return data;
}

const Bytes& compressed() {
  static const Bytes z = quarn_filters::encode_flate(content());
  return z;
}

// Our Flate stage (zlib header check, bounded inflate, predictor pass).
void BM_FlateDecode(benchmark::State& state) {
  const quarn_filters::Chain chain{
      {quarn_filters::Filter(quarn_filters::FilterKind::Flate), quarn_filters::Params{}}};
  const Bytes& z = compressed();
  for (auto _ : state) {
    auto out = quarn_filters::decode(chain, z, std::uint64_t{1} << 30);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond);

// The same data through zlib directly into a buffer of the known size: the
// floor our decoder is measured against.
void BM_ZlibInflateRaw(benchmark::State& state) {
  const Bytes& z = compressed();
  const std::size_t size = content().size();
  for (auto _ : state) {
    Bytes out(size);
    z_stream zs{};
    // The negative window size selects raw deflate, which expects no zlib wrapper. That is why the
    // two header bytes are skipped below; the checksum after the last block is left unread.
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = const_cast<Bytef*>(z.data() + 2);
    zs.avail_in = static_cast<uInt>(z.size() - 2);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_ZlibInflateRaw)->Unit(benchmark::kMillisecond);

// A 300-dpi A4 page of text-like marks, the typical scan that image
// creation and redaction re-encode.
void BM_G4EncodeA4(benchmark::State& state) {
  constexpr std::uint32_t w = 2480, h = 3508;
  const std::size_t stride = (w + 7) / 8;
  // Set bits are background and marks clear them, highest bit first: pixel x = 250 is byte 31 of
  // its 310-byte row, mask 0x80 >> 2 = 0x20.
  Bytes page(stride * h, 0xFF);
  std::mt19937 rng(7);
  for (std::uint32_t line = 300; line + 40 < h - 300; line += 50) {
    for (std::uint32_t x = 250; x + 30 < w - 250;) {
      // At most 29 wide and 34 high, so a mark fits the 30 and 40 pixels that the loop conditions
      // keep free.
      const std::uint32_t gw = 10 + rng() % 20, gh = 20 + rng() % 15;
      for (std::uint32_t y = line; y < line + gh; ++y)
        for (std::uint32_t xx = x; xx < x + gw; ++xx)
          if ((xx + y) % 7 < 3 || y == line || xx == x)
            page[y * stride + xx / 8] &= static_cast<std::uint8_t>(~(0x80 >> (xx % 8)));
      x += gw + 5 + rng() % 10;
    }
  }
  for (auto _ : state) {
    auto out = quarn_filters::ccitt::encode_g4(page, w, h);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_G4EncodeA4)->Unit(benchmark::kMillisecond);

}  // namespace
