// The per-document store of generated field appearances.

#include <array>
#include <limits>

#include "quarn_forms/appearances.hpp"
#include "quarn_platform/siphash.hpp"

namespace quarn_forms::appearances {

using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The same objects, or objects read again with the same content: the object
// layer hands out a fresh instance once it has evicted one from its cache,
// which on a large form happens between two passes.
bool same_inputs(const Inputs& a, const Inputs& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].get() == b[i].get()) continue;
    if (!a[i] || !b[i] || !(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace

std::size_t FieldAppearanceCache::RefHash::operator()(const ObjRef& ref) const noexcept {
  const std::array<std::uint8_t, 6> key{
      static_cast<std::uint8_t>(ref.num),        static_cast<std::uint8_t>(ref.num >> 8),
      static_cast<std::uint8_t>(ref.num >> 16),  static_cast<std::uint8_t>(ref.num >> 24),
      static_cast<std::uint8_t>(ref.generation), static_cast<std::uint8_t>(ref.generation >> 8)};
  return static_cast<std::size_t>(quarn_platform::siphash::siphash13(k0, k1, key));
}

FieldAppearanceCache::Map FieldAppearanceCache::fresh_map() {
  return Map(0, RefHash{quarn_platform::siphash::random_u64(), quarn_platform::siphash::random_u64()});
}

FieldAppearanceCache::FieldAppearanceCache() : map_(fresh_map()) {}

void FieldAppearanceCache::clear() {
  map_ = fresh_map();
  bytes_ = 0;
}

std::optional<Stream> FieldAppearanceCache::find(ObjRef widget, const Inputs& inputs) const {
  auto it = map_.find(widget);
  if (it == map_.end() || !same_inputs(it->second.inputs, inputs)) return std::nullopt;
  return it->second.stream;
}

void FieldAppearanceCache::store(ObjRef widget, Inputs inputs, Stream stream) {
  const std::uint64_t length = stream.data.size();
  // Held alone it would break the budget: it is used for this pass only.
  if (length > kMaxBytes) return;
  if (saturating_add(bytes_, length) > kMaxBytes) clear();
  bytes_ = saturating_add(bytes_, length);
  auto [it, inserted] = map_.try_emplace(widget);
  if (!inserted) {
    const std::uint64_t old = it->second.stream.data.size();
    bytes_ = bytes_ >= old ? bytes_ - old : 0;
  }
  it->second = Entry{std::move(inputs), std::move(stream)};
}

}  // namespace quarn_forms::appearances
