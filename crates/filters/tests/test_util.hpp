#pragma once
// Small helpers shared by the filter tests.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace quarn_filters::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
inline Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

// Random bytes with some runs, so that every coder meets both repeats and noise.
inline Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    if (rng() % 4 == 0) {
      out.insert(out.end(), std::min<std::size_t>(rng() % 300, n - out.size()),
                 static_cast<std::uint8_t>(rng()));
    } else {
      out.push_back(static_cast<std::uint8_t>(rng()));
    }
  }
  return out;
}

// What zlib itself inflates from a stream, checking its header and
// Adler-32; nothing when it refuses the stream or holds other than `size`
// bytes.
inline std::optional<Bytes> zlib_inflate(const Bytes& stream, std::size_t size) {
  Bytes out(size + 1);
  uLongf length = out.size();
  if (uncompress(out.data(), &length, stream.data(), stream.size()) != Z_OK || length != size)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace quarn_filters::test
