// One target for the stream filters: the first byte picks the decoder and
// its parameters, the rest is the data. Every path runs under small limits
// and budgets, so a finding is a crash or a limit that does not hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/decode.hpp"
#include "quarn_filters/jbig2/decode.hpp"

namespace {

constexpr std::uint64_t kLimit = 16u << 20;

std::uint8_t take(std::span<const std::uint8_t>& d) {
  if (d.empty()) return 0;
  const std::uint8_t b = d[0];
  d = d.subspan(1);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::span<const std::uint8_t> d(bytes, size);
  const std::uint8_t mode = take(d);
  switch (mode % 4) {
    case 0:
    case 1: {
      // A chain of up to three general filters with predictor parameters.
      quarn_filters::Chain chain;
      const int n = 1 + take(d) % 3;
      for (int i = 0; i < n; ++i) {
        const std::uint8_t f = take(d);
        quarn_filters::Params p;
        static constexpr std::int64_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
        p.predictor = kPredictors[(f >> 3) % 8];
        p.colors = 1 + take(d) % 4;
        p.bits_per_component = std::int64_t{1} << (take(d) % 5);
        p.columns = 1 + take(d);
        p.early_change = f >> 7;
        chain.emplace_back(quarn_filters::Filter(static_cast<quarn_filters::FilterKind>(f % 5)), p);
      }
      std::uint64_t budget = 64u << 20;
      auto r = quarn_filters::spending(chain, d, kLimit, budget, mode & 4);
      if (r && r->size() > kLimit) __builtin_trap();
      break;
    }
    case 2: {
      quarn_filters::ccitt::FaxParams p;
      const std::uint8_t flags = take(d);
      p.k = static_cast<std::int8_t>(take(d)) % 5;
      p.columns = 1 + (take(d) << 4 | take(d) >> 4);
      p.rows = take(d) % 64;
      p.end_of_line = flags & 1;
      p.encoded_byte_align = flags & 2;
      p.end_of_block = flags & 4;
      p.black_is_1 = flags & 8;
      std::uint64_t budget = 64u << 20;
      auto r = quarn_filters::ccitt::decode_ccitt_within(d, p, 1 + take(d), budget);
      if (r && r->bytes.size() != r->rows * r->row_bytes) __builtin_trap();
      break;
    }
    default: {
      const std::uint32_t w = 1 + take(d), h = 1 + take(d);
      const std::size_t split = d.empty() ? 0 : take(d) % (d.size() + 1);
      std::optional<std::span<const std::uint8_t>> globals;
      if (split > 0 && split <= d.size()) {
        globals = d.first(split);
        d = d.subspan(split);
      }
      std::uint64_t budget = 64u << 20;
      auto r = quarn_filters::jbig2::decode::decode_jbig2_within(d, globals, w, h, kLimit, budget);
      if (r && r->size() != (w + 7) / 8 * std::size_t{h}) __builtin_trap();
      break;
    }
  }
  return 0;
}
