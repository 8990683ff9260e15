/*
 * Removes files that no longer exist from the recent list without making the interface wait for
 * the disk. start() hands the pending paths to a background thread, which collects the missing
 * ones under a mutex. poll(), called on later frames, takes them over and edits the list on the
 * caller's side. Paths opened in the meantime are kept.
 */
#include "quarn_desktop/persist/recent_check/recent_check.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::persist::recent_check {

namespace {
constexpr const char* kTarget = "quarn_desktop::persist::recent_check";
}

Exists file_system_exists() {
  return [](const std::string& path) -> std::expected<bool, std::string> {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Tested before the error code, because a missing file can set that code too and would then
    // count as unknown.
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (ec) return std::unexpected(ec.message());
    return true;
  };
}

void RecentCheck::opened(const std::string& path) {
  // Recorded only while a check is waiting or running, as nothing else reads these paths.
  if (!pending.empty() || missing) opened_paths.push_back(path);
}

void start(RecentCheck& check, std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, Exists exists) {
  if (check.pending.empty()) return;
  std::vector<std::string> paths = std::move(check.pending);
  check.pending.clear();
  // Shared with the detached thread, which may outlive the RecentCheck.
  auto missing = std::make_shared<Missing>();
  check.missing = missing;
  try {
    quarn_platform::thread::spawn("quarn-recent", [paths = std::move(paths), missing,
                                                   repaint = std::move(repaint), exists = std::move(exists)] {
      for (const auto& path : paths) {
        auto found = exists(path);
        // A path whose existence can't be told stays on the list.
        if (!found || *found) continue;
        {
          std::lock_guard lock(missing->mutex);
          missing->paths.push_back(path);
        }
        if (repaint) repaint->request();
      }
      std::lock_guard lock(missing->mutex);
      missing->finished = true;
    }).detach();
  } catch (const std::system_error& e) {
    quarn_platform::log::warn(kTarget, "couldn't start the check of recent files: {}", e.what());
    std::lock_guard lock(missing->mutex);
    // Without a thread nobody else would set this, and poll() would never drop the check.
    missing->finished = true;
  }
}

void poll(RecentCheck& check, std::vector<prefs::RecentFile>& recent) {
  if (!check.missing) return;
  std::vector<std::string> gone;
  bool finished = false;
  {
    // Flag and paths are taken under one lock, so a finished check can't leave paths behind
    // unread.
    std::lock_guard lock(check.missing->mutex);
    finished = check.missing->finished;
    gone = std::move(check.missing->paths);
    check.missing->paths.clear();
  }
  if (!gone.empty()) {
    std::erase_if(recent, [&](const prefs::RecentFile& f) {
      return std::ranges::find(gone, f.path) != gone.end() &&
             std::ranges::find(check.opened_paths, f.path) == check.opened_paths.end();
    });
  }
  if (finished) {
    check.missing.reset();
    check.opened_paths.clear();
  }
}

void check_restored_recent(RecentCheck& check, std::vector<prefs::RecentFile>& recent,
                           std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, Exists exists) {
  if (!check.pending.empty()) start(check, std::move(repaint), std::move(exists));
  poll(check, recent);
}

}  // namespace quarn_desktop::persist::recent_check
