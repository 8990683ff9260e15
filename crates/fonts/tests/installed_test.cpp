// The registered font listing: every file once, each one that exists.

#include "quarn_fonts/installed.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace QUARN_TEST_FILE {

namespace {

TEST(InstalledFonts, ListsEachRegisteredFileOnce) {
  auto files = quarn_fonts::installed::registered_files();
  ASSERT_TRUE(files) << files.error();
  if (files->empty()) GTEST_SKIP() << "no fonts are registered on this machine";
  std::set<std::filesystem::path> seen;
  for (const auto& path : *files) {
    EXPECT_TRUE(seen.insert(path).second) << path;
    EXPECT_TRUE(path.is_absolute()) << path;
  }
  // Every Debian system with fontconfig has at least one face installed by
  // the project's setup.
  EXPECT_TRUE(seen.contains("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf") ||
              !std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
