#pragma once
// The pages of a document in order, walked from the catalog. The walk is
// tolerant: damaged, repeated or cyclic trees yield the pages that can be
// reached, and hostile trees are stopped by a limit on nodes visited and on
// the inherited data copied into pages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_model/page.hpp"

namespace quarn_model {


// The attributes a page takes from its ancestors, in this order.
inline constexpr std::array<const char*, 4> kInheritable{"Resources", "MediaBox", "CropBox", "Rotate"};

inline constexpr std::size_t kMaxVisited = 1'000'000;
inline constexpr std::size_t kInheritBudget = std::size_t{1} << 30;

// One level of the walk.
struct Children {
  // The array of kids itself, or the node whose /Kids array is walked.
  ObjectPtr node;
  std::size_t next = 0;
  // Per inheritable attribute: the nearest node at or above this level that
  // defines it, and the weight of its value there.
  std::array<std::optional<std::pair<ObjectPtr, std::size_t>>, 4> inherited;
};

class PageTree {
 public:
  // Starts at the catalog's /Pages; a document without a usable one walks
  // no pages.
  explicit PageTree(const Document& document);

  // The next page in document order; none once the walk is over.
  std::optional<Page> next();

  std::vector<Children> stack;
  const Document* document;
  std::unordered_set<ObjRef> visited;
  std::size_t budget = kInheritBudget;
};

std::vector<Page> pages(const Document& document);

}  // namespace quarn_model
