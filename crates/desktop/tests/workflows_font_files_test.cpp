// A picked font file is read with a cap and its face checked before use:
// a real face passes with its names, a collection, a file that is no font
// and one over 16 MiB are refused with the face check's reason, and a FIFO
// or a missing file is refused unread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_desktop/files/font_files.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace wf = quarn_desktop::files;

namespace {

const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FontFiles, ARealFaceIsReadWhole) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  quarn_testkit::TempDir dir("quarn-font-files");
  const auto path = dir.write("Body Face.ttf", file_bytes(kDejaVu));
  auto font = wf::read_font_file(path);
  ASSERT_TRUE(font) << font.error().reason;
  EXPECT_EQ(font->name, "Body Face.ttf");
  EXPECT_EQ(font->family, "DejaVu Sans");
  EXPECT_EQ(font->postscript, "DejaVuSans");
  ASSERT_TRUE(font->program);
  EXPECT_EQ(*font->program, file_bytes(kDejaVu));
}

TEST(FontFiles, RefusalsSayWhy) {
  quarn_testkit::TempDir dir("quarn-font-files");
  using Kind = wf::FontRefusal::Kind;
  const std::string collection = "select a standalone TrueType/OpenType font (not a font collection)";
  std::vector<std::uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  ttc.resize(64, 0);
  const std::string text = "not a font at all\n";
  dir.write("words.txt", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  dir.write("fonts.ttc", ttc);
  // One byte past 16 MiB is read and refused by the face check; a larger
  // file is refused for the same reason without being read.
  dir.write("edge.ttf", std::vector<std::uint8_t>(wf::kFontReadLimit, 0));
  dir.write("huge.ttf", std::vector<std::uint8_t>(20'000'000, 0));
  ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.ttf");

  const struct {
    const char* file;
    Kind kind;
    std::string reason;  // empty: any reading failure
  } cases[] = {
      {"fonts.ttc", Kind::Unusable, collection},
      {"words.txt", Kind::Unusable, collection},
      {"edge.ttf", Kind::Unusable, "the selected font exceeds 16 MiB"},
      {"huge.ttf", Kind::Unusable, "the selected font exceeds 16 MiB"},
      {"pipe.ttf", Kind::Unreadable, ""},
      {"folder.ttf", Kind::Unreadable, ""},
      {"missing.ttf", Kind::Unreadable, ""},
  };
  for (const auto& c : cases) {
    auto font = wf::read_font_file(dir / c.file);
    ASSERT_FALSE(font) << c.file;
    EXPECT_EQ(font.error().kind, c.kind) << c.file << ": " << font.error().reason;
    EXPECT_EQ(font.error().name, c.file);
    if (!c.reason.empty()) EXPECT_EQ(font.error().reason, c.reason) << c.file;
    else EXPECT_FALSE(font.error().reason.empty()) << c.file;
  }
}

}  // namespace QUARN_TEST_FILE
