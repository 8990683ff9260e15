#pragma once
// Clean-up of destinations that lead nowhere: link annotations and bookmarks
// aimed at pages that are gone, and named destinations nothing refers to.
// Both passes change the caller's private copy in place and count what they
// removed.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_optimize::links {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

using NameSet = std::unordered_set<std::string>;
using PageSet = std::unordered_set<ObjRef>;

// Deepest level below the root of a name tree that is still read.
inline constexpr std::size_t kMaxTreeDepth = 64;
// Outline items read at most by the bookmark walk.
inline constexpr std::size_t kMaxOutlineItems = 100000;

struct InvalidCounts {
  std::uint64_t links = 0;      // link annotations removed
  std::uint64_t bookmarks = 0;  // bookmarks that lost their destination
  bool operator==(const InvalidCounts&) const = default;
};

// The resolved /Dest of a link or outline item, else the resolved /D of a
// /GoTo action in /A; none otherwise.
std::optional<Object> destination(const Document& document, const Dict& dict);
// The bytes of a name or string; none for anything else.
std::optional<std::string> dest_name(const Object& value);
// The root of the catalog's /Names /Dests tree, as written; none without one.
std::optional<Object> names_tree(const Document& document);
// The (key, value) pairs of a name tree in the order found going breadth
// first through /Kids, values as written.
std::vector<std::pair<std::string, Object>> tree_entries(const Document& document, const Object& root);
// The keys of the catalog's /Dests dictionary and of the /Names /Dests tree.
NameSet named_destinations(const Document& document);

bool valid(const Object& dest, const PageSet& pages, std::uint64_t page_count, const NameSet& named);

std::expected<InvalidCounts, CosError> remove_invalid(Document& document, std::span<const ObjRef> pages);
std::expected<std::uint64_t, CosError> remove_unreferenced_dests(Document& document);

}  // namespace quarn_optimize::links
