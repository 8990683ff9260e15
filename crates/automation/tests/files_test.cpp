#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/file_access.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using quarn_automation::file_access::AutomationRoots;
namespace paths = quarn_automation::paths;

namespace {

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base / "root" / "sub");
    fs::create_directories(base / "outside");
    write(base / "root" / "a.pdf", "A");
    write(base / "outside" / "x.pdf", "X");
  }
  void write(const fs::path& p, std::string_view text) const { temp.write(p.string(), text); }
  Automation rooted() {
    Automation a;
    a.root = fs::canonical(base / "root");
    return a;
  }
  quarn_testkit::TempDir temp{"quarn-automation"};
  const fs::path base = temp.path();
};

}  // namespace

TEST_F(Folder, RootResolvesInsideAndRefusesEscapes) {
  Automation a = rooted();
  const std::string root = a.root->string();
  EXPECT_EQ(a.resolve_for("a.pdf", false, false).value(), fs::path(root) / "a.pdf");
  EXPECT_EQ(a.resolve_for("sub/../a.pdf", false, false).value(), fs::path(root) / "a.pdf");
  EXPECT_EQ(a.resolve_for("new/dir/out.pdf", true, true).value(), fs::path(root) / "new/dir/out.pdf");
  // A missing folder's name with a separator after it is inside the root;
  // the writer says it names no file.
  EXPECT_EQ(a.resolve_for("newdir/", true, true).value(), fs::path(root) / "newdir/");
  EXPECT_EQ(a.resolve_for("new/dir/out.pdf", false, false).error().message(),
            "new/dir/out.pdf not found (looked for " + root + "/new/dir/out.pdf, --root " + root + ")");
  fs::create_symlink(base / "outside", base / "root" / "link");
  fs::create_symlink(base / "nowhere", base / "root" / "dangling");
  fs::create_directories(base / "ROOT");
  write(base / "ROOT" / "a.pdf", "B");
  for (std::string text :
       std::vector<std::string>{"../outside/x.pdf", "link/x.pdf", "dangling/x.pdf",
                                (base / "outside/x.pdf").string(), (base / "ROOT/a.pdf").string()})
    EXPECT_EQ(a.resolve_for(text, false, false).error().message(),
              text + " is outside the allowed directory " + root)
        << text;
}

TEST_F(Folder, AutomationRootsConfineByRealLocation) {
  auto roots = AutomationRoots::make(base / "root", std::nullopt).value();
  Automation a;
  a.with_automation_roots(roots);
  const std::string shown = fs::canonical(base / "root").string();
  std::string in = (base / "root/a.pdf").string();
  EXPECT_EQ(a.resolve_for(in, false, false).value(), fs::canonical(in));
  // Only a read root: nothing may be written.
  EXPECT_EQ(a.resolve_for(in, true, true).error().message(),
            "automation filesystem access is not granted: write authority is absent: " + in);
  std::string up = (base / "root/../outside/x.pdf").string();
  EXPECT_EQ(a.resolve_for(up, false, false).error().message(),
            "automation path rejected: outside the read root " + shown + ": " + up);
  fs::create_symlink(base / "outside", base / "root" / "link");
  std::string linked = (base / "root/link/x.pdf").string();
  EXPECT_EQ(a.resolve_for(linked, false, false).error().message(),
            "automation path rejected: outside the read root " + shown + ": " + linked);
  // Names are compared byte for byte: another letter case is another folder.
  fs::create_directories(base / "ROOT");
  write(base / "ROOT" / "a.pdf", "B");
  std::string cased = (base / "ROOT/a.pdf").string();
  EXPECT_EQ(a.resolve_for(cased, false, false).error().message(),
            "automation path rejected: outside the read root " + shown + ": " + cased);
  std::string device = (base / "root/com1.pdf").string();
  EXPECT_EQ(a.resolve_for(device, false, false).error().message(),
            "automation path rejected: reserved device names are not allowed: " + device);
  EXPECT_TRUE(a.resolve_for((base / "root/com10.pdf").string(), false, false));
  EXPECT_EQ(a.resolve_for("", false, false).error().message(), "automation path rejected: path is empty");
}

TEST_F(Folder, ToolGetsThePathThatWasChecked) {
  // The link's parent is outside; ".." after a link climbs from its target,
  // so the tool must receive the resolved path, not the text.
  fs::create_directories(base / "outside" / "deep");
  fs::create_symlink(base / "outside" / "deep", base / "root" / "hop");
  write(base / "outside" / "a.pdf", "O");
  auto roots = AutomationRoots::make(base / "root", base / "root").value();
  Automation a;
  a.with_automation_roots(roots);
  std::string text = (base / "root/hop/../a.pdf").string();
  auto resolved = a.resolve_for(text, false, false);
  ASSERT_FALSE(resolved) << resolved->string();
  auto out = a.resolve_for((base / "root/new/../b.pdf").string(), true, true);
  EXPECT_FALSE(out);  // parent traversal below a folder that doesn't exist
  auto fine = a.resolve_for((base / "root/sub/./c.pdf").string(), true, true);
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, fs::canonical(base / "root/sub") / "c.pdf");
}

TEST_F(Folder, RootsThatCannotBeOpened) {
  auto missing = AutomationRoots::make(base / "none", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("cannot open the automation read root `" +
                                          (base / "none").string() + "`: "));
  EXPECT_EQ(
      AutomationRoots::make(std::nullopt, base / "root/a.pdf").error(),
      "cannot open the automation write root `" + (base / "root/a.pdf").string() + "`: not a directory");
  EXPECT_EQ(AutomationRoots::make(std::nullopt, std::nullopt).value(), nullptr);
}

TEST_F(Folder, AtomicWriteKeepsModeAndRefusesBadTargets) {
  fs::path target = base / "root" / "secret.pdf";
  write(target, "old");
  ::chmod(target.c_str(), 0600);
  std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  ASSERT_TRUE(paths::write_atomic(target, bytes));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(paths::read_input(target).value(), bytes);
  EXPECT_EQ(paths::write_atomic(base / "root" / "sub", bytes).error().message(),
            (base / "root" / "sub").string() + ": is a folder, not a file");
  ASSERT_TRUE(paths::write_atomic(base / "root" / "made" / "deeper" / "x.pdf", bytes));
  fs::path locked = base / "root" / "locked.pdf";
  write(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  EXPECT_EQ(paths::write_atomic(locked, bytes).error().message(),
            locked.string() + ": the file is read-only; save a copy with Save As");
  EXPECT_EQ(paths::read_input(locked).value(), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  // A regular file standing where a folder is expected.
  EXPECT_FALSE(paths::write_atomic(base / "root" / "a.pdf" / "x.pdf", bytes));
  for (const auto& entry : fs::directory_iterator(base / "root"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The staging file of an output is ".{name}.{16 hex}.quarn-tmp" beside the
// target: with all sixteen names a call will try taken, it fails and leaves
// the target as it was.
TEST_F(Folder, AtomicWriteStagesUnderTheOutputNameForm) {
  namespace staging = quarn_platform::staging;
  const fs::path target = base / "root" / "report.pdf";
  write(target, "kept");
  const staging::SuffixSequence peek = staging::staging_suffixes();
  const staging::SuffixSequence next(peek.key0() + 1, peek.key1());
  for (std::uint64_t n = 0; n < 16; ++n)
    write(base / "root" / staging::staging_file_name(staging::NameForm::Output, "report.pdf",
                                                     staging::suffix_text(next.at(n))),
          "taken");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  auto refused = paths::write_atomic(target, bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), target.string() + ": every temporary file name tried is taken");
  EXPECT_EQ(paths::read_input(target).value(), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
}

TEST_F(Folder, InputsAndNames) {
  EXPECT_EQ(paths::read_input(base / "nope.pdf").error().message(),
            (base / "nope.pdf").string() + ": No such file or directory");
  EXPECT_EQ(paths::child("d", "a:b/c"), fs::path("d/a_b_c"));
  EXPECT_EQ(paths::child("d", ".."), fs::path("d/_.."));
  EXPECT_EQ(paths::child("d", ""), fs::path("d/_"));
  EXPECT_EQ(paths::child("d", "report?.pdf"), fs::path("d/report?.pdf"));
  fs::path out = base / "outside";
  EXPECT_EQ(paths::unused(out, "report").value(), out / "report.pdf");
  write(out / "report.pdf", "");
  EXPECT_EQ(paths::unused(out, "report").value(), out / "report (2).pdf");
  write(out / "report (2).pdf", "");
  EXPECT_EQ(paths::unused(out, "report").value(), out / "report (3).pdf");
  for (int n = 3; n <= 9999; ++n) write(out / ("report (" + std::to_string(n) + ").pdf"), "");
  auto full = paths::unused(out, "report");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(),
            out.string() + ": every name from report.pdf to report (9999).pdf is taken");
  EXPECT_EQ(paths::lexical("a/./b/../c"), fs::path("a/c"));
  EXPECT_FALSE(paths::lexical("a/../../c"));
}

// The output the user names is written over what is there. Nothing
// confining the tools, a link is written through; confined, the target is
// replaced beneath the root and a link is judged by where it leads.
TEST_F(Folder, OutputIsWrittenOverTheTarget) {
  write(base / "outside" / "x.pdf", "KEEP");
  fs::create_symlink(base / "outside" / "x.pdf", base / "root" / "to_x.pdf");
  write(base / "root" / "plain.png", "OLD");
  const std::vector<std::uint8_t> bytes = {'P', 'N', 'G'};
  const auto read = [](const fs::path& p) { return paths::read_input(p).value(); };

  Automation a;
  for (const char* name : {"plain.png", "to_x.pdf", "new.png"}) {
    const std::string text = (base / "root" / name).string();
    auto written = a.write_output(text, bytes);
    ASSERT_TRUE(written) << name << ": " << written.error().message();
    EXPECT_EQ(*written, fs::path(text));
  }
  EXPECT_EQ(read(base / "root" / "plain.png"), bytes);
  EXPECT_EQ(read(base / "root" / "new.png"), bytes);
  EXPECT_TRUE(fs::is_symlink(base / "root" / "to_x.pdf"));
  EXPECT_EQ(read(base / "outside" / "x.pdf"), bytes);

  // A read-only file is never replaced, and says so.
  write(base / "root" / "locked.png", "OLD");
  fs::permissions(base / "root" / "locked.png", fs::perms::owner_read);
  const std::string locked = (base / "root" / "locked.png").string();
  auto refused = a.write_output(locked, bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), locked + ": the file is read-only; save a copy with Save As");
  EXPECT_EQ(read(locked), std::vector<std::uint8_t>({'O', 'L', 'D'}));
  const std::string folder = (base / "root").string();
  auto folder_refused = a.write_output(folder, bytes);
  ASSERT_FALSE(folder_refused);
  EXPECT_EQ(folder_refused.error().message(), folder + ": is a folder, not a file");

  Automation confined = rooted();
  write(base / "root" / "plain.png", "OLD");
  auto replaced = confined.write_output("plain.png", bytes);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(read(base / "root" / "plain.png"), bytes);
  write(base / "outside" / "x.pdf", "KEEP");
  EXPECT_FALSE(confined.write_output("to_x.pdf", bytes));
  EXPECT_EQ(read(base / "outside" / "x.pdf"), std::vector<std::uint8_t>({'K', 'E', 'E', 'P'}));
}

// A path that was checked and then changed under the tool (a folder on the
// way or the file itself replaced by a link that leads out) is refused when
// it is used: the read and the write happen beneath the root, not by name.
TEST_F(Folder, APathChangedAfterItsCheckCannotLeaveTheRoot) {
  write(base / "root" / "sub" / "in.pdf", "IN");
  fs::create_directories(base / "outside" / "sub");
  write(base / "outside" / "sub" / "in.pdf", "SECRET");
  const std::vector<std::uint8_t> bytes = {'N', 'E', 'W'};
  auto roots = AutomationRoots::make(base / "root", base / "root").value();
  Automation with_roots;
  with_roots.with_automation_roots(roots);
  struct Case {
    const char* name;
    Automation a;
    std::string read_text, write_text;
  } cases[] = {
      {"--root", rooted(), "sub/in.pdf", "sub/out.pdf"},
      {"automation roots", std::move(with_roots), (base / "root/sub/in.pdf").string(),
       (base / "root/sub/out.pdf").string()},
  };
  for (auto& c : cases) {
    fs::remove_all(base / "root" / "sub");
    fs::create_directories(base / "root" / "sub");
    write(base / "root" / "sub" / "in.pdf", "IN");
    auto read_path = c.a.resolve_for(c.read_text, false, false);
    auto write_path = c.a.resolve_for(c.write_text, true, true);
    ASSERT_TRUE(read_path && write_path) << c.name;
    EXPECT_EQ(c.a.read_input(*read_path).value(), (std::vector<std::uint8_t>{'I', 'N'})) << c.name;

    // The folder is swapped for a link to the outside after the check.
    fs::remove_all(base / "root" / "sub");
    fs::create_directory_symlink(base / "outside" / "sub", base / "root" / "sub");
    auto read = c.a.read_input(*read_path);
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().message().find("leads outside"), std::string::npos) << read.error().message();
    auto written = c.a.write_atomic(*write_path, bytes);
    ASSERT_FALSE(written) << c.name;
    EXPECT_NE(written.error().message().find("leads outside"), std::string::npos) << written.error().message();
    EXPECT_FALSE(c.a.write_new(*write_path, bytes)) << c.name;
    EXPECT_FALSE(fs::exists(base / "outside" / "sub" / "out.pdf")) << c.name;
    fs::remove(base / "root" / "sub");
  }
}

// While another thread keeps swapping the name between a file of the root,
// a link to a file of the root and a link to a file outside it, no open of
// the name ever reads the outside file.
TEST_F(Folder, ALinkSwappedDuringOpensNeverReadsOutsideTheRoot) {
  write(base / "root" / "inside.pdf", "INSIDE");
  write(base / "outside" / "secret.pdf", "SECRET");
  // Three entries trade places in one step each: the name the tool opens
  // goes from the plain file to the link leading out, then to the link
  // leading in, and round again, as fast as the kernel can swap them.
  const fs::path name = base / "root" / "doc.pdf";
  const fs::path out_link = base / "root" / "out-link";
  const fs::path in_link = base / "root" / "in-link";
  write(name, "INSIDE");
  fs::create_symlink(base / "outside" / "secret.pdf", out_link);
  fs::create_symlink("inside.pdf", in_link);
  Automation a = rooted();
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
    for (unsigned i = 0; !stop.load(); ++i) {
      const fs::path& other = i % 2 ? in_link : out_link;
      ::syscall(SYS_renameat2, AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), kExchange);
    }
  });
  int read_inside = 0;
  int read_outside = 0;
  for (int i = 0; i < 2000; ++i) {
    // What doc_open does: the check, then the read of the checked path.
    auto path = a.resolve_for("doc.pdf", false, false);
    if (!path) continue;
    auto bytes = a.read_input(*path);
    if (!bytes) continue;
    const std::string text(bytes->begin(), bytes->end());
    if (text == "INSIDE") ++read_inside;
    if (text == "SECRET") ++read_outside;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(read_outside, 0);
  EXPECT_GT(read_inside, 0);
}

}  // namespace QUARN_TEST_FILE
