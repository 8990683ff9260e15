#include "quarn_platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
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

}  // namespace QUARN_TEST_FILE
