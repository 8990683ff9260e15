#include "quarn_platform/guard.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

using quarn_platform::guard;

TEST(Guard, PassesValuesThrough) {
  auto r = guard("render page 1", [] { return 5; });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 5);
  auto v = guard("nothing", [] {});
  EXPECT_TRUE(v);
}

TEST(Guard, TurnsEscapedExceptionsIntoFailedOperations) {
  quarn_platform::log::set_sink([](const auto&) {});
  auto r = guard("inspect document", []() -> int { throw std::runtime_error("index 9 out of range"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "inspect document failed unexpectedly: index 9 out of range");
  // Thrown directly: under AddressSanitizer an impossible allocation aborts
  // instead of throwing.
  auto oom = guard("decode image", [] { throw std::bad_alloc(); });
  ASSERT_FALSE(oom);
  EXPECT_EQ(oom.error().detail(), "out of memory");
  auto odd = guard("odd", [] { throw 3; });
  EXPECT_EQ(odd.error().detail(), "unknown error");
  quarn_platform::log::set_sink({});
}
