#pragma once
// Bookmark trees as plain data, with no object references: how bookmarks
// travel between documents and to callers outside the library.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_organize::outline_io {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
using quarn_organize::outline::Colour;
using quarn_organize::outline::OutlineError;
using quarn_organize::outline::Path;
using quarn_organize::outline::View;

struct OutlineNode {
  std::string title;
  // Zero-based index of the target page in page-tree order.
  std::optional<std::size_t> page;
  std::optional<View> view;
  std::optional<Colour> color;
  bool bold = false;
  bool italic = false;
  // Whether the bookmark shows its children.
  bool open = false;
  std::vector<OutlineNode> children;

  bool operator==(const OutlineNode&) const = default;
};

struct OutlineTree {
  std::vector<OutlineNode> nodes;
  // Bookmarks nested deeper than the reading's 33 levels exist and were
  // left out.
  bool truncated = false;
};

// The whole outline (empty path) or the one bookmark at `path` with its
// branch. A path that leads to no bookmark gives NotFound.
std::expected<OutlineTree, OutlineError> outline_tree(const Document& document, const Path& path);

// Checks `nodes` and inserts them under the bookmark at `parent` (empty: the
// top level) at `position` (past the end appends), or, with `replace`, in
// place of the whole outline. Answers the path of the first inserted node.
std::expected<Path, OutlineError> import_outline(Document& document, const Path& parent, std::size_t position,
                                                 const std::vector<OutlineNode>& nodes, bool replace);

// Adds an item for every node, linked below its parent node, and answers the
// new top-level items in order; the caller links those and recounts.
std::expected<std::vector<ObjRef>, OutlineError> write_nodes(Document& document, const std::vector<ObjRef>& pages,
                                                             const std::vector<OutlineNode>& nodes);

// Node paths, in pre-order, of the nodes whose page is at or past
// `page_count`.
std::vector<Path> unmapped(const std::vector<OutlineNode>& nodes, std::size_t page_count);

// How many values a view type takes; none for a name that is not a view
// type.
std::optional<std::size_t> view_arity(std::string_view name);

}  // namespace quarn_organize::outline_io
