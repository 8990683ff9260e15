#include "quarn_platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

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

}  // namespace QUARN_TEST_FILE
