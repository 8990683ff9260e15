#pragma once
// Merging objects whose content is equal: every reference is pointed at one
// survivor of each class of equal resources, and the others are freed.
// Copied pages and combined documents often carry the same font, image or
// colour space several times over.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_organize::dedupe {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Merged-away reference -> the reference it now stands for (always an
// earlier candidate, so following it ends).
using MergeMap = std::unordered_map<ObjRef, ObjRef>;
using RefSet = std::unordered_set<ObjRef>;

inline constexpr int kMaxPasses = 16;

// Collects bytes and hashes them with SipHash-1-3 under zero keys.
class Hasher {
 public:
  void bytes(const void* data, std::size_t n);
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  std::uint64_t finish() const;

 private:
  std::vector<std::uint8_t> buffer_;
};

// The reference a chain of merges ends at.
ObjRef follow(ObjRef ref, const MergeMap& merged);

void hash_obj(const Object& object, const Document& document, const MergeMap& merged, Hasher& hasher);
bool eq_obj(const Object& left, const Object& right, const Document& document, const MergeMap& merged);
void collect_resource_refs(const Document& document, const Object& object, RefSet& resources);
bool contains_ref(const Object& object, const MergeMap& merged);
Object rewrite(const Object& object, const MergeMap& merged);

// Merges equal objects; only the given references may be merged away. With
// `include_existing`, every other object of the document may survive in
// their place. Returns the number of objects merged away.
std::uint64_t dedupe_resources(Document& document, std::span<const ObjRef> references, bool include_existing);

}  // namespace quarn_organize::dedupe
