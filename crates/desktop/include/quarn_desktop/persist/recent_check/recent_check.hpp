#pragma once
// The restored-recent check: after start-up, the restored recent paths are
// tested on the worker "quarn-recent" (a sleeping drive or a network share
// can take long to answer), and entries whose files are gone are removed
// from the recent list on the UI thread. A file the user opened or saved
// under such a path meanwhile is never removed.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::persist::recent_check {

// Whether a path exists, or why that cannot be told (access denied, ...).
using Exists = std::function<std::expected<bool, std::string>(const std::string& path)>;
// Follows links, as opening the file would.
Exists file_system_exists();

// What the running check reports, shared with its worker.
struct Missing {
  std::mutex mutex;
  std::vector<std::string> paths;  // found missing, not yet applied
  bool finished = false;           // the worker has tested every path
};

struct RecentCheck {
  std::vector<std::string> pending;       // restored paths not yet handed to a check
  std::vector<std::string> opened_paths;  // opened or saved while a check was pending or running
  std::shared_ptr<Missing> missing;       // present while a check runs

  // A file was opened or saved under `path`: remembered while a check is
  // pending or running, so the check cannot remove it.
  void opened(const std::string& path);
  bool running() const { return missing != nullptr; }
};

// Starts a check of the pending paths on "quarn-recent" (nothing to do
// without pending paths). The repaint signal wakes the frame loop whenever a
// missing path is found. A thread that cannot be started ends the check at
// once, leaving the list as it was.
void start(RecentCheck& check, std::shared_ptr<weft_ui::tk::RepaintSignal> repaint,
           Exists exists = file_system_exists());

// Removes from `recent` the entries whose path was reported missing and not
// opened meanwhile, keeping the others' order; ends the check once the
// worker has finished.
void poll(RecentCheck& check, std::vector<prefs::RecentFile>& recent);

// The frame step: start when paths are pending, then apply what came back.
void check_restored_recent(RecentCheck& check, std::vector<prefs::RecentFile>& recent,
                           std::shared_ptr<weft_ui::tk::RepaintSignal> repaint,
                           Exists exists = file_system_exists());

}  // namespace quarn_desktop::persist::recent_check
