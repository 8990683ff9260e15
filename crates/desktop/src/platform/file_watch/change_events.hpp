#pragma once
// The file system's change events (inotify), used only to wake the watch
// thread early: the thread still decides everything by looking at the files'
// stamps, so a missed or extra event changes nothing but the timing.
//
// The folders holding the watched files are watched rather than the files:
// a program that replaces a file by renaming a new one over it leaves a
// watch on the old file with nothing to report.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn_desktop::platform::file_watch::detail {

class ChangeEvents {
 public:
  // None when the system gives no change events (the thread then only polls).
  static std::unique_ptr<ChangeEvents> open();
  ~ChangeEvents();
  ChangeEvents(const ChangeEvents&) = delete;
  ChangeEvents& operator=(const ChangeEvents&) = delete;

  int fd() const { return fd_; }

  // Watches exactly the folders of these files (failures only lose events).
  void watch_folders_of(const std::vector<std::filesystem::path>& files);

  // Reads every pending event without waiting; true when there was one.
  bool drain();

 private:
  explicit ChangeEvents(int fd) : fd_(fd) {}
  int fd_;
  std::map<std::string, int> folders_;  // folder -> watch descriptor
};

// A counter file descriptor that one side signals and the other polls.
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void signal();
  void clear();

 private:
  int fd_;
};

}  // namespace quarn_desktop::platform::file_watch::detail
