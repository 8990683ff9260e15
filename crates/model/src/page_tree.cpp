#include "quarn_model/page_tree.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/parser.hpp"

namespace quarn_model {
namespace {

using quarn_cos::object::Array;

// The kids of a level: the node itself when it is an array, or its direct
// /Kids array. Streams never have kids here.
const Array* kid_list(const Object& node) {
  if (const auto* array = node.as_array()) return array;
  if (const auto* dict = node.as_dict()) {
    if (const Object* kids = dict->get("Kids")) return kids->as_array();
  }
  return nullptr;
}
const Array* kid_list(const Object&& node) = delete;

bool is_name(const Dict& dict, std::string_view key, std::string_view value) {
  auto name = dict.name(key);
  return name && *name == value;
}

TreeGap unread(TreeGap::Kind kind, ObjRef ref, quarn_cos::CosError error) {
  return TreeGap{kind, ref, std::move(error)};
}

}  // namespace

std::string TreeGap::message() const {
  std::string why = error ? error->message() : std::string();
  switch (kind) {
    case Kind::Catalog:
      return fmt::format("the document catalog could not be read: {}", why);
    case Kind::Node:
      return fmt::format("page tree object {} {} could not be read: {}", object.num, object.generation, why);
    case Kind::Object:
      return fmt::format("object {} {} could not be read while searching for pages: {}", object.num,
                         object.generation, why);
    case Kind::TooManyNodes:
      return fmt::format("the page tree has more than {} nodes; the pages after them were not read",
                         kMaxVisited);
    case Kind::TooMuchInherited:
      return "the pages inherit too much data from the page tree; the pages past the limit were not read";
  }
  return {};
}

PageTree::PageTree(const Document& doc) : document(&doc) {
  auto root = doc.trailer.reference("Root");
  if (!root) return;
  auto catalog = doc.try_get_reference(root->num, root->generation);
  if (!catalog) {
    gaps.push_back(unread(TreeGap::Kind::Catalog, *root, std::move(catalog.error())));
    return;
  }
  const Dict* catalog_dict = (*catalog)->dict_or_stream_dict();
  if (catalog_dict == nullptr) return;
  // A direct /Pages dictionary cannot be addressed by page operations, so
  // such a catalog has no pages.
  auto pages_ref = catalog_dict->reference("Pages");
  if (!pages_ref) return;
  Children start;
  auto tree_root = doc.try_get_reference(pages_ref->num, pages_ref->generation);
  if (tree_root && (*tree_root)->dict_or_stream_dict() != nullptr) {
    start.node = std::make_shared<const Object>(Array{Object(*pages_ref)});
    const Object* count = (*tree_root)->dict_or_stream_dict()->get("Count");
    const auto claimed = count ? count->as_int() : std::nullopt;
    damaged_ = claimed && *claimed > 0;
    from_root_ = true;
  } else {
    // The catalog names a page tree root that is missing or unreadable (a
    // truncated or damaged file). Its pages are usually still there: take
    // every page object, in object-number order, rather than showing an
    // empty document. Any object that can't be read may have been a page.
    if (!tree_root) gaps.push_back(unread(TreeGap::Kind::Node, *pages_ref, std::move(tree_root.error())));
    walk_page_objects(*pages_ref);
    return;
  }
  stack.push_back(std::move(start));
  depth = 1;
}

bool PageTree::walk_page_objects(std::optional<ObjRef> skip_gap) {
  Array found;
  for (auto num : document->object_numbers()) {
    ObjRef ref{num, document->generation(num)};
    auto object = document->try_get_reference(ref.num, ref.generation);
    if (!object) {
      // An object the tree walk already named is not named twice.
      const bool named = ref == skip_gap || std::any_of(gaps.begin(), gaps.end(), [&](const TreeGap& gap) {
                           return gap.kind == TreeGap::Kind::Node && gap.object == ref;
                         });
      if (!named) gaps.push_back(unread(TreeGap::Kind::Object, ref, std::move(object.error())));
      continue;
    }
    const Dict* d = (*object)->as_dict();
    if (d != nullptr && is_name(*d, "Type", "Page")) found.push_back(Object(ref));
  }
  among_objects = true;
  if (found.empty()) return false;
  // The tree's nodes were walked already: the pages are taken afresh, each
  // once, with nothing inherited from a tree that led to none of them.
  visited.clear();
  Children level;
  level.node = std::make_shared<const Object>(std::move(found));
  stack.push_back(std::move(level));
  depth = std::max<std::size_t>(depth, 1);
  return true;
}

std::optional<Page> PageTree::next() {
  auto found = step();
  if (!found) return std::nullopt;
  auto& [ref, object, inherited] = *found;
  Page page{*object->dict_or_stream_dict(), ref};
  for (std::size_t i = 0; i < kInheritable.size(); ++i) {
    if (page.dict.contains(kInheritable[i]) || !inherited[i]) continue;
    const auto& [node, cost] = *inherited[i];
    if (budget < cost) {
      stack.clear();
      gaps.push_back(TreeGap{TreeGap::Kind::TooMuchInherited});
      return std::nullopt;
    }
    budget -= cost;
    const Dict* source = node->dict_or_stream_dict();
    if (const Object* value = source ? source->get(kInheritable[i]) : nullptr) {
      page.dict.set(kInheritable[i], *value);
    }
  }
  return page;
}

bool PageTree::skip() {
  auto found = step();
  if (!found) return false;
  const Dict* own = found->object->dict_or_stream_dict();
  for (std::size_t i = 0; i < kInheritable.size(); ++i) {
    if (own->contains(kInheritable[i]) || !found->inherited[i]) continue;
    const std::size_t cost = found->inherited[i]->second;
    if (budget < cost) {
      stack.clear();
      gaps.push_back(TreeGap{TreeGap::Kind::TooMuchInherited});
      return false;
    }
    budget -= cost;
  }
  return true;
}

std::optional<ObjRef> PageTree::next_id() {
  auto found = step();
  if (!found) return std::nullopt;
  return found->ref;
}

std::optional<PageTree::Found> PageTree::step() {
  auto found = walk_step();
  if (found) {
    ++yielded_;
    return found;
  }
  // A damaged tree that leads to no page, where the file still holds its
  // pages (a loop with the pages cut off, say): the pages are rebuilt from
  // the page objects, as a reader of the file shows them. A tree empty as
  // written, with nothing amiss, stays a document without pages.
  if (yielded_ > 0 || among_objects || !from_root_ || !(damaged_ || !gaps.empty())) return std::nullopt;
  // The walk's own gaps say where the tree broke; a limit that ended the
  // walk ends it here too.
  for (const auto& gap : gaps)
    if (gap.kind == TreeGap::Kind::TooManyNodes || gap.kind == TreeGap::Kind::TooMuchInherited)
      return std::nullopt;
  if (!walk_page_objects(std::nullopt)) return std::nullopt;
  found = walk_step();
  if (found) ++yielded_;
  return found;
}

std::optional<PageTree::Found> PageTree::walk_step() {
  while (!stack.empty()) {
    Children& level = stack.back();
    const Array* kids = kid_list(*level.node);
    if (kids == nullptr || level.next >= kids->size()) {
      stack.pop_back();
      continue;
    }
    const Object& kid = (*kids)[level.next++];
    auto ref = kid.as_ref();
    if (!ref) continue;
    if (visited.size() > kMaxVisited - 1) {
      stack.clear();
      gaps.push_back(TreeGap{TreeGap::Kind::TooManyNodes});
      return std::nullopt;
    }
    // Each node is walked once per walk: this ends cycles and ignores
    // subtrees listed twice.
    if (!visited.insert(*ref).second) {
      damaged_ = true;
      continue;
    }

    auto read = document->try_get_reference(ref->num, ref->generation);
    if (!read) {
      gaps.push_back(unread(TreeGap::Kind::Node, *ref, std::move(read.error())));
      continue;
    }
    ObjectPtr object = std::move(*read);
    const Dict* d = object->dict_or_stream_dict();
    if (d == nullptr) continue;

    auto inherited = level.inherited;
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      if (const Object* value = d->get(kInheritable[i])) inherited[i] = {object, weight(*value, 0)};
    }

    const Object* kids_entry = d->get("Kids");
    if (quarn_cos::document::page_tree::is_node(*d)) {
      if (kids_entry == nullptr) continue;
      Children child;
      child.inherited = std::move(inherited);
      if (kids_entry->as_array() != nullptr) {
        child.node = object;
      } else if (auto kids_ref = kids_entry->as_ref()) {
        auto kids = document->try_get_reference(kids_ref->num, kids_ref->generation);
        if (!kids) {
          gaps.push_back(unread(TreeGap::Kind::Node, *kids_ref, std::move(kids.error())));
          continue;
        }
        child.node = std::move(*kids);
      } else {
        continue;
      }
      stack.push_back(std::move(child));  // `level` is no longer valid past here
      depth = std::max(depth, stack.size());
      continue;
    }

    return Found{*ref, std::move(object), std::move(inherited)};
  }
  return std::nullopt;
}

PageRefs page_refs(const Document& document) {
  PageRefs out;
  if (const auto* opened = document.pages_as_opened()) {
    out.pages = opened->pages;
    out.depth = opened->depth;
    return out;
  }
  PageTree walk(document);
  while (auto ref = walk.next_id()) out.pages.push_back(*ref);
  out.depth = walk.depth;
  out.gaps = std::move(walk.gaps);
  out.among_objects = walk.among_objects && !out.pages.empty();
  return out;
}

std::vector<Page> pages(const Document& document) {
  std::vector<Page> out;
  PageTree walk(document);
  while (auto page = walk.next()) out.push_back(std::move(*page));
  return out;
}

std::optional<Page> page_at(const Document& document, std::size_t index) {
  PageTree walk(document);
  for (std::size_t i = 0; i < index; ++i)
    if (!walk.skip()) return std::nullopt;
  return walk.next();
}

namespace {

// The root node of the opening's one-node tree read from the file's bytes
// without its /Kids entry, as a whole reading gives it otherwise; none
// where the document no longer reads that tree as opened from these bytes.
std::optional<Dict> root_without_kids(const Document& document, const quarn_cos::document::page_tree::PageList& list) {
  const auto found = quarn_cos::document::object_peek::root_kids(document);
  if (!found) return std::nullopt;
  const auto& kids = *found;
  const auto src = document.source_bytes();
  if (!(kids.object < kids.from && kids.from < kids.to && kids.to <= kids.end && kids.end <= src.size()))
    return std::nullopt;
  const auto entry = document.xref_entry(list.root.num);
  if (!entry || entry->kind != quarn_cos::document::xref::XrefEntry::Kind::InUse || entry->offset != kids.object ||
      entry->generation != list.root.generation)
    return std::nullopt;
  auto at = [&](std::uint64_t place) { return src.begin() + static_cast<std::ptrdiff_t>(place); };
  quarn_cos::Buffer text(at(kids.object), at(kids.from));
  // The space keeps the bytes on either side of the entry apart.
  text.push_back(' ');
  text.insert(text.end(), at(kids.to), at(kids.end));
  quarn_cos::parser::Lexer lx(text, 0);
  lx.skip_white();
  const auto num = quarn_cos::parser::parse_unsigned(lx.token());
  lx.skip_white();
  const auto gen = quarn_cos::parser::parse_unsigned(lx.token());
  if (!num || !gen || *num != list.root.num || !lx.eat_keyword("obj")) return std::nullopt;
  auto read = lx.object();
  const Dict* dict = read ? read->as_dict() : nullptr;
  // A root with a value left out reads whole, so that the document notes
  // what was lost.
  if (dict == nullptr || lx.too_deep || lx.unreadable || lx.cut_short) return std::nullopt;
  return *dict;
}

}  // namespace

std::optional<OpenedRoot> opened_root(const Document& document) {
  const auto* list = document.pages_as_opened();
  if (list == nullptr || list->depth != 2 || list->pages.empty()) return std::nullopt;
  // The catalog the list was made from names the root the walk starts at.
  auto catalog_ref = document.trailer.reference("Root");
  if (!catalog_ref) return std::nullopt;
  auto catalog = document.try_get_reference(catalog_ref->num, catalog_ref->generation);
  const Dict* catalog_dict = catalog ? (*catalog)->dict_or_stream_dict() : nullptr;
  if (catalog_dict == nullptr || catalog_dict->reference("Pages") != list->root) return std::nullopt;
  auto root = root_without_kids(document, *list);
  if (!root) return std::nullopt;
  return OpenedRoot{list->pages, std::move(*root)};
}

namespace {

// first_page where the opening's list answers it (see first_page).
std::optional<Page> first_page_as_opened(const Document& document) {
  auto opened = opened_root(document);
  if (!opened) return std::nullopt;
  const Dict* root = &opened->root;
  // The first kid, read as the walk reads it; anything the walk would pass
  // over or descend into is left to the walk.
  const ObjRef ref = opened->pages.front();
  auto read = document.try_get_reference(ref.num, ref.generation);
  if (!read) return std::nullopt;
  const Dict* own = (*read)->dict_or_stream_dict();
  if (own == nullptr || quarn_cos::document::page_tree::is_node(*own)) return std::nullopt;
  Page page{*own, ref};
  std::size_t budget = kInheritBudget;
  for (const char* key : kInheritable) {
    if (page.dict.contains(key)) continue;
    const Object* value = root->get(key);
    if (value == nullptr) continue;
    // Past the budget the walk gives no page, and says why.
    const std::size_t cost = weight(*value, 0);
    if (budget < cost) return std::nullopt;
    budget -= cost;
    page.dict.set(key, *value);
  }
  return page;
}

}  // namespace

std::optional<Page> first_page(const Document& document) {
  if (auto page = first_page_as_opened(document)) return page;
  PageTree walk(document);
  return walk.next();
}

CheckedPages checked_pages(const Document& document) {
  CheckedPages out;
  PageTree walk(document);
  while (auto page = walk.next()) out.pages.push_back(std::move(*page));
  out.gaps = std::move(walk.gaps);
  return out;
}

std::expected<std::size_t, quarn_cos::CosError> flatten_page_tree(Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::unexpected(quarn_cos::CosError::syntax("no document catalog found", 0));
  ObjectPtr catalog = document.get(*root);
  const Dict* catalog_dict = catalog->as_dict();
  if (catalog_dict == nullptr) return std::unexpected(quarn_cos::CosError::not_dictionary(*root));
  Dict new_catalog = *catalog_dict;

  std::vector<Page> found = pages(document);
  const ObjRef node_ref = document.add(Object(Dict{}));
  Array kids;
  kids.reserve(found.size());
  for (Page& page : found) {
    // Inherited attributes are already copied in, so the old parent chain no
    // longer matters; an explicit type keeps readers from guessing whether
    // the kid is a page.
    page.dict.set("Type", Object::name("Page"));
    page.dict.set("Parent", Object(node_ref));
    document.set(page.id.num, page.id.generation, Object(std::move(page.dict)));
    kids.push_back(Object(page.id));
  }
  Dict node;
  node.set("Type", Object::name("Pages"));
  node.set("Kids", Object(std::move(kids)));
  node.set("Count", Object(found.size()));
  document.set(node_ref.num, node_ref.generation, Object(std::move(node)));
  new_catalog.set("Pages", Object(node_ref));
  document.set(root->num, root->generation, Object(std::move(new_catalog)));
  return found.size();
}

}  // namespace quarn_model
