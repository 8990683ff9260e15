/*
 * Runs the check that drops recent files whose path is gone. A test fills `pending` from the list,
 * starts the check with an existence function of its own, and polls until it stops running; only
 * then is the list compared. One last test asks the real file system directly.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "quarn_desktop/persist/recent_check/recent_check.hpp"

namespace QUARN_TEST_FILE {

namespace rc = quarn_desktop::persist::recent_check;
using quarn_desktop::prefs::RecentFile;

namespace {

std::vector<RecentFile> files(std::initializer_list<const char*> paths) {
  std::vector<RecentFile> out;
  for (const char* p : paths) out.push_back({p, p, 1, 1});
  return out;
}

std::vector<std::string> paths_of(const std::vector<RecentFile>& recent) {
  std::vector<std::string> out;
  for (const auto& f : recent) out.push_back(f.path);
  return out;
}

// Polls until the worker has finished and its last report was applied.
void finish(rc::RecentCheck& check, std::vector<RecentFile>& recent) {
  while (check.running()) {
    rc::poll(check, recent);
    std::this_thread::yield();
  }
}

}  // namespace

TEST(RecentCheck, RemovesMissingFilesAndKeepsUnknownAndPresentOnesInOrder) {
  auto recent = files({"/a", "/gone1", "/b", "/denied", "/gone2"});
  rc::RecentCheck check;
  check.pending = paths_of(recent);
  auto repaint = std::make_shared<weft_ui::tk::RepaintSignal>();
  // Gives all three possible answers: an error for `/denied`, false for paths holding "gone", true
  // for the rest. Only a definite false may remove an entry, so three of the five stay.
  rc::Exists exists = [](const std::string& p) -> std::expected<bool, std::string> {
    if (p == "/denied") return std::unexpected(std::string("access denied"));
    return p.find("gone") == std::string::npos;
  };
  rc::check_restored_recent(check, recent, repaint, exists);
  EXPECT_TRUE(check.pending.empty());
  finish(check, recent);
  EXPECT_EQ(paths_of(recent), (std::vector<std::string>{"/a", "/b", "/denied"}));
  EXPECT_TRUE(repaint->pending());
  EXPECT_TRUE(check.opened_paths.empty());
}

TEST(RecentCheck, AFileSavedUnderAMissingPathBeforeThePollStays) {
  auto recent = files({"/saved", "/gone"});
  rc::RecentCheck check;
  check.pending = paths_of(recent);
  // Holds the existence function until `set_value`, so `opened` surely comes before the answer for
  // `/saved`. The future is shared because the function waits on it once for each path.
  std::promise<void> go;
  auto released = go.get_future().share();
  rc::start(check, nullptr, [released](const std::string&) -> std::expected<bool, std::string> {
    released.wait();
    return false;
  });
  check.opened("/saved");  // the user saved while the check ran
  go.set_value();
  finish(check, recent);
  EXPECT_EQ(paths_of(recent), std::vector<std::string>{"/saved"});
  // After the check, opening is no longer remembered.
  check.opened("/other");
  EXPECT_TRUE(check.opened_paths.empty());
}

TEST(RecentCheck, NothingPendingStartsNothing) {
  rc::RecentCheck check;
  std::vector<RecentFile> recent;
  // Written through a reference without a lock, which works only because no worker may start here.
  bool asked = false;
  rc::check_restored_recent(check, recent, nullptr,
                            [&](const std::string&) -> std::expected<bool, std::string> {
                              asked = true;
                              return false;
                            });
  EXPECT_FALSE(check.running());
  EXPECT_FALSE(asked);
}

TEST(RecentCheck, RealFileSystemTellsMissingFromPresent) {
  auto exists = rc::file_system_exists();
  // An error in place of an answer would fail these comparisons too.
  EXPECT_EQ(exists("/"), true);
  EXPECT_EQ(exists("/no/such/quarn/path"), false);
}

}  // namespace QUARN_TEST_FILE
