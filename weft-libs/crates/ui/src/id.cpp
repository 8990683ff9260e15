/*
 * Derives 64-bit ids by hashing a salt, alone or chained onto a parent's value, so the order of
 * the salts matters. Zero is replaced by 1 in both paths, so no id built here has the value 0.
 */
#include "weft_ui/tk/id.hpp"

namespace weft_ui::tk {
namespace {

constexpr std::uint64_t mix(std::uint64_t z) {
  // splitmix64 finaliser: spreads every input bit over the whole value.
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Read as unsigned, so bytes above 127 are not sign-extended.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

Id Id::from(std::string_view salt) {
  std::uint64_t v = mix(fnv1a(salt));
  return Id(v == 0 ? 1 : v);
}

Id Id::with(std::string_view salt) const { return with_u64(fnv1a(salt) ^ 0x5bd1e9955bd1e995ull); }

Id Id::with_u64(std::uint64_t v) const {
  std::uint64_t out = mix(value_ * 31 + mix(v));
  return Id(out == 0 ? 1 : out);
}

}  // namespace weft_ui::tk
