#include <gtest/gtest.h>

#include <filesystem>

#include "quarn_platform/process.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace process = quarn_platform::process;

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  quarn_testkit::render::TempDir dir("process_args");
  // Shell syntax in an argument stays part of the name: no shell reads it.
  std::string name = "a b;touch pwned $(id) 'q'.txt";
  auto child = process::spawn({"touch", (dir / name).string()});
  ASSERT_TRUE(child) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / name));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(Process, ReportsExitStatusAndMissingPrograms) {
  auto child = process::spawn({"false"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->wait().value_or(-1), 1);

  auto missing = process::spawn({"quarn-no-such-program-xyz"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "couldn't start quarn-no-such-program-xyz: No such file or directory");
  EXPECT_FALSE(process::start_detached({"/nonexistent/prog"}));
  EXPECT_FALSE(process::spawn({}));
  EXPECT_FALSE(process::spawn({"echo", std::string("a\0b", 3)}));
}

}  // namespace QUARN_TEST_FILE
