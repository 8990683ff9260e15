// Rewriting the page tree as one flat root, and rebuilding a lost tree from
// the page objects found anywhere in the file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>

#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"

namespace quarn_organize {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::document::xref::XrefEntry;
using quarn_cos::object::Array;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::array<std::string_view, 4> kInherited{"Resources", "MediaBox", "CropBox", "Rotate"};
constexpr std::uint64_t kUnknownPosition = std::numeric_limits<std::uint64_t>::max();

// Fetches the object, lets `edit` change its dictionary (a stream's own
// dictionary for a stream) and stores it back under the same reference.
template <typename Edit>
std::expected<void, OrganizeError> edit_dict(Document& document, ObjRef ref, const Edit& edit) {
  ObjectPtr held = document.get(ref);
  Object copy = *held;
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(ref)));
  edit(*d);
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// Points the catalog's /Pages at a new, empty root object.
std::expected<ObjRef, OrganizeError> new_root(Document& document, ObjRef catalog) {
  ObjRef root = document.add(Object(Dict{}));
  auto stored = edit_dict(document, catalog, [&](Dict& d) { d.set("Pages", Object(root)); });
  if (!stored) return std::unexpected(stored.error());
  return root;
}

// Where the object lies in the file: (byte offset, index inside its object
// stream); objects with no known place (freed entries, objects made in
// memory) sort last.
std::pair<std::uint64_t, std::uint64_t> file_position(const Document& document, std::uint32_t num) {
  auto entry = document.xref_entry(num);
  if (!entry) return {kUnknownPosition, 0};
  switch (entry->kind) {
    case XrefEntry::Kind::InUse: return {entry->offset, 0};
    case XrefEntry::Kind::Compressed: {
      auto stream = document.xref_entry(entry->stream);
      bool direct = stream && stream->kind == XrefEntry::Kind::InUse;
      return {direct ? stream->offset : kUnknownPosition, entry->index};
    }
    case XrefEntry::Kind::Free: break;
  }
  return {kUnknownPosition, 0};
}

}  // namespace

std::expected<void, OrganizeError> rebuild(Document& document, const std::vector<std::pair<ObjRef, Dict>>& pages) {
  auto found = pages_root(document);
  if (!found) return std::unexpected(found.error());
  ObjRef root = *found;
  // A root that is itself a page (a tree of one page with no /Pages node)
  // cannot also become that page's parent: it would turn into a node whose
  // only kid is itself and the page would be lost. Such a tree gets a new
  // root instead.
  for (const auto& [ref, attributes] : pages) {
    if (ref != root) continue;
    auto fresh = new_root(document, *document.root());
    if (!fresh) return std::unexpected(fresh.error());
    root = *fresh;
    break;
  }

  Array kids;
  kids.reserve(pages.size());
  for (const auto& [ref, attributes] : pages) {
    // A page that already names this root and lacks nothing it inherits is
    // left as it is: rebuilding after every change to a long document must
    // not rewrite every page each time.
    ObjectPtr held = document.get(ref);
    if (const Dict* page = held->dict_or_stream_dict(); page && page->reference("Parent") == std::optional(root)) {
      bool complete = true;
      for (std::string_view key : kInherited)
        if (!page->contains(key) && attributes.contains(key)) complete = false;
      if (complete) {
        kids.push_back(Object(ref));
        continue;
      }
    }
    auto stored = edit_dict(document, ref, [&](Dict& page) {
      for (std::string_view key : kInherited) {
        if (page.contains(key)) continue;
        if (const Object* value = attributes.get(key)) page.set(std::string(key), *value);
      }
      page.set("Parent", Object(root));
    });
    if (!stored) return std::unexpected(stored.error());
    kids.push_back(Object(ref));
  }

  const auto count = static_cast<std::int64_t>(pages.size());
  return edit_dict(document, root, [&](Dict& node) {
    node.set("Type", Object::name("Pages"));
    node.set("Kids", Object(std::move(kids)));
    node.set("Count", Object(count));
    for (std::string_view key : kInherited) node.remove(key);
    node.remove("Parent");
  });
}

std::expected<std::size_t, OrganizeError> recover_page_tree(Document& document) {
  // Only a tree that lists nothing is replaced; why the walk failed does not
  // matter, the scan below decides.
  if (auto listed = walk(document); listed && !listed->empty()) return 0;
  auto catalog = document.root();
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());

  struct Found {
    std::uint64_t offset;
    std::uint64_t index;
    ObjRef ref;
  };
  std::vector<Found> found;
  auto scan = document.scan_objects();
  while (auto next = scan.next()) {
    const auto& [ref, object] = *next;
    const Dict* d = object->dict_or_stream_dict();
    if (!d || d->name("Type") != std::optional<std::string_view>("Page")) continue;
    auto [offset, index] = file_position(document, ref.num);
    found.push_back({offset, index, ref});
  }
  if (found.empty()) return 0;
  // Pages in the order they lie in the file; those without a known place
  // last, by number.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.offset, a.index, a.ref) < std::tie(b.offset, b.index, b.ref);
  });

  auto root = new_root(document, *catalog);
  if (!root) return std::unexpected(root.error());
  std::vector<std::pair<ObjRef, Dict>> pages;
  pages.reserve(found.size());
  for (const auto& f : found) pages.emplace_back(f.ref, Dict{});
  if (auto rebuilt = rebuild(document, pages); !rebuilt) return std::unexpected(rebuilt.error());
  return pages.size();
}

}  // namespace quarn_organize
