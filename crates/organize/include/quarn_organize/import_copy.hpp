#pragma once
// Copying objects from one document into another: every indirect object a
// copied value reaches is copied once, under a new number, and references
// are rewritten. Back-links that would drag most of the source along (an
// annotation's page, its place in the structure tree, a page's parent in the
// page tree) are cut; the links of copied annotations are aimed at the
// imported pages once those exist.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::import {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Copied values may nest this many containers and references deep.
inline constexpr std::size_t kCopyDepthLimit = 256;
// Destinations are followed through at most this many levels (0 to 4).
inline constexpr std::uint8_t kDestLevels = 5;
// Name trees are read down to level 32.
inline constexpr std::uint8_t kNameTreeMaxLevel = 32;

using RefMap = std::unordered_map<ObjRef, ObjRef>;

// The named destinations of one source, each name looked up once: a job
// that cuts many parts from one source shares one, so the map is built once
// however many parts carry the bookmarks. Holds what it was asked, the
// misses too; the source must outlive it and stay unchanged. Parts cut on
// several threads share one: lookups may run at once.
class NamedDests {
 public:
  explicit NamedDests(const Document& source) : source_(&source) {}
  NamedDests(const Document&& source) = delete;
  // The destination the name stands for, resolved, or none; the answer
  // stays in place while the map lives.
  const std::optional<Object>& find(std::string_view name);

 private:
  const Document* source_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::optional<Object>> found_;
};

}  // namespace quarn_organize::import

namespace quarn_organize::import::copy {

class Copier {
 public:
  explicit Copier(const Document& source) : source_(&source) {}
  // Continues an earlier copy into the same target: objects in `map` are not
  // copied again.
  Copier(const Document& source, RefMap map) : map(std::move(map)), source_(&source) {}

  // Copies one value into `target`. `own` is the new reference when `value`
  // is the whole object of an indirect reference.
  std::expected<Object, OrganizeError> copy_value(Document& target, const Object& value,
                                                  std::optional<ObjRef> own);
  // The new reference of a source object, copying it on first use.
  std::expected<ObjRef, OrganizeError> copy_ref(Document& target, ObjRef source_ref);
  std::expected<Dict, OrganizeError> copy_dict(Document& target, const Dict& dict, std::optional<ObjRef> own);

  // A source destination aimed at the imported pages (`pages`), or none.
  std::optional<Object> map_dest_depth(const Object& destination, std::uint8_t level) const;

  // Sets /P, /Dest and /A of every annotation recorded so far. Called once,
  // after the pages are placed; `annotation_pages` maps each new annotation
  // to the new page whose /Annots lists it.
  std::expected<void, OrganizeError> fix_annotations(Document& target, const RefMap& annotation_pages);

  const Document& source() const { return *source_; }

  // New annotations copied as whole objects, in copy order.
  std::vector<ObjRef> annotations;
  // New top-level form fields, in copy order.
  std::vector<ObjRef> fields;
  // (source, new) for every optional content group copied.
  std::vector<std::pair<ObjRef, ObjRef>> layers;
  // Source reference to new reference for every object copied.
  RefMap map;
  // Source page to the target page standing for it; filled by the caller.
  RefMap pages;
  // Containers and references being copied right now.
  std::size_t depth = 0;
  // Where named destinations are looked up, when a caller shares one; each
  // is read from the source's tree otherwise.
  NamedDests* names = nullptr;

 private:
  const Document* source_;
};

}  // namespace quarn_organize::import::copy

namespace quarn_organize::import {

// The destination a name stands for in /Dests or the /Names /Dests tree.
std::optional<Object> named_dest(const Document& document, std::string_view name);

// The value of `key` in the name tree below `node` (resolved), or none.
// Callers pass level 0 and an empty visited set.
std::optional<Object> name_tree_lookup(const Document& document, const Object& node, std::string_view key,
                                       std::uint8_t level, std::unordered_set<ObjRef>& visited);

// Appends every (key bytes, stored value) pair of the tree, in tree order.
void name_tree_entries(const Document& document, const Object& node, std::uint8_t level,
                       std::unordered_set<ObjRef>& visited, std::vector<std::pair<std::string, Object>>& out);

}  // namespace quarn_organize::import
