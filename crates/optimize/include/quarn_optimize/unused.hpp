#pragma once
// Taking image and form XObjects out of page resources when nothing draws
// them. The pass removes a name only after it has read every place where
// the name could be used; whenever it cannot, it removes nothing.

#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_optimize/options.hpp"

namespace quarn_optimize::unused {

using quarn_cos::document::Document;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// How the walk reached a value.
enum class Use : std::uint8_t { Painted, XObjects, Plain };

// Where an /XObject dictionary lives, with the object holding it.
enum class PlaceKind : std::uint8_t { XObjectDict, ResourceDict, PageResources };
struct Place {
  PlaceKind kind;
  ObjRef holder;
  bool operator==(const Place&) const = default;
};

inline constexpr std::uint64_t kDecodeCap = 2147483648ULL;   // 2 GiB in all
inline constexpr std::uint64_t kProgressStep = 67108864ULL;  // 64 MiB

// What the reachability walk from the trailer found.
struct Graph {
  // References met per object number.
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  // Numbers referenced at least once outside painted use.
  std::unordered_set<std::uint32_t> plain;
  // Every object reached, in the order first reached.
  std::vector<std::pair<ObjRef, ObjectPtr>> reached;
};

Graph graph(const Document& document);

// Removes the unused entries; the number removed.
std::expected<std::uint64_t, OptimizeError> remove_unused(Document& document, std::span<const ObjRef> pages,
                                                          const Progress& progress);

}  // namespace quarn_optimize::unused
