/*
 * Removes links and bookmark targets that lead nowhere, and named destinations that nothing aims
 * at. In remove_invalid the defined names are read first, then page annotations and outline items
 * are tested against them; remove_unreferenced_dests goes the other way, collecting the names in
 * use before it prunes the name tree and the catalog's Dests dictionary. Both turn targets into
 * keys with dest_name, so a name and a string with equal bytes match. A name tree that could not
 * be read whole makes both cautious. Changes are made on copies and stored back one at a time, so
 * an error leaves the earlier ones in place.
 */
#include "quarn_optimize/links.hpp"

#include <algorithm>
#include <deque>

#include "quarn_model/name_tree.hpp"
#include "quarn_model/outline.hpp"

namespace quarn_optimize::links {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
namespace name_tree = quarn_model::name_tree;

// The catalog must be given by reference. Callers take nullopt as nothing to do, not as an error.
std::optional<ObjRef> catalog_ref(const Document& document) {
  const Object* root = document.trailer.get("Root");
  return root ? root->as_ref() : std::nullopt;
}

// A copy of the dictionary an object holds, when it is one.
std::optional<Dict> dict_of(const Document& document, const Object& value) {
  // The copy stays usable after the resolved object is released, and a caller may change it
  // without touching the document.
  ObjectPtr held = document.resolve(value);
  if (const Dict* d = held->as_dict()) return *d;
  return std::nullopt;
}

bool name_is(const Document& document, const Dict& dict, std::string_view key, std::string_view want) {
  const Object* value = dict.get(key);
  if (!value) return false;
  return document.resolve(*value)->as_name() == want;
}

// Stores a changed dictionary over an object that must already hold one.
std::expected<void, CosError> store_dict(Document& document, ObjRef ref, Dict dict) {
  if (!document.get(ref)->as_dict()) return std::unexpected(CosError::not_dictionary(ref));
  return document.set_existing(ref.num, ref.generation, Object(std::move(dict)));
}

// Collects the names a dictionary aims at through /Dest or a /GoTo's /D,
// for every dictionary in the value's direct structure.
void referenced_names(const Document& document, const Object& value, NameSet& out) {
  // An explicit stack keeps deep nesting off the call stack. References inside the value are not
  // walked, so a cycle of objects cannot trap the loop; the caller covers them by passing in each
  // object by number.
  std::vector<const Object*> stack{&value};
  while (!stack.empty()) {
    const Object* at = stack.back();
    stack.pop_back();
    if (const Array* array = at->as_array()) {
      for (const auto& e : *array) stack.push_back(&e);
      continue;
    }
    const Dict* dict = at->dict_or_stream_dict();
    if (!dict) continue;
    if (const Object* dest = dict->get("Dest")) {
      if (auto name = dest_name(*document.resolve(*dest))) out.insert(std::move(*name));
    }
    // The test does not ask where the dictionary sits. Something that merely looks like a GoTo
    // action can only cause a name to be kept, not lost.
    if (name_is(document, *dict, "S", "GoTo")) {
      if (const Object* d = dict->get("D")) {
        if (auto name = dest_name(*document.resolve(*d))) out.insert(std::move(*name));
      }
    }
    for (const auto& [key, v] : *dict) stack.push_back(&v);
  }
}

}  // namespace

// Dest wins over A when both are present. Other kinds of action, such as one that opens a URI,
// give nullopt, which remove_invalid reads as nothing to check.
std::optional<Object> destination(const Document& document, const Dict& dict) {
  if (const Object* dest = dict.get("Dest")) return *document.resolve(*dest);
  const Object* action = dict.get("A");
  if (!action) return std::nullopt;
  auto a = dict_of(document, *action);
  if (!a || !name_is(document, *a, "S", "GoTo")) return std::nullopt;
  const Object* d = a->get("D");
  if (!d) return std::nullopt;
  return *document.resolve(*d);
}

// An explicit destination, being an array, has no name and gives nullopt.
std::optional<std::string> dest_name(const Object& value) {
  if (auto name = value.as_name()) return std::string(*name);
  if (const auto* s = value.as_string()) return s->bytes;
  return std::nullopt;
}

// The Dests value comes back unresolved, so it may be a reference to the root node rather than the
// node itself.
std::optional<Object> names_tree(const Document& document) {
  auto root = catalog_ref(document);
  if (!root) return std::nullopt;
  // The object is held while its dictionary is read.
  const auto catalog_object = document.get(*root);
  const Dict* catalog = catalog_object->as_dict();
  if (!catalog) return std::nullopt;
  const Object* names = catalog->get("Names");
  if (!names) return std::nullopt;
  auto names_dict = dict_of(document, *names);
  if (!names_dict) return std::nullopt;
  const Object* dests = names_dict->get("Dests");
  if (!dests) return std::nullopt;
  return *dests;
}

namespace {

name_tree::Entries read_tree(const Document& document, const Object& root) {
  name_tree::Limits limits;
  limits.max_depth = kMaxTreeDepth;
  // Level by level: the rebuilt tree keeps equal keys in the order this
  // walk meets them.
  return name_tree::entries(document, root, limits, name_tree::Order::BreadthFirst);
}

// The defined names, and whether every one of them could be read: a name
// that lies where the tree could not be read is not known to be missing.
struct Named {
  NameSet names;
  // Speaks for the name tree alone, and stays true when the document has none.
  bool complete = true;
};

// Merges both places where names can be defined, the catalog's Dests dictionary and the tree under
// Names. A name found in either counts as defined.
Named read_named(const Document& document) {
  Named named;
  if (auto root = catalog_ref(document)) {
    const auto catalog_object = document.get(*root);
    if (const Dict* catalog = catalog_object->as_dict()) {
      if (const Object* dests = catalog->get("Dests")) {
        if (auto d = dict_of(document, *dests)) {
          for (const auto& [key, v] : *d) named.names.insert(key);
        }
      }
    }
  }
  if (auto tree = names_tree(document)) {
    auto read = read_tree(document, *tree);
    named.complete = read.complete();
    for (auto& [key, v] : read.entries) named.names.insert(std::move(key));
  }
  return named;
}

}  // namespace

// Gives whatever could be read, without telling whether the tree was read whole.
std::vector<std::pair<std::string, Object>> tree_entries(const Document& document, const Object& root) {
  return read_tree(document, root).entries;
}

NameSet named_destinations(const Document& document) { return read_named(document).names; }

// An array is judged by its first element only: a reference must be one of the pages, an integer
// must be an index from 0. With 10 pages, 9 is valid and 10 is not. A name only has to be defined;
// where its definition leads is not looked at.
bool valid(const Object& dest, const PageSet& pages, std::uint64_t page_count, const NameSet& named) {
  if (const Array* array = dest.as_array()) {
    if (array->empty()) return false;
    const Object& first = array->front();
    if (auto ref = first.as_ref()) return pages.contains(*ref);
    if (first.kind() == Object::Kind::Integer) {
      auto n = *first.as_int();
      return n >= 0 && static_cast<std::uint64_t>(n) < page_count;
    }
    return false;
  }
  if (auto name = dest_name(dest)) return named.contains(*name);
  return false;
}

// The span must list all pages that are to stay, since a link to a page outside it counts as dead.
std::expected<InvalidCounts, CosError> remove_invalid(Document& document, std::span<const ObjRef> pages) {
  PageSet page_set(pages.begin(), pages.end());
  const std::uint64_t page_count = pages.size();
  const Named named = read_named(document);
  auto is_invalid = [&](const Dict& dict) {
    auto dest = destination(document, dict);
    if (!dest) return false;
    // With a partly read tree, a missing name may lie in the part that was not read, so no named
    // target is called invalid.
    if (!named.complete && dest_name(*dest)) return false;
    return !valid(*dest, page_set, page_count, named.names);
  };
  InvalidCounts counts;

  for (ObjRef page : pages) {
    ObjectPtr page_obj = document.get(page);
    const Dict* page_dict = page_obj->dict_or_stream_dict();
    if (!page_dict) continue;
    const Object* annots_entry = page_dict->get("Annots");
    if (!annots_entry) continue;
    ObjectPtr annots = document.resolve(*annots_entry);
    const Array* list = annots->as_array();
    if (!list) continue;
    Array kept;
    std::uint64_t dropped = 0;
    for (const auto& entry : *list) {
      auto annot = dict_of(document, entry);
      if (annot && name_is(document, *annot, "Subtype", "Link") && is_invalid(*annot)) {
        ++dropped;
        continue;
      }
      // The original entry is kept, not the resolved copy, so annotations held by reference stay
      // references.
      kept.push_back(entry);
    }
    // A page that loses nothing is not stored again.
    if (dropped == 0) continue;
    const Dict* current = page_obj->as_dict();
    if (!current) return std::unexpected(CosError::not_dictionary(page));
    Dict changed = *current;
    // The new list goes straight into the page, even where Annots was a reference. The old array
    // object is not changed, so another page using it is not affected.
    changed.set("Annots", Object(std::move(kept)));
    if (auto stored = store_dict(document, page, std::move(changed)); !stored)
      return std::unexpected(stored.error());
    counts.links += dropped;
  }

  // From here a missing or odd part of the outline ends the work normally, and the links already
  // removed are still reported.
  auto root = catalog_ref(document);
  if (!root) return counts;
  auto catalog = dict_of(document, Object(*root));
  if (!catalog) return counts;
  const Object* outlines_entry = catalog->get("Outlines");
  if (!outlines_entry) return counts;
  auto outlines = dict_of(document, *outlines_entry);
  if (!outlines) return counts;
  const Object* first = outlines->get("First");
  if (!first || !first->as_ref()) return counts;

  // Items are changed once the walk is over; only items held in objects of
  // their own can be stored back, so the walk follows references only.
  std::vector<ObjRef> dead;
  quarn_model::DocumentSource source(document);
  quarn_model::outline::Limits limits;
  limits.max_depth = kMaxOutlineItems;
  limits.max_items = kMaxOutlineItems;
  limits.references_only = true;
  quarn_model::outline::walk(
      source, *first,
      [&](const quarn_model::outline::Item& item) {
        // Only noted here, as storing items during the walk would change what it is reading.
        // Returning true keeps the walk going.
        if (item.id && is_invalid(*item.dict)) dead.push_back(*item.id);
        return true;
      },
      limits);
  for (ObjRef at : dead) {
    ObjectPtr item_obj = document.get(at);
    const Dict* item = item_obj->as_dict();
    if (!item) continue;
    Dict changed = *item;
    // The bookmark itself stays, with its title and its place among the others, so no sibling or
    // parent links need mending.
    changed.remove("Dest");
    changed.remove("A");
    if (auto stored = store_dict(document, at, std::move(changed)); !stored)
      return std::unexpected(stored.error());
    ++counts.bookmarks;
  }
  return counts;
}

// Returns the entries removed from both places together; a name defined in both and used by nobody
// counts twice.
std::expected<std::uint64_t, CosError> remove_unreferenced_dests(Document& document) {
  auto root = catalog_ref(document);
  if (!root) return 0;

  // Has to be complete before anything is removed, because a name missing from this set is dropped
  // below.
  NameSet referenced;
  for (std::uint32_t num : document.object_numbers()) {
    ObjectPtr object = document.get(num, document.generation(num));
    referenced_names(document, *object, referenced);
  }
  referenced_names(document, *document.get(*root), referenced);

  std::uint64_t removed = 0;
  auto tree = names_tree(document);
  auto read = tree ? read_tree(document, *tree) : name_tree::Entries{};
  // A tree that could not be read whole is left as it is: rewriting it from
  // what was read would drop the rest.
  if (tree && read.complete()) {
    auto& entries = read.entries;
    std::vector<std::pair<std::string, Object>> kept;
    for (auto& entry : entries) {
      if (referenced.contains(entry.first)) kept.push_back(std::move(entry));
    }
    // Moving entries out does not shrink the vector, so the difference holds: 10 read and 7 kept
    // gives 3 dropped.
    const std::uint64_t dropped = entries.size() - kept.size();
    if (dropped > 0) {
      // A name tree needs its keys in order for lookup. The stable sort leaves equal keys in the
      // order the walk met them.
      std::stable_sort(kept.begin(), kept.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // Keys and values alternate in one array, hence twice the length. The whole tree becomes
      // this single node, with an empty array if no name is kept.
      Array flat;
      flat.reserve(kept.size() * 2);
      for (auto& [key, value] : kept) {
        flat.push_back(Object::string(key));
        flat.push_back(std::move(value));
      }
      Dict node;
      node.set("Names", Object(std::move(flat)));
      ObjRef new_root = document.add(Object(std::move(node)));

      // The object is held while its dictionary is read.
      const auto catalog_object = document.get(*root);
      const Dict* catalog = catalog_object->as_dict();
      if (!catalog) return std::unexpected(CosError::not_dictionary(*root));
      const Object* names = catalog->get("Names");
      // The new root is hooked in where the Names dictionary lives: in its own object if it is
      // referenced, otherwise inside a copy of the catalog.
      if (auto names_ref = names ? names->as_ref() : std::nullopt) {
        const auto names_object = document.get(*names_ref);
        const Dict* held = names_object->as_dict();
        if (!held) return std::unexpected(CosError::not_dictionary(*names_ref));
        Dict changed = *held;
        changed.set("Dests", Object(new_root));
        if (auto s = store_dict(document, *names_ref, std::move(changed)); !s)
          return std::unexpected(s.error());
      } else {
        Dict changed = *catalog;
        Object* inner = changed.get_mut("Names");
        if (Dict* d = inner ? inner->as_dict_mut() : nullptr) d->set("Dests", Object(new_root));
        if (auto s = store_dict(document, *root, std::move(changed)); !s) return std::unexpected(s.error());
      }
      removed += dropped;
    }
  }

  // The object is held while its dictionary is read.
  const auto catalog_object = document.get(*root);
  // Read afresh, since the step above may have stored a changed catalog. Building on the earlier
  // one would bring the old tree back.
  const Dict* catalog = catalog_object->as_dict();
  if (!catalog) return removed;
  const Object* dests_entry = catalog->get("Dests");
  if (!dests_entry) return removed;
  auto dests = dict_of(document, *dests_entry);
  if (!dests) return removed;
  Dict kept;
  std::uint64_t dropped = 0;
  for (const auto& [key, value] : *dests) {
    if (referenced.contains(key)) {
      kept.set(key, value);
    } else {
      ++dropped;
    }
  }
  // Without a drop nothing is written, and the count from the tree is returned alone.
  if (dropped == 0) return removed;
  // As with Names, a referenced dictionary is replaced in its own object, and a direct one by
  // storing the catalog again.
  if (auto dests_ref = dests_entry->as_ref()) {
    if (auto s = store_dict(document, *dests_ref, std::move(kept)); !s) return std::unexpected(s.error());
  } else {
    Dict changed = *catalog;
    changed.set("Dests", Object(std::move(kept)));
    if (auto s = store_dict(document, *root, std::move(changed)); !s) return std::unexpected(s.error());
  }
  return removed + dropped;
}

}  // namespace quarn_optimize::links
