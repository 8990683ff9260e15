/*
 * Walks and rewrites trees of menu nodes, and maps the built-in window commands to and from their
 * ids. The walkers descend depth first and hand over items only, so callbacks never see a
 * separator or a submenu itself; the bar's own methods build on them.
 */
#include "weft_menu/model.hpp"

namespace weft_menu::model {

void walk_items(std::vector<Node>& nodes, const std::function<void(Item&)>& f) {
  for (Node& node : nodes) {
    if (auto* item = std::get_if<Item>(&node)) {
      f(*item);
    } else if (auto* sub = std::get_if<Submenu>(&node)) {
      walk_items(sub->children, f);
    }
  }
}

void walk_items(const std::vector<Node>& nodes, const std::function<void(const Item&)>& f) {
  for (const Node& node : nodes) {
    if (const auto* item = std::get_if<Item>(&node)) {
      f(*item);
    } else if (const auto* sub = std::get_if<Submenu>(&node)) {
      walk_items(sub->children, f);
    }
  }
}

// The pointers refer to items inside this bar, so they dangle once its node lists are changed or
// destroyed.
std::vector<const Item*> MenuBar::items() const {
  std::vector<const Item*> out;
  for (const Menu& menu : menus) walk_items(menu.nodes, [&](const Item& item) { out.push_back(&item); });
  return out;
}

void MenuBar::for_each_item_mut(const std::function<void(Item&)>& f) {
  for (Menu& menu : menus) walk_items(menu.nodes, f);
}

void MenuBar::tag_item(const CommandRef& command, Role role) {
  for_each_item_mut([&](Item& item) {
    if (item.command == command) item.role = role;
  });
}

// Rebuilds the list so that separators stand only between kept nodes: separator, A, separator,
// separator, B, separator becomes A, separator, B.
std::vector<Node> tidy(std::vector<Node> nodes) {
  std::vector<Node> out;
  out.reserve(nodes.size());
  for (Node& node : nodes) {
    if (auto* sub = std::get_if<Submenu>(&node)) {
      // Children go first, so a submenu left with nothing but separators ends up empty and is
      // dropped.
      sub->children = tidy(std::move(sub->children));
      if (!sub->children.empty()) out.push_back(std::move(node));
    } else if (std::holds_alternative<Separator>(node)) {
      // Looks at what was kept, not at the input, so separators around a dropped submenu merge
      // into one.
      if (!out.empty() && !std::holds_alternative<Separator>(out.back())) out.push_back(std::move(node));
    } else {
      out.push_back(std::move(node));
    }
  }
  while (!out.empty() && std::holds_alternative<Separator>(out.back())) out.pop_back();
  return out;
}

const char* builtin_id(Builtin b) {
  switch (b) {
    case Builtin::Hide: return kHideId;
    case Builtin::HideOthers: return kHideOthersId;
    case Builtin::Minimize: return kMinimizeId;
    case Builtin::Quit: return kQuitId;
  }
  return "";
}

std::optional<Builtin> builtin_of(const CommandRef& command) {
  // With arguments, a command is not a built-in even if its id matches.
  if (!command.args.is_null()) return std::nullopt;
  for (Builtin b : {Builtin::Hide, Builtin::HideOthers, Builtin::Minimize, Builtin::Quit}) {
    if (command.id == builtin_id(b)) return b;
  }
  return std::nullopt;
}

CommandRef command(std::string id) {
  CommandRef ref;
  ref.id = std::move(id);
  ref.args = nullptr;
  return ref;
}

}  // namespace weft_menu::model
