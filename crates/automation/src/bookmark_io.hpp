#pragma once
// Bookmark trees as JSON: the node form the bookmark tools write and read
// back, and the nesting of flat bookmark rows for the listing. Paths shown
// to callers count from 1.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quarn_automation/error.hpp"
#include "quarn_engine/bookmarks.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_automation::bookmark_io {

using Node = quarn_organize::outline_io::OutlineNode;
// 1-based positions from the top level down.
using Path = std::vector<std::size_t>;

// Most bookmarks one read accepts, counted over every list it visits.
inline constexpr std::size_t kMaxRead = 100000;

// "[2, 1]".
std::string path_text(const Path& path);
// A 0-based path as callers see it.
Path one_based(const std::vector<std::size_t>& path);

nlohmann::json node_json(const Node& node);
nlohmann::json nodes_json(const std::vector<Node>& nodes);

// A list of nodes owned by the node at `owner` (empty: the top-level list);
// `count` is the running number of nodes of this read.
std::expected<std::vector<Node>, error::ToolError> list_of(const nlohmann::json& value, const Path& owner,
                                                           std::size_t& count);
std::expected<Node, error::ToolError> node_of(const nlohmann::json& value, const Path& path,
                                              std::size_t& count);
std::expected<quarn_organize::outline::View, error::ToolError> view_of(const nlohmann::json& value,
                                                                       const Path& path);
error::ToolError bad(const Path& path);

// An engine sentence about a bookmark with the path it names counted from 1
// as the caller's paths are; other sentences unchanged.
std::string with_one_based_path(std::string message);

}  // namespace quarn_automation::bookmark_io

namespace quarn_automation::json {

// A bookmark row node still taking children while rows are nested.
struct OpenRow {
  nlohmann::json node;
  std::size_t depth = 0;
  nlohmann::json children = nlohmann::json::array();
};

// Finishes the row on top of `stack`: its children go into its node, and the
// node joins the children of the row below it, or `top` when none is left.
void close_row(std::vector<OpenRow>& stack, nlohmann::json& top);

// Flat rows in tree order nested by their paths; a row whose parent is not
// among the rows is placed at the top level.
nlohmann::json nest_rows(const std::vector<quarn_engine::bookmarks::BookmarkRow>& rows,
                         const std::vector<quarn_render::inspect::model::PageInfo>& pages);

}  // namespace quarn_automation::json
