/*
 * Checks that `guard` runs a callable and hands back its value, or turns what it throws into a
 * failed result instead of letting it escape. The short form takes the operation's name and builds
 * the message around it; the reporting form takes a log target and a function that words the
 * sentence. Both share one log sink, which the tests replace and then reset to an empty one.
 */
#include "quarn_platform/guard.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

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
  // A lambda that only throws would be deduced as returning void, so the int result is spelled
  // out.
  auto r = guard("inspect document", []() -> int { throw std::runtime_error("index 9 out of range"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "inspect document failed unexpectedly: index 9 out of range");
  // Thrown directly: under AddressSanitizer an impossible allocation aborts
  // instead of throwing.
  auto oom = guard("decode image", [] { throw std::bad_alloc(); });
  ASSERT_FALSE(oom);
  EXPECT_EQ(oom.error().detail(), "out of memory");
  // An int is no std::exception and carries no text, so a fixed phrase stands in for it.
  auto odd = guard("odd", [] { throw 3; });
  EXPECT_EQ(odd.error().detail(), "unknown error");
  quarn_platform::log::set_sink({});
}

// The reporting form: the caller's sentence is logged under its own target,
// and both the caught text and the sentence come back.
TEST(Guard, ReportingFormLogsTheCallersSentence) {
  std::vector<std::string> logged;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    // Only errors are collected, so records of other levels cannot upset the exact comparison at
    // the end.
    if (r.level == quarn_platform::log::Level::Error)
      logged.push_back(std::string(r.target) + ": " + std::string(r.message));
  });
  const auto page = [](const std::string& what) { return "renderer crashed on page 1: " + what; };
  auto ok = guard("quarn_render::raster", page, [] { return 7; });
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto oom = guard("quarn_render::raster", page, [] { throw std::bad_alloc(); });
  ASSERT_FALSE(oom);
  EXPECT_EQ(oom.error().text, "out of memory");
  EXPECT_EQ(oom.error().sentence, "renderer crashed on page 1: out of memory");
  // The target can come with its own text for exceptions of unknown type, here "unknown panic" in
  // place of "unknown error".
  auto bare = guard(
      {"t", "unknown panic"}, [](const std::string& what) { return "x (" + what + ")"; },
      []() -> int { throw 3; });
  EXPECT_EQ(bare.error().text, "unknown panic");
  // The sink holds a reference to the local `logged`, so it has to go before the vector does.
  quarn_platform::log::set_sink({});
  // Three calls leave two records: the one that returned 7 logs no error.
  EXPECT_EQ(logged,
            (std::vector<std::string>{"quarn_render::raster: renderer crashed on page 1: out of memory",
                                      "t: x (unknown panic)"}));
}

}  // namespace QUARN_TEST_FILE
