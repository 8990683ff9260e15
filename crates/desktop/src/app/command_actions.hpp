#pragma once
// The action of each command id the application carries out, and the
// desktop's own conditions on top of the engine's rules. Ids without an
// action here answer that they are not available yet.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop::app {

struct Actions {
  static bool has(std::string_view id);
  // Runs the action of an enabled id; the caller has checked has().
  // `pages` are the pages the command acts on: the selection, else the
  // current page (none without a document in front).
  static commands::Executed run(QuarnApp& app, std::string_view id, std::span<const std::size_t> pages);
  // What a workflow kept outside the application object reaches of it.
  static platform::pickers::Host& picker_host(QuarnApp& app);
  static void repaint_after(QuarnApp& app, std::chrono::steady_clock::duration delay);
};

// The desktop's conditions on a command its rule lets through: text to
// copy, two pages for the cover page, history to step through.
bool desktop_condition(const QuarnApp& app, const quarn_engine::commands::CommandSpec& spec);

// Why a command is refused now: the rule's message, or the desktop
// condition's own where only that one fails.
std::string refusal(const QuarnApp& app, const quarn_engine::commands::CommandSpec& spec);

}  // namespace quarn_desktop::app
