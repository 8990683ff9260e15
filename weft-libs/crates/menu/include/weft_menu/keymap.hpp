#pragma once
// Copies the application's current command state (can it run, is it on) into
// the items of a menu tree before the tree is laid out and shown.

#include "weft_menu/model.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace weft_menu::keymap {

struct CommandState {
  bool enabled = true;
  // None when the command is not a toggle.
  std::optional<bool> on;
};

// `state(const CommandRef&) -> CommandState` is called once for every item
// that is neither a built-in command nor in `exempt`, in walk order.
template <typename StateFn>
void apply_state(model::MenuBar& bar, const std::vector<model::CommandRef>& exempt, StateFn&& state) {
  bar.for_each_item_mut([&](model::Item& item) {
    if (model::builtin_of(item.command)) return;
    if (std::find(exempt.begin(), exempt.end(), item.command) != exempt.end()) return;
    const CommandState s = state(item.command);
    item.enabled = s.enabled;
    if (!s.on) return;
    if (std::holds_alternative<model::mark::Radio>(item.mark)) {
      item.mark = model::mark::Radio{*s.on};
    } else {
      item.mark = model::mark::Check{*s.on};
    }
  });
}

}  // namespace weft_menu::keymap
