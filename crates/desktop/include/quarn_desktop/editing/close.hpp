#pragma once
// Closing tabs without losing work by accident: the one close that waits for
// the user's answer about unsaved work, and which tab that answer is about.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>

#include "quarn_desktop/dialogs/save_answer.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::editing::close {

using DocId = quarn_engine::doc_state::DocId;

// The tab that shows this document.
struct OneTab {
  DocId doc;
  bool operator==(const OneTab&) const = default;
};
// The window was asked to close.
struct Quit {
  bool operator==(const Quit&) const = default;
};
struct CloseAll {
  bool operator==(const CloseAll&) const = default;
};
using PendingClose = std::variant<OneTab, Quit, CloseAll>;

// The close flow's state: the close waiting for the user's answer, none
// when no close waits.
struct State {
  std::optional<PendingClose> pending;
};

// The save prompt's answers (dialogs/save_answer.hpp).
using Answer = dialogs::prompts::SaveAnswer;

// The tab the prompt asks about: for one tab, the tab showing its document;
// for quit and close all, the first tab with unsaved work. None when there
// is no such tab (the close then goes on without asking).
std::optional<std::size_t> tab_concerned(const PendingClose& close, std::span<const DocId> tabs,
                                         const std::function<bool(std::size_t)>& unsaved);

}  // namespace quarn_desktop::editing::close
