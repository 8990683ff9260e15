/*
 * Computes SipHash with round counts chosen by the caller, and draws random 64-bit values from the
 * kernel. The hash mixes the key into four words, compresses the input eight bytes at a time, adds
 * a last block holding the tail and length, and finishes with the closing rounds.
 */
#include "quarn_platform/siphash.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace quarn_platform::siphash {
namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  // The order matters: each step reads words that earlier ones have changed.
  void round() {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  }
};

}  // namespace

std::uint64_t hash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> data) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  auto compress = [&](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < c_rounds; ++i) s.round();
    s.v0 ^= m;
  };
  std::size_t full = data.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Assembles the word with its lowest byte first on any host.
    for (int b = 7; b >= 0; --b) m = (m << 8) | data[i + b];
    compress(m);
  }
  // The top byte holds the length modulo 256, the rest up to seven leftover bytes. For 10 bytes,
  // bytes 8 and 9 go in at shifts 0 and 8 under a top byte of 10. Empty input still compresses one
  // zero word.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
  for (std::size_t i = full; i < data.size(); ++i) last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - full));
  compress(last);
  s.v2 ^= 0xFF;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  std::size_t got = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues where it stopped.
  while (got < sizeof value) {
    ssize_t n = getrandom(out + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No kernel source (very old kernels, seccomp): fall back to the C++
      // device, mixed with the clock so two failures never agree.
      std::random_device device;
      value = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
              static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      return value;
    }
  }
  return value;
}

}  // namespace quarn_platform::siphash
