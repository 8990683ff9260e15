#pragma once
// Bookmark rows: the outline flattened in tree order, one page of rows at a
// time, so callers can page through outlines of any size and address each
// bookmark by its path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::bookmarks {

struct BookmarkRow {
  // Zero-based index of the page the bookmark leads to.
  std::optional<std::size_t> page;
  // Zero-based position among its siblings at each level, top level first.
  std::vector<std::size_t> path;
  std::string title;
  std::optional<std::array<float, 3>> color;
  std::optional<quarn_render::inspect::model::DestView> view;
  bool open = false;
  bool italic = false;
  bool bold = false;
  bool operator==(const BookmarkRow&) const = default;
};

struct BookmarkPage {
  std::vector<BookmarkRow> rows;
  // Rows remain after this page; `next` is where the following page starts.
  bool more = false;
  std::uint64_t next = 0;
  // The tree the rows come from was cut short when the document was read.
  bool truncated = false;
};

}  // namespace quarn_engine::bookmarks
