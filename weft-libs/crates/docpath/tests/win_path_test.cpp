/*
 * Checks WinPath as pure text handling: where parent() and pop() stop, how push() joins or
 * replaces, and which roots count as absolute.
 */
#include "weft_docpath/win_path.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

namespace {

using weft_docpath::WinPath;

TEST(WinPath, ParentStopsAtTheRoot) {
  // An empty parent and no parent are different answers: "a" has the parent "", while "" and the
  // bare roots have none.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"(C:\a\b.pdf)", R"(C:\a)"},
      {R"(C:\a)", R"(C:\)"},
      {R"(C:\)", std::nullopt},
      {"C:a", "C:"},
      {"a", ""},
      {"", std::nullopt},
      {R"(\\srv\pub\a)", R"(\\srv\pub\)"},
      {R"(\\srv\pub\)", std::nullopt},
      {R"(\\?\C:\x\y)", R"(\\?\C:\x)"},
      {R"(\a\\b\\)", R"(\a)"},
  };
  for (const auto& [path, want] : cases) {
    const auto got = WinPath(path).parent();
    ASSERT_EQ(got.has_value(), want.has_value()) << path;
    if (got) {
      EXPECT_EQ(got->text(), *want) << path;
    }
  }
}

TEST(WinPath, PushPopAndAbsolute) {
  WinPath p("C:");
  p.push("a");
  EXPECT_EQ(p.text(), "C:a");
  p = WinPath(R"(C:\)");
  p.push("a");
  p.push("b");
  EXPECT_EQ(p.text(), R"(C:\a\b)");
  // Two pops undo the two pushes; the third meets the root, returns false and leaves the text
  // alone.
  EXPECT_TRUE(p.pop());
  EXPECT_TRUE(p.pop());
  EXPECT_FALSE(p.pop());
  EXPECT_EQ(p.text(), R"(C:\)");
  // A rooted argument keeps the drive and replaces the rest, while one with its own drive replaces
  // everything.
  p.push(R"(\x)");
  EXPECT_EQ(p.text(), R"(C:\x)");
  p.push(R"(D:\y)");
  EXPECT_EQ(p.text(), R"(D:\y)");

  EXPECT_TRUE(WinPath(R"(C:\x)").is_absolute());
  EXPECT_TRUE(WinPath(R"(\\srv\pub\x)").is_absolute());
  EXPECT_TRUE(WinPath(R"(\\?\C:\x)").is_absolute());
  EXPECT_FALSE(WinPath("C:x").is_absolute());
  EXPECT_FALSE(WinPath(R"(\x)").is_absolute());
  EXPECT_FALSE(WinPath("x").is_absolute());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
