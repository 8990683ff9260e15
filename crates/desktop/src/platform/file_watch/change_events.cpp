/*
 * Wraps two kernel descriptors that a thread can poll: an inotify instance watching folders, and
 * an eventfd counter. Both are non-blocking, so reading one with nothing pending returns at once
 * instead of stalling the thread. ChangeEvents keeps a map from folder to watch descriptor and
 * brings it into line with each new file list.
 */
#include "change_events.hpp"

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>

namespace quarn_desktop::platform::file_watch::detail {

std::unique_ptr<ChangeEvents> ChangeEvents::open() {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ChangeEvents>(new ChangeEvents(fd));
}

ChangeEvents::~ChangeEvents() {
  ::close(fd_);
}

void ChangeEvents::watch_folders_of(const std::vector<std::filesystem::path>& files) {
  std::set<std::string> wanted;
  for (const auto& file : files) {
    // Files in one folder share a watch. A bare file name has no parent and counts as being in
    // ".".
    std::filesystem::path folder = file.parent_path();
    wanted.insert(folder.empty() ? std::string(".") : folder.string());
  }
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(fd_, it->second);
    it = folders_.erase(it);
  }
  constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
  for (const auto& folder : wanted) {
    if (folders_.count(folder)) continue;
    int wd = ::inotify_add_watch(fd_, folder.c_str(), kMask);
    // A folder that can't be watched stays out of the map, so the next call tries it again.
    if (wd >= 0) folders_[folder] = wd;
  }
}

bool ChangeEvents::drain() {
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      // The events' contents are thrown away: that something was read is the whole answer.
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;
  }
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeFd::signal() {
  std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeFd::clear() {
  std::uint64_t value;
  // One read sets the counter back to zero, however often signal() was called.
  while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

}  // namespace quarn_desktop::platform::file_watch::detail
