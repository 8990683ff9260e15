/*
 * Reads and rewrites the bookmark tree, which the document keeps as chained dictionaries: a parent
 * names its First and Last child, and a child names its Parent, Prev and Next. Chains are read
 * into vectors of references, callers edit those, and relink writes the chain back through put.
 * Recount then derives the Count entries from the links, so it must follow relinking. Visit walks
 * the same chains one item at a time without changing them.
 */
#include "quarn_organize/outline.hpp"

#include <limits>
#include <utility>

#include <fmt/ranges.h>

namespace quarn_organize::outline {

using quarn_cos::CosError;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

std::string format_path(const Path& path) {
  return fmt::format("[{}]", fmt::join(path, ", "));
}

std::string OutlineError::message() const {
  switch (kind_) {
    case Kind::NotFound:
      return fmt::format("there is no bookmark at {}", format_path(path_));
    case Kind::IntoItself:
      return "a bookmark cannot be moved inside itself";
    case Kind::EmptyTitle:
      return "the title must not be empty";
    case Kind::BadPosition:
      return "a bookmark's position must be a finite number";
    case Kind::BadColour:
      return "a bookmark's colour must be three numbers from 0 to 1";
    case Kind::NoHeadings:
      return "this document has no tagged headings to make bookmarks from";
    case Kind::NothingToAdd:
      return "there are no bookmarks to add";
    case Kind::BadView:
      return fmt::format(
          "the bookmark at {} has a view that is not a known destination type with its values",
          format_path(path_));
    case Kind::TooDeep:
      return fmt::format("bookmarks may nest at most {} levels deep", limit_);
    case Kind::TooMany:
      return fmt::format("at most {} bookmarks can be added at once", limit_);
    case Kind::Organize:
      return organize_ ? organize_->message() : std::string();
    case Kind::Cos:
      return cos_ ? cos_->message() : std::string();
  }
  return {};
}

namespace {

// The item's dictionary (a stream's own dictionary), or none: a missing
// object reads as null and is not an item.
struct Item {
  quarn_cos::object::ObjectPtr object;
  const Dict* dict = nullptr;
  explicit operator bool() const { return dict != nullptr; }
};

Item read_item(const Document& document, ObjRef ref) {
  Item item;
  item.object = document.get(ref);
  item.dict = item.object ? item.object->dict_or_stream_dict() : nullptr;
  return item;
}

// Stops at the largest value, since signed overflow is undefined. Only the upper end is guarded,
// which is enough for recount: its totals start at 0 and grow by at least 1 a time.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (b > 0 && a > kMax - b) return kMax;
  return a + b;
}

// The sign of Count carries the state: positive is open, while negative, zero or absent is closed.
bool is_open(const Dict& dict) {
  auto count = dict.integer("Count");
  return count && *count > 0;
}

}  // namespace

std::optional<ObjRef> outline_root(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto catalog = read_item(document, *root);
  if (!catalog) return std::nullopt;
  return catalog.dict->reference("Outlines");
}

// Follows First and then Next, and keeps the items found before the first repeated or unreadable
// one: 5, 6 and 5 again give {5, 6}. The visited set belongs to the caller, who can pass it from
// level to level so that an item listed once is not listed again; the parent must be in it
// beforehand.
std::vector<ObjRef> children_of(const Document& document, ObjRef parent, VisitedSet& visited) {
  std::vector<ObjRef> out;
  auto first = [&]() -> std::optional<ObjRef> {
    auto p = read_item(document, parent);
    return p ? p.dict->reference("First") : std::nullopt;
  }();
  auto candidate = first;
  while (candidate) {
    if (!visited.insert(*candidate).second) break;
    auto item = read_item(document, *candidate);
    if (!item) break;
    out.push_back(*candidate);
    candidate = item.dict->reference("Next");
  }
  return out;
}

std::vector<ObjRef> children(const Document& document, ObjRef parent) {
  VisitedSet visited{parent};
  return children_of(document, parent, visited);
}

// Reads one child list per step: {1, 0} is the second top-level item's first child. The parent
// comes back too, because moving or deleting rewrites that parent's list.
std::expected<Resolved, OutlineError> resolve_path(const Document& document, const Path& path) {
  auto root = outline_root(document);
  if (!root || path.empty()) return std::unexpected(OutlineError::not_found(path));
  VisitedSet visited{*root};
  ObjRef parent = *root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto kids = children_of(document, parent, visited);
    if (path[i] >= kids.size()) return std::unexpected(OutlineError::not_found(path));
    if (i + 1 == path.size()) return Resolved{kids[path[i]], parent};
    parent = kids[path[i]];
  }
  return std::unexpected(OutlineError::not_found(path));
}

// An empty path means the outline root, which is made and hooked into the catalog when there is
// none; any other path must lead to an existing bookmark.
std::expected<ObjRef, OutlineError> container(Document& document, const Path& path) {
  if (!path.empty()) {
    auto found = resolve_path(document, path);
    if (!found) return std::unexpected(found.error());
    return found->item;
  }
  if (auto root = outline_root(document)) return *root;

  Dict fresh;
  fresh.set("Type", Object::name("Outlines"));
  auto created = document.add(Object(std::move(fresh)));
  auto catalog_ref = document.trailer.reference("Root");
  if (!catalog_ref) return std::unexpected(OutlineError::organize(OrganizeError::no_page_tree()));
  Object catalog = *document.get(*catalog_ref);
  auto* dict = catalog.dict_or_stream_dict_mut();
  if (!dict) return std::unexpected(OutlineError::cos(CosError::not_dictionary(*catalog_ref)));
  dict->set("Outlines", Object(created));
  if (auto stored = document.set_existing(catalog_ref->num, catalog_ref->generation, std::move(catalog)); !stored)
    return std::unexpected(OutlineError::cos(stored.error()));
  return created;
}

// Sets one entry, or removes it when value is empty. Nothing is stored if the entry already reads
// that way, so relinking a long list rewrites just the items whose links changed.
std::expected<void, OutlineError> put(Document& document, ObjRef object, std::string_view key,
                                      std::optional<Object> value) {
  auto current_obj = document.get(object);
  const Dict* current = current_obj ? current_obj->dict_or_stream_dict() : nullptr;
  const Object* old = current ? current->get(key) : nullptr;
  if (!value && !old) return {};
  if (value && old && *value == *old) return {};

  // Works on a copy, so the stored object stays as it was until set_existing takes the whole
  // replacement.
  Object copy = current_obj ? *current_obj : Object();
  auto* dict = copy.dict_or_stream_dict_mut();
  if (!dict) return std::unexpected(OutlineError::cos(CosError::not_dictionary(object)));
  if (value)
    dict->set(std::string(key), std::move(*value));
  else
    dict->remove(key);
  if (auto stored = document.set_existing(object.num, object.generation, std::move(copy)); !stored)
    return std::unexpected(OutlineError::cos(stored.error()));
  return {};
}

// Writes the links from the list's order. For kids {7, 8, 9}, 8 gets Prev 7 and Next 9, while 7
// loses any Prev and 9 any Next left from former places.
std::expected<void, OutlineError> relink(Document& document, ObjRef parent, const std::vector<ObjRef>& kids) {
  if (kids.empty()) {
    if (auto r = put(document, parent, "First", std::nullopt); !r) return r;
    return put(document, parent, "Last", std::nullopt);
  }
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (auto r = put(document, kids[i], "Parent", Object(parent)); !r) return r;
    std::optional<Object> prev;
    if (i > 0) prev = Object(kids[i - 1]);
    if (auto r = put(document, kids[i], "Prev", std::move(prev)); !r) return r;
    std::optional<Object> next;
    if (i + 1 < kids.size()) next = Object(kids[i + 1]);
    if (auto r = put(document, kids[i], "Next", std::move(next)); !r) return r;
  }
  if (auto r = put(document, parent, "First", Object(kids.front())); !r) return r;
  return put(document, parent, "Last", Object(kids.back()));
}

// Works bottom up with its own stack; an item's total is the number of descendants that show when
// it is open. An open item with two leaves gets Count 2 and adds 3 to its parent; closed, it gets
// -2 and adds 1.
std::expected<void, OutlineError> recount(Document& document) {
  auto root = outline_root(document);
  if (!root) return {};
  VisitedSet visited{*root};
  std::vector<Counting> stack;
  stack.push_back(Counting{*root, children_of(document, *root, visited), 0, 0, true});
  while (!stack.empty()) {
    auto& top = stack.back();
    if (top.next < top.kids.size()) {
      // Taken and advanced before the push below, which may move the stack's storage and leave top
      // dangling.
      ObjRef kid = top.kids[top.next++];
      auto grandkids = children_of(document, kid, visited);
      stack.push_back(Counting{kid, std::move(grandkids), 0, 0, false});
      continue;
    }
    Counting done = std::move(top);
    stack.pop_back();
    if (!done.kids.empty()) {
      std::int64_t value = done.total;
      if (!done.is_root) {
        // The old sign decides whether the new count is stored as open or closed; the root's is
        // never negated.
        auto item = read_item(document, done.node);
        if (!(item && is_open(*item.dict))) value = -done.total;
      }
      if (auto r = put(document, done.node, "Count", Object(value)); !r) return r;
    } else {
      if (auto r = put(document, done.node, "Count", std::nullopt); !r) return r;
    }
    if (done.is_root) continue;
    // A leaf has just lost its Count, so it reads as closed and adds 1.
    auto item = read_item(document, done.node);
    std::int64_t contribution = 1;
    if (item && is_open(*item.dict)) contribution = saturating_add(1, done.total);
    if (!stack.empty()) stack.back().total = saturating_add(stack.back().total, contribution);
  }
  return {};
}

std::expected<void, OutlineError> relink_and_recount(Document& document, ObjRef parent,
                                                     const std::vector<ObjRef>& kids) {
  if (auto r = relink(document, parent, kids); !r) return r;
  return recount(document);
}

// Marks a closed item open with a bare Count of 1; recount must run afterwards to put in the real
// number. Length 0 is the root, whose Count recount makes positive anyway.
std::expected<void, OutlineError> show_children(Document& document, ObjRef item, std::size_t path_length) {
  if (path_length == 0) return {};
  auto read = read_item(document, item);
  if (read && is_open(*read.dict)) return {};
  return put(document, item, "Count", Object(std::int64_t{1}));
}

Visit::Visit(const Document& doc, std::size_t depth) : document(&doc), max_depth(depth) {
  auto root = outline_root(doc);
  if (!root) return;
  visited.insert(*root);
  auto read = read_item(doc, *root);
  stack.push_back(Level{read ? read.dict->reference("First") : std::nullopt, 0});
}

std::optional<ObjRef> Visit::step() {
  // The last item's children are entered only now, so that path() went on describing that item
  // after the previous step.
  if (pending) {
    stack.push_back(Level{*pending, 0});
    pending.reset();
  }
  while (!stack.empty()) {
    // Emptied first: if the item is a repeat or unreadable, the level has no cursor left and is
    // popped on the next turn.
    auto cursor = std::exchange(stack.back().cursor, std::nullopt);
    if (!cursor) {
      stack.pop_back();
      continue;
    }
    if (!visited.insert(*cursor).second) continue;
    auto item = read_item(*document, *cursor);
    if (!item) continue;
    auto& level = stack.back();
    level.cursor = item.dict->reference("Next");
    if (level.count < std::numeric_limits<std::uint64_t>::max()) ++level.count;
    // The item's depth is stack.size() - 1, so a max_depth of 0 gives top-level items alone; cut
    // notes that children were left out.
    if (stack.size() - 1 < max_depth)
      pending = item.dict->reference("First");
    else if (item.dict->reference("First"))
      cut = true;
    return cursor;
  }
  return std::nullopt;
}

// Counts are one more than positions: levels at 2 and 1 give {1, 0}.
Path Visit::path() const {
  Path out;
  out.reserve(stack.size());
  for (const auto& level : stack) out.push_back(level.count == 0 ? 0 : static_cast<std::size_t>(level.count - 1));
  return out;
}

}  // namespace quarn_organize::outline
