/*
 * Writes control files into a temporary folder and checks that new text replaces the old as a
 * whole, that the result is private to its owner and that the token stays out of logs and error
 * messages. The text comes from control_file_text, goes through write_control_file and is read
 * back with slurp. Failures come back as error values whose messages are compared word for word.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "instance_support.hpp"
#include "quarn_desktop/instance/control_file.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_desktop::instance;
using instance_test::LogRecorder;
using instance_test::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares whole paths, so `file` must be built from the same `dir` value. An empty folder also
// gives true, so the result means something only once `file` is known to exist.
bool only(const fs::path& dir, const fs::path& file) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path() != file) return false;
  }
  return true;
}

constexpr std::string_view kToken = "c2VjcmV0LXRva2VuLTEyMzQ";

TEST(ControlFile, TextIsCompactInKeyOrder) {
  // The token passed in is the three characters t"k; in the raw string the backslash is literal,
  // so the expected JSON holds the escaped quote.
  EXPECT_EQ(control_file_text(4242, 51234, "t\"k"), R"({"pid":4242,"port":51234,"token":"t\"k"})");
}

TEST(ControlFile, ReplacesInOneStepAndStaysPrivate) {
  LogRecorder log;
  TempDir dir;
  const fs::path target = dir.path() / "ctl.json";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0644);  // an older, readable file must not make the token readable
  const std::string text = control_file_text(1, 2, kToken);
  ASSERT_TRUE(write_control_file(target, text));
  EXPECT_EQ(slurp(target), text);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits. The target stood at 0644 before the write, so 0600 shows
  // that the old file's mode isn't carried over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(only(dir.path(), target));
  EXPECT_FALSE(log.contains(kToken));
}

TEST(ControlFile, FailuresLeaveNothingBehindAndNeverShowTheToken) {
  LogRecorder log;
  TempDir dir;
  const std::string text = control_file_text(1, 2, kToken);

  auto missing = write_control_file(dir.path() / "no" / "ctl.json", text);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");

  // A regular file where the folder should be (root writes anywhere else).
  std::ofstream(dir.path() / "file") << "x";
  auto blocked = write_control_file(dir.path() / "file" / "ctl.json", text);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "Not a directory");

  // A folder standing at the target: the temporary is written, the rename
  // fails, and the temporary is removed again.
  fs::create_directory(dir.path() / "ctl.json");
  auto onto_folder = write_control_file(dir.path() / "ctl.json", text);
  ASSERT_FALSE(onto_folder);
  // Only names ending in .tmp count as leftovers here, because "file" and the folder "ctl.json"
  // were put there by the test itself.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }

  // None of these ends in a usable name: "" and "dir/" have an empty last component, while ".."
  // and "." name folders.
  for (const char* bad : {"", "dir/", "..", "."}) {
    auto e = write_control_file(bad, text);
    ASSERT_FALSE(e) << bad;
    EXPECT_EQ(e.error().message(), "not a file name");
  }
  EXPECT_EQ(
      control_failure_message("ctl.json", missing.error()),
      "--control ctl.json: No such file or directory. Use a control file in a folder only you can write, "
      "such as ~/.quarn-control.json");
  for (const auto* e : {&missing, &blocked, &onto_folder}) {
    EXPECT_EQ(e->error().message().find(kToken), std::string::npos);
  }
  EXPECT_FALSE(log.contains(kToken));
}

TEST(ControlFile, PlantedLinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  const fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "untouched";
  const fs::path target = dir.path() / "ctl.json";
  fs::create_symlink(victim, target);
  ASSERT_TRUE(write_control_file(target, control_file_text(1, 2, kToken)));
  // Both checks are needed: writing through the link would change the victim, and the second shows
  // that the link itself gave way to a regular entry.
  EXPECT_EQ(slurp(victim), "untouched");
  EXPECT_FALSE(fs::is_symlink(target));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
