/*
 * Turns the stored outline into nested nodes and nested nodes back into a stored outline. Reading
 * folds the flat bookmark listing into a tree by path length. Importing goes in stages: check the
 * nodes, write them as items linked among themselves, and only then splice the top ones into the
 * chosen container, relink and recount. Until that splice the new items cannot be reached from the
 * outline. The unmapped function changes nothing and only reports nodes whose page is out of
 * range.
 */
#include "quarn_organize/outline_io.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "outline_internal.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_organize::outline_io {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
using quarn_organize::outline::Bookmark;

namespace {

// Outline depths 0 to 32 are read; a bookmark at depth 32 has a path of 33.
constexpr std::size_t kReadDepth = 32;

// Moves the title and view out of the bookmark, so the caller must be done with them.
OutlineNode to_node(Bookmark&& bookmark) {
  OutlineNode node;
  node.title = std::move(bookmark.title);
  node.page = bookmark.page;
  node.color = bookmark.color;
  node.bold = bookmark.bold;
  node.italic = bookmark.italic;
  node.open = bookmark.open;
  if (bookmark.view) {
    if (auto arity = view_arity(bookmark.view->name)) {
      View view = std::move(*bookmark.view);
      // Missing values are filled with empty ones and surplus ones dropped, because check_node
      // wants the exact number on import. A FitR with a gap loses its view, as check_node would
      // refuse it; a view of unknown type is left out too.
      view.values.resize(*arity);
      bool fitr_gap = view.name == "FitR" && std::any_of(view.values.begin(), view.values.end(),
                                                          [](const auto& v) { return !v.has_value(); });
      if (!fitr_gap) node.view = std::move(view);
    }
  }
  return node;
}

bool starts_with(const Path& path, const Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// A float written through the shortest text that reads back as the same
// float, so that 0.1f is stored as 0.1 rather than 0.100000001.
Object real_of(float value) {
  const auto shortest = quarn_platform::numbers::parse_double(quarn_platform::numbers::format_shortest(value));
  return Object::real(shortest ? *shortest : static_cast<double>(value));
}

Object item_for(const OutlineNode& node, const std::vector<ObjRef>& pages) {
  Dict dict;
  dict.set("Title", Object(PdfString::text(node.title)));
  // A page out of range is not an error: the item is written with its title but no Dest.
  if (node.page && *node.page < pages.size()) {
    Array dest{Object(pages[*node.page])};
    if (node.view) {
      dest.push_back(Object::name(node.view->name));
      for (const auto& v : node.view->values) dest.push_back(v ? Object::real(*v) : Object());
    } else {
      dest.push_back(Object::name("XYZ"));
      dest.insert(dest.end(), 3, Object());
    }
    dict.set("Dest", Object(std::move(dest)));
  }
  if (node.color && (*node.color != Colour{0.0f, 0.0f, 0.0f})) {
    Array c;
    for (float component : *node.color) c.push_back(real_of(component));
    dict.set("C", Object(std::move(c)));
  }
  std::int64_t flags = (node.italic ? 1 : 0) + (node.bold ? 2 : 0);
  if (flags != 0) dict.set("F", Object(flags));
  // Only the sign matters here; recount keeps it and puts in the number.
  if (!node.children.empty()) dict.set("Count", Object(std::int64_t{node.open ? 1 : -1}));
  return Object(std::move(dict));
}

// Pre-order over a caller's node lists with an explicit stack, so that no
// tree depth can exhaust the call stack. `visit` gets each node and its path.
template <typename Fn>
void walk_nodes(const std::vector<OutlineNode>& nodes, Fn&& visit) {
  struct Frame {
    const std::vector<OutlineNode>* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&nodes, 0}};
  Path path;
  while (!stack.empty()) {
    auto& frame = stack.back();
    if (frame.next >= frame.list->size()) {
      stack.pop_back();
      continue;
    }
    // Refers to the caller's list and not to the stack, so it stays valid across the push below,
    // whereas frame may dangle after it.
    const OutlineNode& node = (*frame.list)[frame.next];
    // Drops the steps of deeper levels just left, or makes room for a new one.
    path.resize(stack.size());
    path.back() = frame.next++;
    if (!visit(node, path)) return;
    if (!node.children.empty()) stack.push_back({&node.children, 0});
  }
}

std::optional<OutlineError> check_node(const OutlineNode& node, const Path& node_path, std::size_t parent_length) {
  // The depth is the parent's length plus the path's, so {0, 3} under a parent of 2 steps is 4.
  // The sum is capped, as a wrapped one would look shallow.
  std::size_t depth = parent_length > std::numeric_limits<std::size_t>::max() - node_path.size()
                          ? std::numeric_limits<std::size_t>::max()
                          : parent_length + node_path.size();
  if (depth > outline::kMaxLevels) return OutlineError::too_deep(outline::kMaxLevels);
  if (node.color) {
    for (float c : *node.color)
      if (!(c >= 0.0f && c <= 1.0f)) return OutlineError::bad_colour();
  }
  if (node.view) {
    auto arity = view_arity(node.view->name);
    const auto& values = node.view->values;
    // The number of values must match the type exactly. An empty value may stand for a null,
    // except in FitR, whose rectangle needs all four.
    bool bad = !arity || values.size() != *arity;
    for (const auto& v : values) {
      if (v && !std::isfinite(*v)) bad = true;
      if (!v && node.view->name == "FitR") bad = true;
    }
    if (bad) return OutlineError::bad_view(node_path);
  }
  return std::nullopt;
}

}  // namespace

// Gives the number of values that follow the type name. Fit yields 0, which differs from no result
// for an unknown name, so callers test the optional and not the number.
std::optional<std::size_t> view_arity(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 8> kArity{{
      {"XYZ", 3},
      {"Fit", 0},
      {"FitH", 1},
      {"FitV", 1},
      {"FitR", 4},
      {"FitB", 0},
      {"FitBH", 1},
      {"FitBV", 1},
  }};
  for (const auto& [type, arity] : kArity)
    if (type == name) return arity;
  return std::nullopt;
}

std::expected<OutlineTree, OutlineError> outline_tree(const Document& document, const Path& path) {
  auto listing = outline::list(document, kReadDepth, 0, outline::kNoLimit);
  OutlineTree tree;
  // The path length that counts as level 0: 1 for the whole outline, otherwise the length of path,
  // so that for {2, 1} that bookmark itself becomes the top node.
  const std::size_t base = std::max<std::size_t>(path.size(), 1);
  std::vector<std::pair<std::size_t, OutlineNode>> stack;
  bool kept = false;

  // Hands the node on top of the stack to the one below it, or to the
  // top-level list when it is the last.
  auto close_top = [&] {
    OutlineNode node = std::move(stack.back().second);
    stack.pop_back();
    if (stack.empty())
      tree.nodes.push_back(std::move(node));
    else
      stack.back().second.children.push_back(std::move(node));
  };

  for (auto& bookmark : listing.bookmarks) {
    if (!starts_with(bookmark.path, path)) continue;
    kept = true;
    std::size_t level = bookmark.path.size() >= base ? bookmark.path.size() - base : 0;
    // The listing ends at this depth, so its deepest items are asked whether they have children
    // that were left out; one such item is enough to mark the tree.
    if (bookmark.path.size() > kReadDepth && !tree.truncated) {
      auto object = document.get(bookmark.object);
      const Dict* dict = object ? object->dict_or_stream_dict() : nullptr;
      if (dict && dict->reference("First")) tree.truncated = true;
    }
    while (!stack.empty() && stack.back().first >= level) close_top();
    // Everything at the same or a deeper level is closed by now, so the parent is on top. With
    // paths {0}, {0, 0}, {1}, the third closes the child into the first, then the first into the
    // list. This needs parents listed before their children.
    stack.emplace_back(level, to_node(std::move(bookmark)));
  }
  while (!stack.empty()) close_top();

  // An empty outline gives an empty tree, but a path that matched nothing is an error.
  if (!path.empty() && !kept) return std::unexpected(OutlineError::not_found(path));
  return tree;
}

std::vector<Path> unmapped(const std::vector<OutlineNode>& nodes, std::size_t page_count) {
  std::vector<Path> out;
  walk_nodes(nodes, [&](const OutlineNode& node, const Path& path) {
    // Pages count from 0, so page_count itself is already out of range; a node without a page is
    // not listed.
    if (node.page && *node.page >= page_count) out.push_back(path);
    return true;
  });
  return out;
}

// Adds all items first and links them afterwards, because relink needs the references of siblings
// that do not exist yet on the way down. The top items come back without Parent, Prev or Next,
// which the caller's relink fills in.
std::expected<std::vector<ObjRef>, OutlineError> write_nodes(Document& document, const std::vector<ObjRef>& pages,
                                                             const std::vector<OutlineNode>& nodes) {
  struct Frame {
    const std::vector<OutlineNode>* list;
    std::size_t next;
    std::optional<std::size_t> parent;  // index into records
  };
  std::vector<ObjRef> top;
  std::vector<std::pair<ObjRef, std::vector<ObjRef>>> records;
  std::vector<Frame> stack{{&nodes, 0, std::nullopt}};
  while (!stack.empty()) {
    auto& frame = stack.back();
    if (frame.next >= frame.list->size()) {
      stack.pop_back();
      continue;
    }
    const OutlineNode& node = (*frame.list)[frame.next++];
    auto parent = frame.parent;
    ObjRef ref = document.add(item_for(node, pages));
    if (parent)
      records[*parent].second.push_back(ref);
    else
      top.push_back(ref);
    records.emplace_back(ref, std::vector<ObjRef>{});
    // Names the record just added by index, since the vector may move as it grows.
    if (!node.children.empty()) stack.push_back({&node.children, 0, records.size() - 1});
  }
  for (const auto& [ref, kids] : records)
    if (auto linked = outline::relink(document, ref, kids); !linked) return std::unexpected(linked.error());
  return top;
}

std::expected<Path, OutlineError> import_outline(Document& document, const Path& parent, std::size_t position,
                                                 const std::vector<OutlineNode>& nodes, bool replace) {
  if (nodes.empty()) return std::unexpected(OutlineError::nothing_to_add());
  if (replace && !parent.empty())
    return std::unexpected(
        OutlineError::organize(OrganizeError("replace applies to the whole outline: leave the parent out")));

  // Everything is checked before anything is written. The count goes on
  // past the first failure, since too many nodes is reported over any other
  // fault; it stops once the limit is passed.
  std::optional<OutlineError> failure;
  std::size_t count = 0;
  walk_nodes(nodes, [&](const OutlineNode& node, const Path& path) {
    // Exactly the limit passes; one more node ends the walk.
    if (++count > outline::kMaxImported) return false;
    if (!failure) failure = check_node(node, path, parent.size());
    return true;
  });
  if (count > outline::kMaxImported) return std::unexpected(OutlineError::too_many(outline::kMaxImported));
  if (failure) return std::unexpected(*failure);

  // Read before container, which may create an outline root, so a document without usable pages is
  // left unchanged.
  auto pages = outline::detail::page_refs(document);
  if (!pages) return std::unexpected(OutlineError::organize(pages.error()));
  auto container = outline::container(document, parent);
  if (!container) return std::unexpected(container.error());
  auto written = write_nodes(document, *pages, nodes);
  if (!written) return std::unexpected(written.error());

  std::vector<ObjRef> kids;
  // Replacing starts from no siblings, so the relink below drops the old items from the outline.
  if (!replace) kids = outline::children(document, *container);
  std::size_t at = std::min(position, kids.size());
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), written->begin(), written->end());
  if (auto r = outline::relink(document, *container, kids); !r) return std::unexpected(r.error());
  if (auto r = outline::show_children(document, *container, parent.size()); !r) return std::unexpected(r.error());
  if (auto r = outline::recount(document); !r) return std::unexpected(r.error());

  Path out = parent;
  // The path of the first new node, with its siblings right after it. Position 5 in a list of two
  // gives 2.
  out.push_back(at);
  return out;
}

}  // namespace quarn_organize::outline_io
