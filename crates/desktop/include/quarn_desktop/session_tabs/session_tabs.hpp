#pragma once
// The last session as a part of the window: the files of the open tabs with
// their pages and the active one, built whenever the preferences are
// written; the session as it stood when closing began, written instead of
// the tabs left by then; and, at start-up, the reopening of the stored
// session's files.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/prefs/last_session.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::session_tabs {

class SessionTabs {
 public:
  // What the part reaches of the application beyond its services.
  struct Neighbours {
    // The page the tab's view shows; none when the tab has no view.
    std::function<std::optional<std::size_t>(std::size_t tab)> shown_page;
    // The views follow the tabs again, then the tab's view goes to `page`
    // (the last one of a document that has since become shorter).
    std::function<void(std::size_t tab, std::size_t page)> show_page;
    // The paths of the files offered for recovery.
    std::function<std::vector<std::string>()> offered_paths;
  };

  SessionTabs(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  SessionTabs(const SessionTabs&) = delete;
  SessionTabs& operator=(const SessionTabs&) = delete;

  // The session of the tabs open now: files with a path, with their pages,
  // and the active tab's path.
  prefs::last_session::LastSession open_now() const;
  // Start-up: reopens the stored session's files (the preference
  // "reopen_last_session" on), skipping those named on the command line,
  // offered for recovery or already open. The stored session is used up.
  void reopen(const std::vector<std::string>& command_line);

  // The session as it stood when closing began, written instead of the
  // tabs left then.
  std::optional<prefs::last_session::LastSession> captured;

 private:
  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::session_tabs
