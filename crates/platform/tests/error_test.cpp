/*
 * Puts the shared error base through its paces with a small derived type. Two factories fix which
 * kind goes with which parts, and the tests read those parts back, compare whole errors and format
 * them through fmt.
 */
#include "quarn_platform/error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace QUARN_TEST_FILE {

namespace {

enum class SampleKind { Plain, Wrapped };

struct Inner {
  int code = 0;
  // The error's defaulted comparison reaches down to the cause, so this type has to be comparable
  // too.
  bool operator==(const Inner&) const = default;
};

class SampleError : public quarn_platform::Error<SampleKind, Inner> {
 public:
  using Kind = SampleKind;
  static SampleError plain(std::string text) { return SampleError(Kind::Plain, std::move(text)); }
  static SampleError wrapped(Inner inner) { return SampleError(Kind::Wrapped, "inner", inner); }
  const std::optional<Inner>& inner() const { return cause(); }
  // Reading the cause unchecked relies on the factories: `wrapped` is the one that sets
  // Kind::Wrapped, and it passes an Inner.
  std::string message() const { return kind() == Kind::Plain ? "plain: " + text() : fmt::format("code {}", inner()->code); }
  bool operator==(const SampleError&) const = default;

 private:
  using Error::Error;
};

TEST(Error, KeepsItsPartsComparesAndFormatsAsItsMessage) {
  const auto plain = SampleError::plain("a");
  const auto wrapped = SampleError::wrapped({7});
  EXPECT_EQ(plain.kind(), SampleKind::Plain);
  EXPECT_EQ(plain.text(), "a");
  EXPECT_FALSE(plain.inner());
  ASSERT_TRUE(wrapped.inner());
  EXPECT_EQ(wrapped.inner()->code, 7);

  EXPECT_EQ(plain, SampleError::plain("a"));
  EXPECT_NE(plain, SampleError::plain("b"));
  EXPECT_NE(wrapped, SampleError::wrapped({8}));  // the cause takes part

  EXPECT_EQ(fmt::format("{}", plain), "plain: a");
  // Width and alignment apply to the whole message: "code 7" has six characters, so a width of 8
  // puts two spaces before it.
  EXPECT_EQ(fmt::format("[{:>8}]", wrapped), "[  code 7]");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
