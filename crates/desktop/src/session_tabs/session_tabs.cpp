/*
 * Turns the open tabs into a stored session and opens a stored session's files again. Both
 * directions work on the documents' tab list and use the neighbours' optional callbacks for pages
 * and offered paths; a callback that is not set is skipped.
 */
#include "quarn_desktop/session_tabs/session_tabs.hpp"

#include <algorithm>
#include <cstdint>

#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::session_tabs {

namespace ls = prefs::last_session;

ls::LastSession SessionTabs::open_now() const {
  const open::AppState& docs = services_.documents();
  std::vector<ls::Tab> tabs;
  tabs.reserve(docs.tabs.size());
  for (std::size_t i = 0; i < docs.tabs.size(); ++i) {
    const auto* doc = docs.session.get(docs.tabs[i].doc);
    const std::size_t page = neighbours_.shown_page ? neighbours_.shown_page(i).value_or(0) : 0;
    // A tab whose document is gone stays in the list without a path, so that docs.active still
    // points at the right entry.
    tabs.push_back({doc != nullptr ? doc->path() : std::nullopt,
                    static_cast<std::uint32_t>(std::min<std::size_t>(page, UINT32_MAX))});
  }
  return ls::build(tabs, docs.active);
}

void SessionTabs::reopen(const std::vector<std::string>& command_line) {
  open::AppState& docs = services_.documents();
  prefs::Preferences& prefs = services_.preferences();
  // Moves the stored session out and leaves an empty one in the preferences, so a second call
  // finds nothing to reopen.
  ls::LastSession stored = std::exchange(prefs.last_session, {});
  std::vector<std::string> skip;
  for (const auto& path : command_line) skip.push_back(ls::absolute(path));
  if (neighbours_.offered_paths)
    for (const auto& path : neighbours_.offered_paths()) skip.push_back(ls::absolute(path));
  std::vector<std::string> open_paths;
  for (const auto& tab : docs.tabs)
    if (const auto* doc = docs.session.get(tab.doc); doc && doc->path()) open_paths.push_back(ls::absolute(*doc->path()));
  std::optional<std::size_t> remembered;
  for (const auto& item : ls::plan_reopen(stored, prefs.reopen_last_session, skip, open_paths)) {
    std::size_t before = docs.tabs.size();
    open::open_path_request(docs, item.path, std::nullopt, std::nullopt);
    // A file the open worker takes is not repositioned here; one opened at
    // once goes to its stored page.
    if (docs.tabs.size() <= before) continue;
    const std::size_t tab = docs.tabs.size() - 1;
    if (neighbours_.show_page) neighbours_.show_page(tab, item.page);
    if (item.active) remembered = tab;
  }
  // Applied after all files are open; if the remembered file got no tab at once, the active tab is
  // left as it is.
  if (remembered) docs.active = remembered;
}

}  // namespace quarn_desktop::session_tabs
