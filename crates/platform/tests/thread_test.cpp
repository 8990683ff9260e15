#include "quarn_platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace QUARN_TEST_FILE {

namespace th = quarn_platform::thread;

TEST(Thread, LongNamesKeepFullNameAndTruncateKernelName) {
  std::string full, kernel;
  th::spawn("quarn-render-worker-11", [&] {
    full = th::current_name();
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    kernel = buf;
  }).join();
  EXPECT_EQ(full, "quarn-render-worker-11");
  EXPECT_EQ(kernel, "quarn-render-wo");
}

// Log lines name the thread: the first thread is "main", one started
// without a name is "?".
TEST(Thread, UnnamedThreadsAreQuestionMarksAndTheFirstIsMain) {
  EXPECT_EQ(th::current_name(), "main");
  std::string unnamed;
  std::thread([&] { unnamed = th::current_name(); }).join();
  EXPECT_EQ(unnamed, "?");
}

TEST(Thread, KernelNameIsNotCutInsideACharacter) {
  std::string kernel;
  // 14 ASCII bytes then a two-byte character straddling the 15-byte limit.
  th::spawn("quarn-abcdefghé", [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    kernel = buf;
  }).join();
  EXPECT_EQ(kernel, "quarn-abcdefgh");
}

// Every item is done once, whatever the number of threads; the first
// failure comes back to the caller once the others stopped, and no item is
// handed out after it.
TEST(Thread, ShareOutDoesEachItemOnceAndThrowsTheFirstFailure) {
  for (std::size_t threads : {0u, 1u, 4u, 64u}) {
    std::vector<std::atomic<int>> done(1000);
    th::share_out(done.size(), threads, "quarn-test", [&](std::size_t i) { done[i].fetch_add(1); });
    for (const auto& d : done) ASSERT_EQ(d.load(), 1) << threads << " threads";
  }
  th::share_out(0, 4, "quarn-test", [](std::size_t) { FAIL() << "no items"; });

  std::atomic<std::size_t> after{0};
  std::atomic<bool> thrown{false};
  EXPECT_THROW(th::share_out(100000, 1, "quarn-test",
                             [&](std::size_t i) {
                               if (thrown) ++after;
                               if (i == 10) {
                                 thrown = true;
                                 throw std::runtime_error("item 10");
                               }
                             }),
               std::runtime_error);
  EXPECT_EQ(after.load(), 0u);
}

// Work begun in the background is done while the caller does other work,
// each item once; finish() gives back the first failure; work dropped
// unfinished hands out nothing more and waits for the items being done.
TEST(Thread, SharedWorkRunsWhileTheCallerWorksAndStopsWhenDropped) {
  for (std::size_t threads : {1u, 4u}) {
    std::vector<std::atomic<int>> done(2000);
    th::SharedWork work(done.size(), threads, "quarn-test", [&](std::size_t i) { done[i].fetch_add(1); });
    if (threads > 1) {
      // The helpers start on their own, before the caller comes to finish.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (done[0].load() + done[1].load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_GT(done[0].load() + done[1].load(), 0);
    }
    work.finish();
    for (const auto& d : done) ASSERT_EQ(d.load(), 1) << threads << " threads";
  }
  {
    th::SharedWork none(0, 4, "quarn-test", [](std::size_t) { FAIL() << "no items"; });
    none.finish();
  }

  th::SharedWork failing(1000, 4, "quarn-test", [](std::size_t i) {
    if (i == 10) throw std::runtime_error("item 10");
  });
  EXPECT_THROW(failing.finish(), std::runtime_error);

  std::atomic<int> started{0};
  std::atomic<bool> dropped{false};
  std::atomic<int> after{0};
  {
    th::SharedWork dropping(100000, 4, "quarn-test", [&](std::size_t) {
      if (dropped) ++after;
      ++started;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    while (started.load() == 0) std::this_thread::yield();
    dropped = true;
  }
  // Past the items being done when it was dropped, none were handed out.
  EXPECT_LT(after.load(), 100);
  EXPECT_LT(started.load(), 100000);
}

}  // namespace QUARN_TEST_FILE
