/*
 * Finds the tab a pending close has to deal with: the one holding its document for OneTab,
 * otherwise the first unsaved one, and nullopt when no tab matches.
 */
#include "quarn_desktop/editing/close.hpp"

namespace quarn_desktop::editing::close {

std::optional<std::size_t> tab_concerned(const PendingClose& close, std::span<const DocId> tabs,
                                         const std::function<bool(std::size_t)>& unsaved) {
  if (const auto* one = std::get_if<OneTab>(&close)) {
    for (std::size_t i = 0; i < tabs.size(); ++i)
      if (tabs[i] == one->doc) return i;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (unsaved(i)) return i;
  return std::nullopt;
}

}  // namespace quarn_desktop::editing::close
