/*
 * Turns bookmark trees into JSON and back, and nests flat bookmark rows for a listing. Reading
 * alternates between list_of, which adds each list's length to one running count, and node_of,
 * which checks one object and hands its children back to list_of. The path handed down names the
 * bookmark at fault, and the first fault ends the read without a partial tree. Pages count from 1
 * in JSON and from 0 in a node, so both directions shift by one. Nesting keeps a stack of open
 * rows and closes a row when one of the same or lesser depth, or the end, arrives.
 */
#include "bookmark_io.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "quarn_automation/json.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::bookmark_io {

using error::ToolError;
using Json = nlohmann::json;
using quarn_organize::outline::View;

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

// Stays at the largest value, since adding 1 there would wrap the unsigned number to 0.
std::size_t plus_one(std::size_t n) {
  return n == kMax ? n : n + 1;
}

// Prints the path as given, so callers pass one that already counts from 1.
ToolError at(const Path& path, std::string_view message) {
  return ToolError::invalid(fmt::format("bookmark {}: {}", path_text(path), message));
}

// Works on a copy, so the owner's path stays usable for the next sibling.
Path child(const Path& owner, std::size_t position) {
  Path path = owner;
  path.push_back(position);
  return path;
}

// Each flag key of a node: true, false, or nothing when missing or null.
std::expected<std::optional<bool>, ToolError> flag(const Json& node, const char* key, const Path& path) {
  // Null counts as missing and leaves the default to node_of. A 0 or "true" is refused, not
  // converted.
  auto it = node.find(key);
  if (it == node.end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) return std::unexpected(at(path, fmt::format("{} must be true or false", key)));
  return std::optional<bool>(it->get<bool>());
}

// A missing key and an explicit null both give a null pointer, so the "page": null that node_json
// writes reads back as no page. The pointer leads into `object` and is good only while that lives
// unchanged.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

std::string path_text(const Path& path) {
  return fmt::format("[{}]", fmt::join(path, ", "));
}

Path one_based(const std::vector<std::size_t>& path) {
  Path out;
  out.reserve(path.size());
  for (auto p : path) out.push_back(plus_one(p));
  return out;
}

Json node_json(const Node& node) {
  Json out = Json::object();
  out["title"] = node.title;
  out["page"] = node.page ? Json(plus_one(*node.page)) : Json(nullptr);
  out["open"] = node.open;
  if (node.view) {
    Json values = Json::array();
    // JSON has no infinity or NaN, so such a value is written as null, like one that is not set.
    // In a FitR view that null is refused when read back.
    for (const auto& v : node.view->values)
      values.push_back(v && std::isfinite(*v) ? Json(*v) : Json(nullptr));
    out["view"] = Json{{"type", quarn_platform::utf8::lossy(node.view->name)}, {"values", std::move(values)}};
  }
  if (node.color) {
    const auto& c = *node.color;
    out["color"] =
        Json::array({static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])});
  }
  // Left out when false, because node_of reads a missing bold or italic as false. A missing open
  // reads as true, so open is written either way.
  if (node.bold) out["bold"] = true;
  if (node.italic) out["italic"] = true;
  if (!node.children.empty()) out["children"] = nodes_json(node.children);
  return out;
}

Json nodes_json(const std::vector<Node>& nodes) {
  Json out = Json::array();
  for (const auto& node : nodes) out.push_back(node_json(node));
  return out;
}

ToolError bad(const Path& path) {
  return at(path, "a FitR view needs all four values: left, bottom, right, top");
}

std::expected<std::vector<Node>, ToolError> list_of(const Json& value, const Path& owner,
                                                    std::size_t& count) {
  if (!value.is_array()) {
    // The top-level list belongs to no bookmark, so its message names no path.
    if (owner.empty())
      return std::unexpected(ToolError::invalid("bookmarks: children must be a list of bookmarks"));
    return std::unexpected(at(owner, "children must be a list of bookmarks"));
  }
  // The owner's path length is its level, and its children would lie one deeper. An empty list
  // adds no level and passes. This check also bounds how deep list_of and node_of can call each
  // other.
  if (owner.size() >= quarn_organize::outline::kMaxLevels && !value.empty())
    return std::unexpected(at(owner, "bookmarks may nest at most 33 levels deep"));
  // Counted before any element is looked at, so one huge list is refused
  // without reading it.
  count = value.size() > kMax - count ? kMax : count + value.size();
  // The count covers the whole read: 60000 bookmarks at the top and 40001 below them are refused,
  // while exactly 100000 pass. Only after this is room reserved for the nodes.
  if (count > kMaxRead)
    return std::unexpected(
        ToolError::invalid(fmt::format("at most {} bookmarks can be imported at once", kMaxRead)));
  std::vector<Node> nodes;
  nodes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Positions count from 1, so the second child of the first bookmark is checked as [1, 2].
    auto node = node_of(value[i], child(owner, i + 1), count);
    if (!node) return std::unexpected(node.error());
    nodes.push_back(std::move(*node));
  }
  return nodes;
}

std::expected<Node, ToolError> node_of(const Json& value, const Path& path, std::size_t& count) {
  if (!value.is_object()) return std::unexpected(at(path, "must be an object"));
  static constexpr std::string_view kKeys[] = {"title", "page",   "view", "color",
                                               "bold",  "italic", "open", "children"};
  // The object's keys come in sorted order, so the first unknown one named
  // does not depend on how the caller wrote them.
  for (const auto& [key, unused] : value.items()) {
    // An unknown key is an error, so a misspelt one such as "colour" is reported instead of being
    // dropped unnoticed.
    bool known = false;
    for (auto k : kKeys) known = known || key == k;
    if (!known)
      return std::unexpected(at(
          path, fmt::format(
                    "unknown key {} (a bookmark has title, page, view, color, bold, italic, open, children)",
                    quote_name(key))));
  }
  Node node;
  const Json* title = member(value, "title");
  // An empty title is accepted; a missing, null or non-string one is not.
  if (!title || !title->is_string()) return std::unexpected(at(path, "needs a title"));
  node.title = title->get<std::string>();

  if (const Json* page = member(value, "page")) {
    std::optional<std::size_t> index;
    // is_number_integer is also true for unsigned values, so the unsigned case goes first and
    // keeps its full range. Page 1 becomes index 0; 0, -3 and 2.0 leave the index empty and are
    // refused. Whether a document has that page is not checked here.
    if (page->is_number_unsigned()) {
      auto n = page->get<std::uint64_t>();
      if (n >= 1) index = static_cast<std::size_t>(n - 1);
    } else if (page->is_number_integer()) {
      auto n = page->get<std::int64_t>();
      if (n >= 1) index = static_cast<std::size_t>(n - 1);
    }
    if (!index) return std::unexpected(at(path, "page must be 1 or more"));
    node.page = index;
  }

  if (const Json* color = member(value, "color")) {
    auto wrong = [&] { return std::unexpected(at(path, "color must be [r, g, b], each from 0 to 1")); };
    if (!color->is_array() || color->size() != 3) return wrong();
    quarn_organize::outline::Colour c{};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!(*color)[i].is_number()) return wrong();
      // Stored in single precision: a value too large for it becomes
      // infinite and fails the range test.
      c[i] = static_cast<float>((*color)[i].get<double>());
      // Written as a negated range so that NaN, which fails both comparisons, is refused too.
      if (!(c[i] >= 0.0f && c[i] <= 1.0f)) return wrong();
    }
    node.color = c;
  }

  if (const Json* children = member(value, "children")) {
    // This node's path becomes the owner of its children. The node itself was already counted by
    // the list that holds it.
    auto list = list_of(*children, path, count);
    if (!list) return std::unexpected(list.error());
    node.children = std::move(*list);
  }

  if (const Json* view = member(value, "view")) {
    auto v = view_of(*view, path);
    if (!v) return std::unexpected(v.error());
    node.view = std::move(*v);
  }

  auto italic = flag(value, "italic", path);
  if (!italic) return std::unexpected(italic.error());
  auto bold = flag(value, "bold", path);
  if (!bold) return std::unexpected(bold.error());
  auto open = flag(value, "open", path);
  if (!open) return std::unexpected(open.error());
  node.italic = italic->value_or(false);
  node.bold = bold->value_or(false);
  node.open = open->value_or(true);
  return node;
}

std::expected<View, ToolError> view_of(const Json& value, const Path& path) {
  // A view given as plain text, such as "Fit", gets the same message as an object without a type.
  const Json* type = value.is_object() ? member(value, "type") : nullptr;
  if (!type || !type->is_string()) return std::unexpected(at(path, "view needs a type such as XYZ or Fit"));
  View view;
  view.name = type->get<std::string>();
  if (const Json* values = member(value, "values")) {
    if (!values->is_array() || values->size() > 4)
      return std::unexpected(at(path, "view values must be a list of at most 4 numbers or nulls"));
    for (const auto& v : *values) {
      if (v.is_null())
        view.values.emplace_back();
      else if (v.is_number())
        view.values.emplace_back(v.get<double>());
      else
        return std::unexpected(at(path, "view values must be numbers or null"));
    }
  }
  // The number of values must match the type exactly, and a missing list counts as empty. That
  // suits Fit, but XYZ needs three entries, as in [null, null, 1.5].
  auto arity = quarn_organize::outline_io::view_arity(view.name);
  if (!arity)
    return std::unexpected(
        at(path,
           "view type must be XYZ (3 values: left, top, zoom), Fit, FitB (none), FitH, FitV, "
           "FitBH, FitBV (1) or FitR (4)"));
  if (view.values.size() != *arity)
    return std::unexpected(at(
        path,
        fmt::format("a {} view takes {} values (numbers, or null to keep the reader's)", view.name, *arity)));
  // Elsewhere null means a value left to the reader, but a rectangle needs all its sides.
  if (view.name == "FitR")
    for (const auto& v : view.values)
      if (!v) return std::unexpected(bad(path));
  return view;
}

// Changes only a sentence that begins with one of two wordings: "there is no bookmark at [0, 2]"
// comes out with [1, 3]. If the brackets hold something that cannot be read as numbers, the
// message is returned as it came, not half rewritten.
std::string with_one_based_path(std::string message) {
  for (std::string_view prefix :
       {std::string_view("there is no bookmark at ["), std::string_view("the bookmark at [")}) {
    if (message.rfind(prefix, 0) != 0) continue;
    // Both prefixes end in "[", so this is the index of the bracket itself and the numbers start
    // one after it.
    const std::size_t open = prefix.size() - 1;
    const std::size_t close = message.find(']', open);
    if (close == std::string::npos) return message;
    Path path;
    std::string_view inner(message.data() + open + 1, close - open - 1);
    while (!inner.empty()) {
      std::size_t n = 0;
      auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), n);
      // Also reached when a number is too large for size_t.
      if (ec != std::errc()) return message;
      path.push_back(plus_one(n));
      inner.remove_prefix(static_cast<std::size_t>(end - inner.data()));
      if (inner.rfind(", ", 0) == 0)
        inner.remove_prefix(2);
      else if (!inner.empty())
        return message;
    }
    return message.substr(0, open) + path_text(path) + message.substr(close + 1);
  }
  return message;
}

}  // namespace quarn_automation::bookmark_io

namespace quarn_automation::json {

void close_row(std::vector<OpenRow>& stack, Json& top) {
  // The stack must not be empty. The row is taken off first, so that the new top is its parent.
  OpenRow done = std::move(stack.back());
  stack.pop_back();
  // Set even when empty, unlike in node_json, so each listed row has a children list.
  done.node["children"] = std::move(done.children);
  (stack.empty() ? top : stack.back().children).push_back(std::move(done.node));
}

Json nest_rows(const std::vector<quarn_engine::bookmarks::BookmarkRow>& rows,
               const std::vector<quarn_render::inspect::model::PageInfo>& pages) {
  std::vector<OpenRow> stack;
  Json top = Json::array();
  for (const auto& row : rows) {
    // Closing the open rows of this depth or deeper leaves the nearest shallower row on top as the
    // parent. For the rows [0], [0, 0], [0, 1], [1], the third closes [0, 0] and goes under [0];
    // the fourth closes [0, 1], then [0].
    const std::size_t depth = row.path.empty() ? 0 : row.path.size() - 1;
    while (!stack.empty() && stack.back().depth >= depth) close_row(stack, top);
    Json node = Json::object();
    Json path = Json::array();
    for (auto p : bookmark_io::one_based(row.path)) path.push_back(p);
    node["path"] = std::move(path);
    node["title"] = row.title;
    node["page"] =
        row.page ? Json(*row.page == std::numeric_limits<std::size_t>::max() ? *row.page : *row.page + 1)
                 : Json(nullptr);
    node["open"] = row.open;
    if (row.color)
      node["color"] = Json::array({static_cast<double>((*row.color)[0]), static_cast<double>((*row.color)[1]),
                                   static_cast<double>((*row.color)[2])});
    if (row.bold) node["bold"] = true;
    if (row.italic) node["italic"] = true;
    // The index is tested before it is used. A row naming a page beyond the list keeps its page
    // number but gets no destination.
    if (row.page && *row.page < pages.size() && row.view)
      if (auto d = destination(*row.view, pages[*row.page])) node["destination"] = std::move(*d);
    // The children come from later rows, so a parent must stand before them in the input.
    stack.push_back(OpenRow{std::move(node), depth, Json::array()});
  }
  while (!stack.empty()) close_row(stack, top);
  return top;
}

}  // namespace quarn_automation::json
