#include "quarn_platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace files = quarn_platform::files;
namespace fs = std::filesystem;
using Kind = files::FileError::Kind;

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarn-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Nothing but the listed names may remain: no staging file is left behind.
  void expect_only(std::initializer_list<std::string> names) {
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(dir_)) present.insert(e.path().filename().string());
    EXPECT_EQ(present, std::set<std::string>(names));
  }

  fs::path dir_;
};

}  // namespace

TEST_F(FilesTest, ReplaceKeepsPermissionBitsAndLeavesNoStagingFile) {
  fs::path target = dir_ / "doc.pdf";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(files::write_atomic(target, bytes("new content")));
  EXPECT_EQ(slurp(target), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  expect_only({"doc.pdf"});
}

TEST_F(FilesTest, NewFileGetsUmaskModeNotStagingMode) {
  fs::path target = dir_ / "fresh.pdf";
  mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_TRUE(files::write_atomic(target, bytes("x")));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(FilesTest, NeverReplaceRefusesExistingTargetAndKeepsIt) {
  fs::path target = dir_ / "keep.pdf";
  std::ofstream(target) << "precious";
  auto r = files::write_atomic(target, bytes("other"), files::Mode::NeverReplace);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Kind::Exists);
  EXPECT_EQ(r.error().message(), target.string() + " already exists");
  EXPECT_EQ(slurp(target), "precious");
  ASSERT_TRUE(files::write_atomic(dir_ / "new.pdf", bytes("n"), files::Mode::NeverReplace));
  EXPECT_EQ(slurp(dir_ / "new.pdf"), "n");
  expect_only({"keep.pdf", "new.pdf"});
}

TEST_F(FilesTest, FailedWriteLeavesTargetUntouched) {
  // A regular file standing where the folder should be: creating the
  // staging file fails (tests run as root, so permissions cannot be used).
  fs::path blocker = dir_ / "notadir";
  std::ofstream(blocker) << "x";
  auto r = files::write_atomic(blocker / "out.pdf", bytes("data"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Kind::Io);

  fs::create_directory(dir_ / "folder");
  auto onto_dir = files::write_atomic(dir_ / "folder", bytes("data"));
  ASSERT_FALSE(onto_dir);
  EXPECT_EQ(onto_dir.error().kind(), Kind::NotRegular);
  expect_only({"notadir", "folder"});
}

TEST_F(FilesTest, ReadRefusesNonRegularFilesLinksAndOversizedFiles) {
  fs::path file = dir_ / "a.pdf";
  std::ofstream(file) << "0123456789";
  fs::create_symlink(file, dir_ / "link.pdf");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

  auto ok = files::read_file(file, {.max_bytes = 10});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 10u);
  EXPECT_TRUE(files::read_file(dir_ / "link.pdf"));

  struct Case {
    fs::path path;
    files::ReadOptions options;
    Kind kind;
  } cases[] = {
      {file, {.max_bytes = 9}, Kind::TooLarge},
      {dir_ / "link.pdf", {.follow_links = false}, Kind::Link},
      {dir_ / "fifo", {}, Kind::NotRegular},  // must not block
      {dir_, {}, Kind::NotRegular},
      {dir_ / "missing.pdf", {}, Kind::NotFound},
  };
  for (const auto& c : cases) {
    auto r = files::read_file(c.path, c.options);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind(), c.kind) << c.path;
  }
  EXPECT_EQ(files::read_file(file, {.max_bytes = 9}).error().message(),
            file.string() + " is larger than the limit of 9 bytes");
}
