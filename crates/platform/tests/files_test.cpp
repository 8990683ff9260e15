#include "quarn_platform/files.hpp"
#include "quarn_platform/mapped_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <string>

namespace QUARN_TEST_FILE {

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
    std::string reason;  // without the path, for a message that names it
  } cases[] = {
      {file, {.max_bytes = 9}, Kind::TooLarge, "larger than the limit of 9 bytes"},
      {dir_ / "link.pdf", {.follow_links = false}, Kind::Link, "a symbolic link"},
      {dir_ / "fifo", {}, Kind::NotRegular, "not a regular file"},  // must not block
      {dir_, {}, Kind::NotRegular, "not a regular file"},
      {dir_ / "missing.pdf", {}, Kind::NotFound, "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = files::read_file(c.path, c.options);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind(), c.kind) << c.path;
    EXPECT_EQ(r.error().reason(), c.reason) << c.path;
  }
  EXPECT_EQ(files::read_file(file, {.max_bytes = 9}).error().message(),
            file.string() + " is larger than the limit of 9 bytes");

  // Asked for its head, a longer file gives exactly that many bytes; a
  // shorter one all of its bytes; the type checks still hold.
  const std::pair<std::uint64_t, std::string> heads[] = {{9, "012345678"}, {10, "0123456789"}, {64, "0123456789"}};
  for (const auto& [limit, expected] : heads) {
    auto head = files::read_file(file, {.max_bytes = limit, .keep_head = true});
    ASSERT_TRUE(head) << limit;
    EXPECT_EQ(std::string(head->begin(), head->end()), expected) << limit;
  }
  auto fifo_head = files::read_file(dir_ / "fifo", {.max_bytes = 4, .keep_head = true});
  ASSERT_FALSE(fifo_head);
  EXPECT_EQ(fifo_head.error().kind(), Kind::NotRegular);
}

// What fstat said is only where the read starts: a file that grew or shrank
// since is read to its end, and the limit holds for what is read.
TEST(ReadToEnd, ReadsToTheEndWhateverTheExpectedSizeAndKeepsTheLimit) {
  std::string data(200'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  struct Case {
    std::uint64_t expected;
    std::uint64_t max_bytes;
    bool fits;
  } cases[] = {
      {0, UINT64_MAX, true},         {1, UINT64_MAX, true},          {65'536, UINT64_MAX, true},
      {200'000, UINT64_MAX, true},   {1'000'000, UINT64_MAX, true},  {200'000, 200'000, true},
      {0, 200'000, true},            {200'000, 199'999, false},      {0, 131'072, false},
      {1'000'000, 100, false},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe hands the bytes over in pieces, as a file still being written would.
    std::thread writer([&] {
      std::size_t off = 0;
      while (off < data.size()) {
        ssize_t n = ::write(fds[1], data.data() + off, std::min<std::size_t>(data.size() - off, 4096));
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      ::close(fds[1]);
    });
    auto read = files::read_to_end(fds[0], c.expected, c.max_bytes);
    // Whatever a refused read left in the pipe, so the writer never meets a
    // closed pipe.
    char sink[4096];
    while (::read(fds[0], sink, sizeof sink) > 0) {
    }
    ::close(fds[0]);
    writer.join();
    SCOPED_TRACE(testing::Message() << c.expected << " " << c.max_bytes);
    if (c.fits) {
      ASSERT_TRUE(read);
      EXPECT_EQ(std::string(read->begin(), read->end()), data);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), EFBIG);
    }
  }
  EXPECT_EQ(files::read_to_end(-1, 10).error(), EBADF);
}

namespace {

int signal_to_raise = 0;
void raise_signal() { ::raise(signal_to_raise); }

// Runs a write in a child process whose hook raises `sig` once the bytes
// are on disk; the child's wait status.
int write_interrupted_by(int sig, bool ignore_first, const fs::path& target) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (ignore_first) ::signal(sig, SIG_IGN);
    files::install_staging_cleanup();
    signal_to_raise = sig;
    files::testing::set_before_rename_hook(raise_signal);
    auto written = files::write_atomic(target, bytes("data"));
    ::_exit(written ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

void set_age(const fs::path& p, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// Told to end or interrupted in the middle of a write, the program removes
// its staging file and still ends by the signal; a signal it was started
// ignoring stays ignored and the write completes.
TEST_F(FilesTest, EndingSignalsRemoveTheStagingFileOfAWrite) {
  for (int sig : {SIGTERM, SIGINT}) {
    int status = write_interrupted_by(sig, false, dir_ / "out.pdf");
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    expect_only({});
  }
  int status = write_interrupted_by(SIGINT, true, dir_ / "kept.pdf");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_only({"kept.pdf"});
}

// A writer killed outright leaves its staging file; the next write into the
// folder removes the ones that are over an hour old and that no writer
// holds, and nothing that is not a staging file.
TEST_F(FilesTest, TheNextWriteRemovesStaleStagingFiles) {
  struct Case {
    std::string name;
    int age;
    bool held;
    bool removed;
  } cases[] = {
      {".a.pdf.0123456789abcdef.tmp", 7200, false, true},
      {".b.pdf.quarn-0123456789abcdef.tmp", 7200, false, true},
      {".c.pdf.0123456789abcdef.quarn-tmp", 7200, false, true},
      {".d.pdf.0123456789abcdef.tmp", 7200, true, false},     // a live writer holds it
      {".e.pdf.0123456789abcdef.tmp", 60, false, false},      // recent
      {".f.pdf.0123456789ABCDEF.tmp", 7200, false, false},    // not a suffix of ours
      {"g.pdf.0123456789abcdef.tmp", 7200, false, false},     // not hidden
      {".h.pdf.0123456789abcde.quarn-tmp", 7200, false, false},
  };
  std::vector<files::Fd> held;
  std::set<std::string> expected = {"out.pdf"};
  for (const auto& c : cases) {
    std::ofstream(dir_ / c.name) << "partial";
    set_age(dir_ / c.name, c.age);
    if (c.held) {
      held.emplace_back(::open((dir_ / c.name).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(held.back().get(), LOCK_EX), 0);
    }
    if (!c.removed) expected.insert(c.name);
  }
  files::testing::forget_swept_folders();
  ASSERT_TRUE(files::write_atomic(dir_ / "out.pdf", bytes("data")));
  std::set<std::string> present;
  for (const auto& e : fs::directory_iterator(dir_)) present.insert(e.path().filename().string());
  EXPECT_EQ(present, expected);
}

// Opening beneath a folder keeps every step inside it, with the kernel's
// resolution and with the walk of kernels that lack it; links that stay
// inside are followed by the kernel, refused by the walk.
TEST_F(FilesTest, OpeningBeneathAFolderNeverLeavesIt) {
  fs::create_directories(dir_ / "root" / "sub");
  std::ofstream(dir_ / "root" / "sub" / "in.txt") << "inside";
  std::ofstream(dir_ / "out.txt") << "outside";
  fs::create_symlink("sub/in.txt", dir_ / "root" / "link-in");
  fs::create_symlink(dir_ / "out.txt", dir_ / "root" / "link-out");
  fs::create_symlink("..", dir_ / "root" / "up");
  files::Fd root(::open((dir_ / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root);

  for (bool walk : {false, true}) {
    files::testing::walk_beneath_folders(walk);
    for (const char* inside : {"sub/in.txt", "./sub/in.txt", "link-in"}) {
      auto read = files::read_file_at(root.get(), inside);
      if (walk && std::string_view(inside) == "link-in") {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), Kind::Link);
        continue;
      }
      ASSERT_TRUE(read) << walk << " " << inside << ": " << read.error().message();
      EXPECT_EQ(std::string(read->begin(), read->end()), "inside");
    }
    for (const char* outside : {"../out.txt", "link-out", "up/out.txt", "sub/../../out.txt"}) {
      auto read = files::read_file_at(root.get(), outside);
      ASSERT_FALSE(read) << walk << " " << outside;
      // The walk refuses a link before it could see where it leads.
      EXPECT_TRUE(read.error().kind() == Kind::Outside || (walk && read.error().kind() == Kind::Link))
          << walk << " " << outside << ": " << read.error().message();
    }
    auto absolute = files::read_file_at(root.get(), dir_ / "out.txt", {}, "shown.txt");
    ASSERT_FALSE(absolute);
    EXPECT_EQ(absolute.error().message(), "shown.txt leads outside the folder it must stay in");

    // Writes: the folders on the way are made beneath the root, the file is
    // written through the folder's descriptor.
    auto folder = files::open_folder_beneath(root.get(), "new/deeper", true);
    ASSERT_TRUE(folder) << folder.error().message();
    ASSERT_TRUE(files::write_atomic_at(folder->get(), "made.txt", bytes(walk ? "walked" : "made"), "made.txt"));
    EXPECT_EQ(slurp(dir_ / "root" / "new" / "deeper" / "made.txt"), walk ? "walked" : "made");
    auto escaping = files::open_folder_beneath(root.get(), "up/elsewhere", true);
    ASSERT_FALSE(escaping);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  }
  files::testing::walk_beneath_folders(false);
}

// A file made under a batch's next name between its staging and its rename.
fs::path batch_intruder;
void make_intruder() {
  if (!batch_intruder.empty() && !fs::exists(batch_intruder)) std::ofstream(batch_intruder) << "theirs";
}

// `count` files named "part-{i}.pdf" holding "content {i}", and the batch
// that writes them.
struct Parts {
  explicit Parts(int count) {
    for (int i = 0; i < count; ++i) {
      names.push_back("part-" + std::to_string(i) + ".pdf");
      contents.push_back(bytes("content " + std::to_string(i)));
    }
    for (int i = 0; i < count; ++i) batch.push_back({names[i], contents[i]});
  }
  std::vector<std::string> names;
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<files::BatchFile> batch;
};

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> present;
  for (const auto& e : fs::directory_iterator(dir)) present.insert(e.path().filename().string());
  return present;
}

TEST_F(FilesTest, BatchWritesInOrderAndStopsAtTheFirstFileItMayNotWrite) {
  // The batch is longer than the files it stages at once (a quarter of the
  // descriptors it may open), so the stop falls in the first round of
  // staged files or in a later one.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit few = saved;
  few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  for (int stop : {50, 280}) {
    const fs::path sub = dir_ / std::to_string(stop);
    fs::create_directories(sub);
    Parts parts(300);
    std::ofstream(sub / parts.names[stop]) << "precious";
    files::Fd folder(::open(sub.c_str(), O_RDONLY | O_DIRECTORY));
    auto done = files::write_atomic_batch_at(folder.get(), parts.batch, sub, files::Mode::NeverReplace);
    EXPECT_EQ(done.placed, static_cast<std::size_t>(stop));
    ASSERT_TRUE(done.error) << stop;
    EXPECT_EQ(done.error->kind(), Kind::Exists);
    EXPECT_EQ(done.error->message(), (sub / parts.names[stop]).string() + " already exists");
    EXPECT_EQ(slurp(sub / parts.names[stop]), "precious");
    // Nothing after the stop, no staging file.
    EXPECT_EQ(names_in(sub), std::set<std::string>(parts.names.begin(), parts.names.begin() + stop + 1)) << stop;
    for (int i = 0; i < stop; ++i) EXPECT_EQ(slurp(sub / parts.names[i]), "content " + std::to_string(i));
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);

  // Replacing keeps the replaced file's bits; a folder under a name stops
  // the batch there.
  const fs::path sub = dir_ / "replace";
  fs::create_directories(sub / "folder.pdf");
  std::ofstream(sub / "kept.pdf") << "old";
  ::chmod((sub / "kept.pdf").c_str(), 0640);
  const auto fresh = bytes("fresh"), other = bytes("other");
  std::vector<files::BatchFile> again{{"kept.pdf", fresh}, {"folder.pdf", other}, {"after.pdf", other}};
  files::Fd folder(::open(sub.c_str(), O_RDONLY | O_DIRECTORY));
  auto replaced = files::write_atomic_batch_at(folder.get(), again, sub, files::Mode::Replace);
  EXPECT_EQ(replaced.placed, 1u);
  ASSERT_TRUE(replaced.error);
  EXPECT_EQ(replaced.error->kind(), Kind::NotRegular);
  EXPECT_EQ(slurp(sub / "kept.pdf"), "fresh");
  struct stat st {};
  ASSERT_EQ(::stat((sub / "kept.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(sub), (std::set<std::string>{"kept.pdf", "folder.pdf"}));
}

TEST_F(FilesTest, BatchNeverReplacesAFileMadeWhileItWrites) {
  // The target appears after the checks, just before the rename: it is
  // kept, and the batch's later files and staging files are gone.
  std::vector<std::vector<std::uint8_t>> contents{bytes("a"), bytes("b"), bytes("c")};
  std::vector<files::BatchFile> batch{{"a.pdf", contents[0]}, {"b.pdf", contents[1]}, {"c.pdf", contents[2]}};
  files::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  batch_intruder = dir_ / "b.pdf";
  files::testing::set_before_rename_hook(make_intruder);
  auto done = files::write_atomic_batch_at(folder.get(), batch, dir_, files::Mode::NeverReplace);
  files::testing::set_before_rename_hook(nullptr);
  batch_intruder.clear();
  EXPECT_EQ(done.placed, 1u);
  ASSERT_TRUE(done.error);
  EXPECT_EQ(done.error->kind(), Kind::Exists);
  EXPECT_EQ(slurp(dir_ / "a.pdf"), "a");
  EXPECT_EQ(slurp(dir_ / "b.pdf"), "theirs");
  expect_only({"a.pdf", "b.pdf"});
}

// The caller is told of each file as it takes its name, in order, and may
// end the batch there: the later files take no name and leave no staging
// file, and a file already under a later name stays as it was.
TEST_F(FilesTest, BatchEndsWhereTheCallerToldOfAFileSaysSo) {
  Parts parts(5);
  std::ofstream(dir_ / parts.names[3]) << "theirs";
  files::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  std::vector<std::size_t> told;
  auto done = files::write_atomic_batch_at(folder.get(), parts.batch, dir_, files::Mode::Replace, nullptr,
                                           [&](std::size_t i) {
                                             told.push_back(i);
                                             // Each file is in place when the caller hears of it.
                                             EXPECT_EQ(slurp(dir_ / parts.names[i]), "content " + std::to_string(i));
                                             return i < 1;
                                           });
  EXPECT_EQ(told, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(done.placed, 2u);
  EXPECT_TRUE(done.stopped);
  EXPECT_FALSE(done.error);
  EXPECT_EQ(slurp(dir_ / parts.names[3]), "theirs");
  expect_only({parts.names[0], parts.names[1], parts.names[3]});
}

// A process allowed few descriptors still writes a batch longer than it may
// hold open at once: each shortage ends a round early instead of the batch.
TEST_F(FilesTest, BatchWritesPastTheDescriptorLimit) {
  Parts parts(150);
  pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit few {};
    ::getrlimit(RLIMIT_NOFILE, &few);
    few.rlim_cur = 40;
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(3);
    // Other work holds most of them: fewer are left than a round takes.
    for (int i = 0; i < 20; ++i) ::dup(0);
    files::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto done = files::write_atomic_batch_at(folder.get(), parts.batch, dir_, files::Mode::NeverReplace);
    ::_exit(done.placed == parts.batch.size() && !done.error ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names_in(dir_), std::set<std::string>(parts.names.begin(), parts.names.end()));
  for (int i = 0; i < 150; ++i) EXPECT_EQ(slurp(dir_ / parts.names[i]), "content " + std::to_string(i));
}

// Told to end while a long batch waits to place its files, the program
// removes every staging file it made, not only the first few.
TEST_F(FilesTest, EndingSignalsRemoveTheStagingFilesOfABatch) {
  Parts parts(300);
  pid_t pid = ::fork();
  if (pid == 0) {
    files::install_staging_cleanup();
    signal_to_raise = SIGTERM;
    files::testing::set_before_rename_hook(raise_signal);
    files::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    files::write_atomic_batch_at(folder.get(), parts.batch, dir_, files::Mode::NeverReplace);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expect_only({});
}


namespace {

// Three pages of bytes that differ from page to page.
std::vector<std::uint8_t> three_pages() {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<std::uint8_t> bytes(3 * page);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i / page) * 7 + i % 5);
  return bytes;
}

std::shared_ptr<const files::MappedFile> map_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  auto mapped = files::MappedFile::map(fd);
  ::close(fd);  // the mapping keeps a descriptor of its own
  EXPECT_TRUE(mapped.has_value());
  return mapped ? *mapped : nullptr;
}

}  // namespace

TEST_F(FilesTest, MappedFileReadsTheFileBeforeAndAfterLettingItsPagesGo) {
  const auto bytes = three_pages();
  ASSERT_TRUE(files::write_atomic(dir_ / "f", bytes));
  auto mapped = map_path(dir_ / "f");
  ASSERT_TRUE(mapped);
  const auto view = mapped->bytes();
  EXPECT_TRUE(std::equal(view.begin(), view.end(), bytes.begin(), bytes.end()));
  mapped->let_go();
  EXPECT_TRUE(std::equal(view.begin(), view.end(), bytes.begin(), bytes.end()));
  EXPECT_FALSE(mapped->changed());

  const int fd = ::open((dir_ / "empty").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(files::MappedFile::map(fd).has_value()) << "an empty file is read, not mapped";
  ::close(fd);
}

// A stretch read from the file itself gives the bytes the mapping shows;
// one running past the file's end (a file cut short) is refused.
TEST_F(FilesTest, MappedFileReadsAStretchFromTheFileAsTheMappingShowsIt) {
  const auto bytes = three_pages();
  ASSERT_TRUE(files::write_atomic(dir_ / "f", bytes));
  auto mapped = map_path(dir_ / "f");
  ASSERT_TRUE(mapped);
  const std::size_t at = bytes.size() / 3 - 5;
  std::vector<std::uint8_t> stretch(bytes.size() / 2);
  ASSERT_TRUE(mapped->read_at(at, stretch));
  EXPECT_TRUE(std::equal(stretch.begin(), stretch.end(), mapped->bytes().begin() + static_cast<std::ptrdiff_t>(at)));
  EXPECT_FALSE(mapped->read_at(bytes.size() - 3, stretch));
}

// A file from the size given on is mapped, a smaller one read whole; both
// give the file's bytes, and the refusals are read_file's, beneath a folder
// too.
TEST_F(FilesTest, MapFileMapsFromTheSizeGivenAndRefusesAsReadFileDoes) {
  const auto bytes = three_pages();
  ASSERT_TRUE(files::write_atomic(dir_ / "f", bytes));
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (const bool beneath : {false, true}) {
    const auto map = [&](const fs::path& name, std::uint64_t from, files::ReadOptions options = {}) {
      return beneath ? files::map_file_at(dir, name, from, options) : files::map_file(dir_ / name, from, options);
    };
    auto mapped = map("f", bytes.size());
    ASSERT_TRUE(mapped) << beneath;
    ASSERT_TRUE(mapped->mapping) << beneath;
    EXPECT_TRUE(mapped->bytes.empty());
    const auto view = mapped->mapping->bytes();
    EXPECT_TRUE(std::equal(view.begin(), view.end(), bytes.begin(), bytes.end())) << beneath;
    auto read = map("f", bytes.size() + 1);
    ASSERT_TRUE(read) << beneath;
    EXPECT_FALSE(read->mapping) << beneath;
    EXPECT_EQ(read->bytes, bytes) << beneath;
    auto large = map("f", 0, {.max_bytes = bytes.size() - 1});
    ASSERT_FALSE(large) << beneath;
    EXPECT_EQ(large.error().kind(), Kind::TooLarge) << beneath;
    auto missing = map("missing.pdf", 0);
    ASSERT_FALSE(missing) << beneath;
    EXPECT_EQ(missing.error().kind(), Kind::NotFound) << beneath;
  }
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  auto fifo = files::map_file(dir_ / "fifo", 0);  // must not block
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind(), Kind::NotRegular);
  ::close(dir);
}

TEST_F(FilesTest, MappedFileCutShortOrRewrittenSaysItChanged) {
  const auto bytes = three_pages();
  const auto page = bytes.size() / 3;
  ASSERT_TRUE(files::write_atomic(dir_ / "cut", bytes));
  auto cut = map_path(dir_ / "cut");
  ASSERT_TRUE(cut);
  ASSERT_EQ(::truncate((dir_ / "cut").c_str(), static_cast<off_t>(page)), 0);
  // Past the new end the mapping reads zeros instead of ending the process.
  const volatile std::uint8_t* past = cut->bytes().data() + 2 * page + 3;
  EXPECT_EQ(*past, 0);
  EXPECT_EQ(cut->bytes()[5], bytes[5]);
  EXPECT_TRUE(cut->changed());

  ASSERT_TRUE(files::write_atomic(dir_ / "same", bytes));
  auto rewritten = map_path(dir_ / "same");
  ASSERT_TRUE(rewritten);
  {
    // The same size, new bytes, written in place a second later.
    const int fd = ::open((dir_ / "same").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  }
  EXPECT_TRUE(rewritten->changed());
}

TEST_F(FilesTest, MappedFileLeavesOtherBusErrorsFatal) {
  ASSERT_TRUE(files::write_atomic(dir_ / "f", three_pages()));
  auto mapped = map_path(dir_ / "f");
  ASSERT_TRUE(mapped);
  EXPECT_DEATH(::raise(SIGBUS), "");
}

}  // namespace QUARN_TEST_FILE
