#include "quarn_desktop/commands/deferred.hpp"

#include <utility>

namespace quarn_desktop::commands {

std::vector<TabInput> input_owner(std::size_t tab_count, std::optional<std::size_t> active,
                                  bool window_takes_input) {
  std::vector<TabInput> tabs(tab_count);
  for (std::size_t i = 0; i < tab_count; ++i) {
    const bool is_active = active == i;
    TabInput& t = tabs[i];
    t.suspended = !window_takes_input || !active || !is_active;
    t.clear_keys = t.suspended;
    t.clear_drag = !(is_active && window_takes_input);
  }
  return tabs;
}

std::vector<std::string> runnable(const std::vector<DeferredCommand>& taken, bool edits_settled,
                                  bool close_pending, bool tab_active,
                                  std::optional<quarn_engine::doc_state::DocId> active_document) {
  std::vector<std::string> out;
  if (!edits_settled || close_pending) return out;
  for (const DeferredCommand& c : taken) {
    const bool fits = c.scope ? tab_active && active_document == c.scope : !tab_active;
    if (fits) out.push_back(c.command);
  }
  return out;
}

void shortcuts_and_deferred(std::vector<DeferredCommand>& deferred, const Blockers& blockers,
                            FrameHost& host) {
  std::vector<DeferredCommand> taken = std::exchange(deferred, {});
  host.shortcuts();

  const bool takes_input = !blockers.any() && host.window_focused();
  const std::optional<std::size_t> active = host.active_tab();
  const std::vector<TabInput> tabs = input_owner(host.tab_count(), active, takes_input);
  for (std::size_t i = 0; i < tabs.size(); ++i) host.set_tab_input(i, tabs[i]);

  // The edits the last frame queued are applied every frame; a field the
  // user is still typing into keeps its focus, its typing is committed only
  // when a command runs.
  // The commands waited for that typing: it goes in before they run, and
  // a value the document refuses runs none of them.
  const bool settled = host.process_pending_edits() && (taken.empty() || host.commit_form_typing());
  const std::optional<quarn_engine::doc_state::DocId> doc =
      active ? host.tab_document(*active) : std::nullopt;
  for (const std::string& command : runnable(taken, settled, blockers.close_pending, active.has_value(), doc))
    host.execute(command);
}

}  // namespace quarn_desktop::commands
