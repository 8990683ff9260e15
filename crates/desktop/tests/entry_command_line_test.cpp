// Reading the desktop command line: the grammar, file URLs, split paths and
// absolute paths.

#include <gtest/gtest.h>

#include "entry_support.hpp"
#include "quarn_desktop/entry/command_line.hpp"

namespace QUARN_TEST_FILE {

namespace entry = quarn_desktop::entry;
using entry_test::TempDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::string>;

// An option takes the next argument as its value even if that looks like an option: --page
// swallows --zoom, and 150 is left over as a file. With nothing after it the value is empty.
// Leading dashes come off in pairs, so ----theme gives theme and ---x gives -x. Arguments such as
// "-", "-x" and "" count as files, and a misused --two-paged=yes is neither file nor option.
TEST(EntryCommandLine, GrammarTakesValuesWhateverTheyLookLike) {
  struct Case {
    Files args;
    Files files;
    Pairs options;
  } cases[] = {
      {{"--zoom"}, {}, {{"zoom", ""}}},
      {{"--page", "--zoom", "150"}, {"150"}, {{"page", "--zoom"}}},
      {{"----theme", "dark", "---x", "1"}, {}, {{"theme", "dark"}, {"-x", "1"}}},
      {{"-", "-x", "", "a.pdf"}, {"-", "-x", "", "a.pdf"}, {}},
      {{"--two-paged=yes", "a.pdf"}, {"a.pdf"}, {}},
      {{"file:///tmp/a%20b.pdf", "b.pdf"}, {"/tmp/a b.pdf", "b.pdf"}, {}},
  };
  for (const auto& c : cases) {
    auto a = entry::read_arguments(c.args);
    EXPECT_EQ(a.launch.files, c.files) << c.args[0];
    EXPECT_EQ(a.launch.options, c.options) << c.args[0];
  }
}

TEST(EntryCommandLine, FlagsAndControlFile) {
  auto a =
      entry::read_arguments({"--two-paged", "--create-images", "--new-window", "--control", "c.json", "-h"});
  EXPECT_TRUE(a.launch.two_paged && a.launch.create_images && a.new_window && a.help);
  EXPECT_FALSE(a.version);
  EXPECT_EQ(a.launch.control_file, "c.json");
  // Without a value after it, --control leaves the field unset, unlike an ordinary option, which
  // is recorded with an empty value.
  EXPECT_FALSE(entry::read_arguments({"--control"}).launch.control_file);
  auto both = entry::read_arguments({"--help", "--version"});
  // Neither flag overrules the other while reading; both are reported.
  EXPECT_TRUE(both.help && both.version);
}

TEST(EntryCommandLine, TwoPagedWithAValueWarnsAndStaysPlain) {
  // Has to exist before the arguments are read, since it collects the warning logged during that
  // call.
  entry_test::CapturedLog log;
  auto a = entry::read_arguments({"--two-paged=yes", "a.pdf"});
  EXPECT_FALSE(a.launch.two_paged);
  EXPECT_TRUE(entry::plain_file_launch(a));
  EXPECT_EQ(log.lines, Files{"WARN quarn::startup: --two-paged=yes: use --two-paged without a value"});
}

// A path with a drive letter loses the slash before it, and localhost counts as no host. Hex
// digits work in either case. When the URL can't be turned into a local path, as with another host
// or bytes that aren't UTF-8, the argument comes back unchanged, escapes included.
TEST(EntryCommandLine, FileUrls) {
  struct Case {
    std::string arg, path;
  } cases[] = {
      {"file:///C:/My%20Files/a%2Bb.pdf", "C:/My Files/a+b.pdf"},
      {"file://localhost/C:/x.pdf", "C:/x.pdf"},
      {"file://localhost/home/u/x.pdf", "/home/u/x.pdf"},
      {"file:///home/u/%C3%A9t%c3%a9.pdf", "/home/u/\u00e9t\u00e9.pdf"},
      {"file:///a%zz%4%.pdf", "/a%zz%4%.pdf"},  // escapes without two hex digits stay
      {"file:///a%2", "/a%2"},
      {"file://localhost", "file://localhost"},
      {"file://", "file://"},
      {"file://server/share/a.pdf", "file://server/share/a.pdf"},
      {"file://localhostx/a.pdf", "file://localhostx/a.pdf"},
      {"file:///a%FF.pdf", "file:///a%FF.pdf"},  // not UTF-8
      // No file name can hold NUL: cutting the path there would open a
      // different file.
      {"file:///tmp/a.pdf%00.exe", "file:///tmp/a.pdf%00.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry::file_url_to_path(c.arg), c.path) << c.arg;
}

// Neighbouring arguments are joined with a space only if the result names an existing file, so /My
// and Documents/report.pdf become one path while other.pdf, which doesn't exist, leaves its pair
// apart. Arguments around a joined pair keep their places.
TEST(EntryCommandLine, SplitPathsJoinOnlyIntoExistingFiles) {
  TempDir dir;
  const std::string d = dir.path().string();
  entry_test::touch(dir.path() / "My Documents" / "report.pdf");
  entry_test::touch(dir.path() / "one");
  entry_test::touch(dir.path() / "one two");
  std::filesystem::create_directories(dir.path() / "a folder");
  struct Case {
    Files in, out;
  } cases[] = {
      {{d + "/My", "Documents/report.pdf"}, {d + "/My Documents/report.pdf"}},
      {{d + "/My", "Documents/other.pdf"}, {d + "/My", "Documents/other.pdf"}},
      {{"x.pdf", d + "/My", "Documents/report.pdf", "y.pdf"},
       {"x.pdf", d + "/My Documents/report.pdf", "y.pdf"}},
      // An entry that names a file stays, even when joining would name one.
      {{d + "/one", "two"}, {d + "/one", "two"}},
      // A folder is not a file.
      {{d + "/a", "folder"}, {d + "/a", "folder"}},
      {{d + "/My"}, {d + "/My"}},
  };
  for (const auto& c : cases) EXPECT_EQ(entry::repair_split_paths(c.in), c.out) << c.in[0];
}

// The ".." stays in the path: if a were a symbolic link, dropping "a/.." as text could name a
// different file. An empty argument stays empty instead of turning into the working directory.
TEST(EntryCommandLine, AbsoluteWithoutResolving) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(entry::make_absolute({"a/../b.pdf", "/x/y.pdf", ""}),
            (Files{cwd + "/a/../b.pdf", "/x/y.pdf", ""}));
}

// Plain means at least one file and nothing else asked for. A single flag, option or control file
// is enough to lose it, even with a file present, and so is an empty command line.
TEST(EntryCommandLine, PlainFileLaunch) {
  struct Case {
    Files args;
    bool plain;
  } cases[] = {
      {{"a.pdf", "b.pdf"}, true},
      {{}, false},
      {{"a.pdf", "--page", "3"}, false},
      {{"a.pdf", "--new-window"}, false},
      {{"a.pdf", "--two-paged"}, false},
      {{"--create-images", "a.png"}, false},
      {{"a.pdf", "--control", "c.json"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(entry::plain_file_launch(entry::read_arguments(c.args)), c.plain);
}

// Names are compared exactly, without their dashes and with case: Page and -page are unknown.
// two-paged and control are unknown here too, because reading the arguments puts them in fields of
// their own.
TEST(EntryCommandLine, KnownOptionNames) {
  for (const char* name : {"page", "zoom", "theme", "layout", "ui-scale", "scroll_speed", "layer", "dialog"})
    EXPECT_TRUE(entry::known_option(name)) << name;
  for (const char* name : {"zom", "Page", "", "two-paged", "control", "-page"})
    EXPECT_FALSE(entry::known_option(name)) << name;
}

}  // namespace QUARN_TEST_FILE
