/*
 * Maps roles to text names and stores accessibility nodes in one sequence, with an index from id
 * to position. A node must keep its position until both are cleared together.
 */
#include "weft_ui/tk/access.hpp"

#include <array>

namespace weft_ui::tk {

std::string_view role_name(Role role) {
  // The order must follow the values of Role, which index this table.
  static constexpr std::array<std::string_view, 24> names = {
      "unknown", "window", "pane", "group", "label", "button", "check-box", "radio-button",
      "combo-box", "list-box", "list-box-option", "menu", "menu-bar", "menu-item",
      "menu-item-check-box", "menu-item-radio", "splitter", "scroll-bar", "image", "tab",
      "text-input", "tooltip", "progress-indicator", "slider"};
  auto i = static_cast<std::size_t>(role);
  return i < names.size() ? names[i] : "unknown";
}

AccessNode& AccessTree::node(Id id) {
  // The size before the push is the new node's position; a known id keeps its old one.
  auto [it, fresh] = index_.try_emplace(id, nodes_.size());
  if (fresh) {
    nodes_.push_back(AccessNode{});
    nodes_.back().id = id;
  }
  return nodes_[it->second];
}

AccessNode* AccessTree::find(Id id) {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &nodes_[it->second];
}

const AccessNode* AccessTree::find(Id id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &nodes_[it->second];
}

void AccessTree::clear() {
  nodes_.clear();
  index_.clear();
}

}  // namespace weft_ui::tk
