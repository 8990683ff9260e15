#include "quarn_platform/staging.hpp"

#include <fmt/format.h>

#include <array>

#include "quarn_platform/siphash.hpp"

namespace quarn_platform::staging {
namespace {

struct ThreadKeys {
  std::uint64_t k0 = siphash::random_u64();
  std::uint64_t k1 = siphash::random_u64();
};

ThreadKeys& thread_keys() {
  thread_local ThreadKeys keys;
  return keys;
}

}  // namespace

std::uint64_t SuffixSequence::at(std::uint64_t i) const {
  std::array<std::uint8_t, 8> le{};
  for (int b = 0; b < 8; ++b) le[b] = static_cast<std::uint8_t>(i >> (8 * b));
  return siphash::siphash13(k0_, k1_, le);
}

SuffixSequence staging_suffixes() {
  ThreadKeys& keys = thread_keys();
  SuffixSequence seq(keys.k0, keys.k1);
  ++keys.k0;
  return seq;
}

std::string suffix_text(std::uint64_t value) { return fmt::format("{:016x}", value); }

void keep_created(int, std::optional<CreationTime>) {}

}  // namespace quarn_platform::staging
