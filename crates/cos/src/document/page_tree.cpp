#include "quarn_cos/document/page_tree.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/serialize.hpp"
#include "notes.hpp"

namespace quarn_cos::document::page_tree {

using object::Array;
using object::Dict;
using object::Object;
using object::ObjectPtr;
using object::ObjRef;

namespace {

// The bytes of the page copies one repair may make.
constexpr std::size_t kCopyBudget = std::size_t{64} << 20;

using notes::kDirectCatalog;
constexpr std::string_view kTreeNote = notes::kPageTree;

bool type_is(const Dict& dict, std::string_view value) {
  auto type = dict.name("Type");
  return type && *type == value;
}

// The catalog's /Pages reference; none when the catalog or the entry can't
// be read.
std::optional<ObjRef> tree_root(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto catalog = document.try_get_reference(root->num, root->generation);
  if (!catalog) return std::nullopt;
  const Dict* dict = (*catalog)->dict_or_stream_dict();
  return dict ? dict->reference("Pages") : std::nullopt;
}

// A node and the array its kids are read from: the node's direct /Kids, or
// an array object of its own.
struct Level {
  ObjRef node;
  ObjectPtr node_object;
  // Set when /Kids is an array object of its own.
  std::optional<ObjRef> array_ref;
  ObjectPtr array_object;
  std::size_t next = 0;
  // The kids as repaired, made on the first repair in this array.
  std::optional<Array> edited;
  // Listings of nodes already walked, left out when the kids are stored.
  std::vector<std::size_t> dropped;
  std::int64_t count = 0;

  const Array* kids() const {
    if (edited) return &*edited;
    if (array_ref) return array_object->as_array();
    const Dict* d = node_object->dict_or_stream_dict();
    const Object* k = d ? d->get("Kids") : nullptr;
    return k ? k->as_array() : nullptr;
  }
};

// The level for a node, or none when it has no readable array of kids.
std::optional<Level> open_level(const Document& document, ObjRef ref, ObjectPtr object) {
  const Dict* dict = object->dict_or_stream_dict();
  const Object* kids = dict ? dict->get("Kids") : nullptr;
  if (kids == nullptr) return std::nullopt;
  Level level{ref, std::move(object)};
  if (auto array_ref = kids->as_ref()) {
    auto array = document.try_get_reference(array_ref->num, array_ref->generation);
    if (!array || !(*array)->as_array()) return std::nullopt;
    level.array_ref = *array_ref;
    level.array_object = std::move(*array);
  } else if (!kids->as_array()) {
    return std::nullopt;
  }
  return level;
}

// Writes a level's repaired kids back into the overlay, into the node
// itself: an array object of kids may be shared by several nodes, whose
// listings are repaired apart.
void store(Document& document, Level& level) {
  if (!level.edited) return;
  for (auto at = level.dropped.rbegin(); at != level.dropped.rend(); ++at)
    level.edited->erase(level.edited->begin() + static_cast<std::ptrdiff_t>(*at));
  Object copy = *level.node_object;
  if (Dict* d = copy.dict_or_stream_dict_mut()) d->set("Kids", Object(std::move(*level.edited)));
  document.set(level.node.num, level.node.generation, std::move(copy));
}

}  // namespace

bool is_node(const Dict& dict) {
  return type_is(dict, "Pages") || (dict.contains("Kids") && !type_is(dict, "Page"));
}

void repair(Document& document, std::vector<std::string>& notes) {
  // Page operations and the writers address the catalog by object: one
  // written directly in the trailer is given one.
  if (const Object* direct = document.trailer.get("Root"); direct && direct->is_dict()) {
    Object catalog = *direct;
    document.trailer.set("Root", Object(document.add(std::move(catalog))));
    notes.emplace_back(kDirectCatalog);
  }

  auto root = tree_root(document);
  if (!root) return;
  auto root_object = document.try_get_reference(root->num, root->generation);
  if (!root_object) return;
  const Dict* root_dict = (*root_object)->dict_or_stream_dict();
  if (root_dict == nullptr || !is_node(*root_dict)) return;

  std::vector<Level> stack;
  std::unordered_set<ObjRef> nodes{*root};
  std::unordered_set<ObjRef> pages;
  std::size_t steps = 0, made_direct = 0, copied = 0, loops = 0;
  std::size_t copy_budget = kCopyBudget;
  Buffer scratch;
  // The pages in order while the walk finds nothing to mend or skip.
  PageList list;
  bool whole = document.overlay.empty() && (*root_object)->as_dict() != nullptr;
  list.typed = type_is(*root_dict, "Pages");
  list.catalog = *document.trailer.reference("Root");
  list.root = *root;
  std::optional<std::uint32_t> last_stream;
  // Checks an object of the tree read whole against its entry: a reference
  // whose generation is not the object's own (which other walks of ours
  // refuse) ends the list, and the decoded size of the object stream it was
  // read from is noted.
  auto note_entry = [&](ObjRef ref) {
    auto entry = document.xref_entry(ref.num);
    const bool compressed = entry && entry->kind == xref::XrefEntry::Kind::Compressed;
    const std::uint16_t generation = entry && !compressed ? entry->generation : 0;
    if (generation != ref.generation) whole = false;
    if (!compressed || entry->stream == last_stream) return;
    last_stream = entry->stream;
    auto stream = document.objstm(entry->stream);
    if (!stream || !(*stream)->data) {
      whole = false;
      return;
    }
    list.stream_bytes = std::max<std::uint64_t>(list.stream_bytes, (*stream)->data->size());
  };
  note_entry(*root);
  if (auto first = open_level(document, *root, std::move(*root_object))) {
    stack.push_back(std::move(*first));
    if (stack.back().array_ref) note_entry(*stack.back().array_ref);
    list.depth = 2;
  } else {
    whole = false;
  }
  while (!stack.empty()) {
    Level& level = stack.back();
    const Array* kids = level.kids();
    if (kids == nullptr || level.next >= kids->size() || ++steps > kMaxNodes) {
      if (steps > kMaxNodes) whole = false;
      store(document, level);
      stack.pop_back();
      continue;
    }
    const std::size_t at = level.next++;
    const Object& kid = (*kids)[at];
    auto replace = [&](ObjRef with) {
      if (!level.edited) level.edited = *kids;
      (*level.edited)[at] = Object(with);
    };
    if (!kid.is_ref()) whole = false;

    if (const Dict* direct = kid.as_dict()) {
      // Readers address pages by object: a direct kid is given one, under
      // the node that lists it.
      Dict own = *direct;
      own.set("Parent", Object(level.node));
      const bool node = is_node(own);
      ObjRef made = document.add(Object(std::move(own)));
      replace(made);
      ++made_direct;
      if (!node) {
        pages.insert(made);
        continue;
      }
      nodes.insert(made);
      if (auto child = open_level(document, made, document.get(made))) stack.push_back(std::move(*child));
      continue;
    }

    auto ref = kid.as_ref();
    if (!ref) continue;
    if (nodes.contains(*ref)) {
      // A node listed again (a loop back to an ancestor, or a subtree
      // listed twice) is walked once by every reader of ours; other readers
      // refuse the loop, so the listing is left out.
      if (!level.edited) level.edited = *kids;
      level.dropped.push_back(at);
      ++loops;
      continue;
    }
    auto read = document.try_get_reference(ref->num, ref->generation);
    const Dict* dict = read ? (*read)->as_dict() : nullptr;
    if (dict == nullptr) whole = false;
    if (!read) continue;
    dict = (*read)->dict_or_stream_dict();
    if (dict == nullptr) continue;
    if (whole) note_entry(*ref);
    if (is_node(*dict)) {
      nodes.insert(*ref);
      if (!type_is(*dict, "Pages")) list.typed = false;
      if (auto child = open_level(document, *ref, std::move(*read))) {
        stack.push_back(std::move(*child));
        if (whole && stack.back().array_ref) note_entry(*stack.back().array_ref);
        list.depth = std::max(list.depth, stack.size() + 1);
      } else {
        whole = false;
      }
      continue;
    }
    if (pages.insert(*ref).second) {
      if (!type_is(*dict, "Page")) list.typed = false;
      if (whole) list.pages.push_back(*ref);
      continue;
    }
    whole = false;
    if (!(*read)->as_dict()) continue;
    // A page listed again is shown again by other readers: a copy of it
    // keeps every listing a page of its own. A file that lists one large
    // page a million times would make a million copies, so the copies share
    // a budget; past it a listing stays as written.
    scratch.clear();
    writer::serialize(**read, scratch);
    if (scratch.size() > copy_budget) continue;
    copy_budget -= scratch.size();
    Dict again = *dict;
    again.set("Parent", Object(level.node));
    ObjRef made = document.add(Object(std::move(again)));
    pages.insert(made);
    replace(made);
    ++copied;
  }

  // A walk that mended nothing leaves the tree as the file has it.
  whole = whole && made_direct == 0 && loops == 0 && copied == 0 && nodes.size() + pages.size() <= kMaxNodes;
  if (whole) document.opened_pages = std::make_shared<const PageList>(std::move(list));

  if (made_direct == 1) {
    notes.push_back(fmt::format("{}1 page as a direct dictionary; it was made an object of its own", kTreeNote));
  } else if (made_direct > 1) {
    notes.push_back(fmt::format(
        "{}{} pages as direct dictionaries; each was made an object of its own", kTreeNote, made_direct));
  }
  if (loops > 0) {
    notes.push_back(fmt::format("{}{} of its own nodes again (a loop or a repeated subtree); those listings were left out",
                                kTreeNote, loops));
  }
  if (copied == 1) {
    notes.push_back(fmt::format("{}1 page a second time; that listing became a copy of the page", kTreeNote));
  } else if (copied > 1) {
    notes.push_back(fmt::format(
        "{}{} pages again; each further listing became a copy of its page", kTreeNote, copied));
  }
}

}  // namespace quarn_cos::document::page_tree

namespace quarn_cos::document {

const page_tree::PageList* Document::pages_as_opened() const {
  const page_tree::PageList* list = opened_pages.get();
  if (list == nullptr || !overlay.empty() || stream_limit < list->stream_bytes) return nullptr;
  auto root = trailer.reference("Root");
  if (!root || *root != list->catalog) return nullptr;
  return list;
}

}  // namespace quarn_cos::document

namespace quarn_cos::document::page_tree {

bool changes_pages(std::string_view note) {
  return note == notes::kNoCatalog || note == kDirectCatalog || note.starts_with(notes::kChainLoop) ||
         note.starts_with(kTreeNote);
}

std::unordered_map<std::uint32_t, std::int64_t> counts(const Document& document) {
  std::unordered_map<std::uint32_t, std::int64_t> out;
  auto root = tree_root(document);
  if (!root) return out;
  auto root_object = document.try_get_reference(root->num, root->generation);
  if (!root_object) return out;
  const Dict* root_dict = (*root_object)->dict_or_stream_dict();
  if (root_dict == nullptr || !is_node(*root_dict)) return out;

  std::vector<Level> stack;
  std::unordered_set<ObjRef> visited{*root};
  std::size_t steps = 0;
  auto descend = [&](ObjRef ref, ObjectPtr object) {
    if (auto level = open_level(document, ref, std::move(object))) {
      stack.push_back(std::move(*level));
    } else {
      out[ref.num] = 0;
    }
  };
  descend(*root, std::move(*root_object));
  while (!stack.empty()) {
    Level& level = stack.back();
    const Array* kids = level.kids();
    if (kids == nullptr || level.next >= kids->size() || steps >= kMaxNodes) {
      const std::int64_t count = level.count;
      out[level.node.num] = count;
      stack.pop_back();
      if (!stack.empty()) stack.back().count += count;
      continue;
    }
    auto ref = (*kids)[level.next++].as_ref();
    if (!ref) continue;
    ++steps;
    if (!visited.insert(*ref).second) continue;
    auto read = document.try_get_reference(ref->num, ref->generation);
    if (!read) continue;
    const Dict* dict = (*read)->dict_or_stream_dict();
    if (dict == nullptr) continue;
    if (is_node(*dict)) {
      descend(*ref, std::move(*read));  // `level` is not used past here
      continue;
    }
    ++level.count;
  }
  return out;
}

std::optional<Object> with_count(const Object& node, std::int64_t count) {
  const Dict* dict = node.dict_or_stream_dict();
  if (dict == nullptr) return std::nullopt;
  const Object* written = dict->get("Count");
  if (written != nullptr && written->kind() == Object::Kind::Integer && *written->as_int() == count)
    return std::nullopt;
  Object copy = node;
  copy.dict_or_stream_dict_mut()->set("Count", Object(count));
  return copy;
}

}  // namespace quarn_cos::document::page_tree
