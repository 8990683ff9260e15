// Font discovery for text editing over folders built in a temporary place
// from installed Noto faces (one with Cyrillic, one without), and the
// system listing checked against fontconfig's own idea of Russian coverage.

#include "quarn_engine/text_fonts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quarn_fonts/embedding.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using quarn_engine::text_fonts::FontFile;
namespace tf = quarn_engine::text_fonts;

const fs::path kCyrillic = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const fs::path kLatinOnly = "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf";

// Sets (or unsets) an environment variable for one scope.
class EnvGuard {
 public:
  // The name is kept as a bare pointer, so it must outlive the guard; the string literals passed
  // here do. The old value is copied into old_ at once, because a later setenv or unsetenv may
  // invalidate what getenv returned.
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    // A variable that was set to an empty string still fills old_, so it comes back as set and
    // empty and not as unset.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Gives a test its own empty folder, root_, and skips it when the two installed faces it copies
// from are absent.
class TextFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCyrillic) || !fs::exists(kLatinOnly)) GTEST_SKIP() << "the Noto faces are not installed";
    // The process id and the test name keep runs at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("text-fonts-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, so an aborted run may have left a folder of this name; stray fonts
    // in it would show up in the results.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when root_ is still empty and there is nothing to
    // remove.
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Copies a real face to a path below root_, creating the folders on the way. A size of 0 keeps
  // the copy as it is; another size pads it with zeros or cuts it to that length.
  fs::path put(const fs::path& relative, const fs::path& from = kCyrillic, std::uintmax_t size = 0) {
    const auto to = root_ / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (size) fs::resize_file(to, size);
    return to;
  }

  static std::vector<fs::path> paths(const std::vector<FontFile>& fonts) {
    std::vector<fs::path> out;
    for (const auto& f : fonts) out.push_back(f.path);
    return out;
  }

  fs::path root_;
};

// A name needs something before its last dot: ".ttf" has no extension, as in std::filesystem.
// Collections (.ttc, .otc) and web fonts are refused.
TEST(TextFontExtension, OnlyTtfAndOtfInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"a.ttf", true},  {"a.OTF", true},   {"dir/A.TtF", true}, {"a.b.otf", true}, {"a.ttc", false},
      {"a.otc", false}, {"a.woff", false}, {".ttf", false},     {"a.ttff", false}, {"attf", false},
      {"a.tt", false},  {"a.", false},     {"..", false},       {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(tf::font_extension(name), want) << name;
}

TEST_F(TextFonts, FolderSearchKeepsUsableCyrillicFaces) {
  // Three folders below the root is the deepest level that is searched; the copy one folder
  // further down must not appear.
  const auto deep = put("a/b/c/found.ttf");
  put("a/b/c/d/too-deep.ttf");
  put("latin.ttf", kLatinOnly);
  const auto upper = put("UPPER.TTF");
  put("collection.ttc");
  put("web.woff");
  put(".ttf");
  // 17u << 20 is 17 MiB and is left out, while the padded face of exactly 16 MiB is kept, so the
  // size limit includes its own value.
  put("huge.ttf", kCyrillic, 17u << 20);
  const auto padded = put("padded.otf", kCyrillic, 16u << 20);
  // The link leads to a face that is itself found, so a search that took links would list it twice
  // under two paths.
  fs::create_symlink(deep, root_ / "link.ttf");

  auto fonts = tf::discover({root_});
  // One PostScript name for all: ordered by path.
  EXPECT_EQ(paths(fonts), (std::vector<fs::path>{upper, deep, padded}));
  for (const auto& f : fonts) {
    EXPECT_EQ(f.family, "Noto Sans");
    EXPECT_EQ(f.font, "NotoSans-Regular");
  }

  // The same folder named twice is searched once.
  EXPECT_EQ(tf::discover({root_, root_}), fonts);
  EXPECT_TRUE(tf::discover({root_ / "missing"}).empty());
  EXPECT_TRUE(tf::discover({}).empty());
}

TEST_F(TextFonts, LoadFaceChargesTheBudget) {
  const auto font = put("one.ttf");
  const auto size = fs::file_size(font);
  // One byte short of the file's size is enough for a refusal.
  std::uint64_t budget = size - 1;
  EXPECT_FALSE(tf::load_face(font, budget));
  EXPECT_EQ(budget, size - 1);  // refused before anything was charged
  budget = size + 10;
  auto loaded = tf::load_face(font, budget);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->path, font);
  EXPECT_EQ(budget, 10u);
  // A face without Cyrillic is read (and charged) but not kept.
  const auto latin = put("latin.ttf", kLatinOnly);
  // The one byte left at the end shows that the whole file was charged although no face came back.
  budget = fs::file_size(latin) + 1;
  EXPECT_FALSE(tf::load_face(latin, budget));
  EXPECT_EQ(budget, 1u);
  budget = 1u << 30;
  // With 1 GiB to spend the budget can't be the reason: a folder is simply not loadable as a face.
  EXPECT_FALSE(tf::load_face(root_, budget));
}

TEST_F(TextFonts, FontDirsVariableReplacesTheSystemListing) {
  const auto a = put("a/x.ttf");
  const auto b = put("b/y.otf");
  // The leading, doubled and trailing colons make empty entries, which must drop out and not turn
  // into folders.
  const std::string list = ":" + (root_ / "a").string() + "::" + (root_ / "b").string() + ":";
  {
    EnvGuard guard("QUARN_FONT_DIRS", list.c_str());
    EXPECT_EQ(tf::font_directories(), (std::vector<fs::path>{root_ / "a", root_ / "b"}));
    EXPECT_EQ(paths(tf::discover_system()), (std::vector<fs::path>{a, b}));
  }
  {
    // A variable that is set but empty counts as not set, so the installed folders are used.
    EnvGuard guard("QUARN_FONT_DIRS", "");
    EnvGuard data("XDG_DATA_DIRS", root_.c_str());
    // setenv copies the value, so the temporary path may end with this statement.
    EnvGuard home("XDG_DATA_HOME", (root_ / "none").c_str());
    EXPECT_EQ(tf::font_directories(), tf::installed_directories());
    // "fonts" is appended to the XDG entry, and the folder is listed although it was not created.
    // The faces in root_/a and root_/b lie outside it.
    EXPECT_EQ(tf::installed_directories().front(), root_ / "fonts");
    // Only the installed folders are searched: none of them holds a font.
    EXPECT_TRUE(tf::discover_system().empty());
  }
  {
    std::string many;
    // Twenty folders are named and the first sixteen or fewer would fit; the list is cut at 16.
    for (int i = 0; i < 20; ++i) many += "/d" + std::to_string(i) + ":";
    EnvGuard guard("QUARN_FONT_DIRS", many.c_str());
    EXPECT_EQ(tf::font_directories().size(), 16u);
  }
}

// The faces fontconfig says cover Russian, of those this search can use
// (TrueType or OpenType files that can be embedded), are exactly the ones
// found.
TEST(TextFontsSystem, AgreesWithFontconfigOnRussian) {
  // A null value unsets the variable, so a setting in the caller's environment can't narrow the
  // search.
  EnvGuard guard("QUARN_FONT_DIRS", nullptr);
  std::set<fs::path> expected;
  const auto listed = quarn_testkit::command_run("fc-list :lang=ru file 2>/dev/null");
  ASSERT_EQ(listed.status, 0);
  std::istringstream lines(listed.out);
  // fc-list puts a colon and a space after the path, and these have to go before the file can be
  // opened.
  for (std::string s; std::getline(lines, s);) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == ':')) s.pop_back();
    if (!tf::font_extension(s) || fs::is_symlink(s)) continue;
    auto bytes = quarn_platform::files::read_file(s);
    // A set, because fc-list can name one file several times, for example for the instances of a
    // variable font.
    if (bytes && quarn_fonts::embedding::names(*bytes)) expected.insert(s);
  }
  if (expected.empty()) GTEST_SKIP() << "no installed font covers Russian";
  std::set<fs::path> found;
  for (const auto& f : tf::discover_system()) found.insert(f.path);
  EXPECT_EQ(found, expected);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
