#pragma once
// The page list that importing starts from: the pages in document order,
// each with the attributes it inherits, walked forgivingly from /Kids alone.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize {

using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;

// At most this many distinct page-tree nodes are looked at.
inline constexpr std::size_t kWalkNodeLimit = 1'000'000;

// One level of the walk.
struct WalkFrame {
  // The node's /Kids value, resolved.
  quarn_cos::object::ObjectPtr kids;
  std::size_t next = 0;
  // For /Resources, /MediaBox, /CropBox and /Rotate: the nearest node on the
  // path that has the key (shared, never copied).
  std::array<quarn_cos::object::ObjectPtr, 4> inherited;
};

class PageWalk {
 public:
  PageWalk(const quarn_cos::document::Document& document, ObjRef root);
  // The next page and its inherited attributes; none once the walk is over.
  std::optional<std::pair<ObjRef, Dict>> next();

  std::vector<WalkFrame> stack;
  std::unordered_set<ObjRef> visited;

 private:
  const quarn_cos::document::Document* document_;
};

std::expected<ObjRef, OrganizeError> pages_root(const quarn_cos::document::Document& document);
std::expected<std::vector<std::pair<ObjRef, Dict>>, OrganizeError> walk(
    const quarn_cos::document::Document& document);
// Whether the destination (explicit array, or a dictionary's /D) starts with
// a reference to one of the pages. Named destinations are not looked up.
bool goes_to(const quarn_cos::document::Document& document, const quarn_cos::object::Object& destination,
             const std::vector<ObjRef>& pages);

}  // namespace quarn_organize
