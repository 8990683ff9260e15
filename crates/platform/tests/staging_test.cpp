/*
 * Covers the replacement of files through a temporary staging file, from the hash behind its name
 * to the finished write. SipHash is checked against known values first, then the suffix sequences
 * built on it, then the names made from those suffixes. The fixture tests write into a folder of
 * their own and look at content, mode and the full folder listing, so a staging file left behind
 * shows up. Refusals and failures must leave existing targets as they were.
 */
#include "quarn_platform/staging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <thread>

#include "quarn_platform/siphash.hpp"

namespace QUARN_TEST_FILE {

namespace staging = quarn_platform::staging;
namespace siphash = quarn_platform::siphash;

TEST(SipHash, MatchesReferenceVectorsForTwoFour) {
  // Reference key 00..0f and messages 00..(n-1) from the SipHash paper.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0F0E0D0C0B0A0908ULL;
  // Filled with 00 to 0e: 15 bytes make one full eight-byte word and a partial one, so both paths
  // of the hash are used.
  std::array<std::uint8_t, 15> msg{};
  std::iota(msg.begin(), msg.end(), std::uint8_t{0});
  EXPECT_EQ(siphash::hash(2, 4, k0, k1, {}), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash::hash(2, 4, k0, k1, msg), 0xa129ca6149be45e5ULL);
  // The round counts matter: 1-3 is a different function.
  EXPECT_NE(siphash::siphash13(k0, k1, msg), siphash::hash(2, 4, k0, k1, msg));
}

TEST(StagingSuffixes, ValueIsKeyedHashOfLittleEndianIndex) {
  auto seq = staging::staging_suffixes();
  const std::uint64_t k0 = seq.key0(), k1 = seq.key1();
  for (std::uint64_t i = 0; i < 3; ++i) {
    // Only the first byte is set and the rest are zero, which is the little-endian form of any
    // index below 256; the loop stops at 2.
    std::array<std::uint8_t, 8> le{static_cast<std::uint8_t>(i)};
    EXPECT_EQ(seq.next(), siphash::siphash13(k0, k1, le)) << i;
  }
  // Lookup by index must not depend on how far the sequence has moved: this one has already given
  // three values, the rebuilt one none.
  EXPECT_EQ(seq.at(1), staging::SuffixSequence(k0, k1).at(1));
}

TEST(StagingSuffixes, SuccessiveSequencesAndThreadsDiffer) {
  auto a = staging::staging_suffixes();
  auto b = staging::staging_suffixes();
  // Each new sequence on a thread moves the first key on by one. Both sequences start at index 0,
  // so without that step their first suffixes would be equal.
  EXPECT_EQ(b.key0(), a.key0() + 1);
  EXPECT_NE(a.next(), b.next());

  std::uint64_t other = 0;
  // join() comes before other is read, as the new thread writes it.
  std::thread([&] { other = staging::staging_suffixes().next(); }).join();
  EXPECT_NE(other, staging::staging_suffixes().next());

  std::set<std::uint64_t> seen;
  auto c = staging::staging_suffixes();
  // The set drops duplicates, so 16 entries mean that no suffix came twice.
  for (int i = 0; i < 16; ++i) seen.insert(c.next());
  EXPECT_EQ(seen.size(), 16u);
}

TEST(StagingSuffixes, TextIsSixteenLowerCaseHexDigits) {
  // Padded with zeros to a fixed width, so the length of a staging name does not depend on the
  // value.
  EXPECT_EQ(staging::suffix_text(0xAB), "00000000000000ab");
  EXPECT_EQ(staging::suffix_text(UINT64_MAX), "ffffffffffffffff");
}

namespace {

namespace fs = std::filesystem;

class WriteAtomically : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep concurrent runs apart; the removal that follows clears what an
    // earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("quarn-staging-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Lists the whole folder instead of looking for a certain name, so a leftover is found whatever
  // it is called.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }
  // A file that cannot be opened reads as empty text.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& p, std::string_view text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is written before the
    // mode changes. Setting the mode last also lets a 0444 file be filled, and keeps the umask out
    // of it.
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
  }
  // Drops the file type bits. stat follows links, so for a link this is the mode of its target.
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  fs::path dir_;
};

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(StagingNames, BothFormsAndTheCutBase) {
  using staging::NameForm;
  EXPECT_EQ(staging::staging_file_name(NameForm::Output, "report.pdf", "0123456789abcdef"),
            ".report.pdf.0123456789abcdef.quarn-tmp");
  EXPECT_EQ(staging::staging_file_name(NameForm::Tagged, "report.pdf", "0123456789abcdef"),
            ".report.pdf.quarn-0123456789abcdef.tmp");

  const std::string ascii(200, 'n');
  // The base is cut to 128 bytes; the dot, the suffix and the ending are added on top.
  EXPECT_EQ(staging::staging_file_name(NameForm::Output, ascii, "0"), "." + ascii.substr(0, 128) + ".0.quarn-tmp");
  // Two-byte characters after one ASCII byte: 63 of them fit (127 bytes), a
  // 64th would split at byte 128.
  std::string wide = "a";
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(staging::staging_file_name(NameForm::Tagged, wide, "0"), "." + wide.substr(0, 127) + ".quarn-0.tmp");
  // A base that is not valid UTF-8 is replaced by "save" as a whole, while an empty one is kept,
  // which leaves two dots in a row.
  EXPECT_EQ(staging::staging_file_name(NameForm::Output, "bad\xFFname.pdf", "0"), ".save.0.quarn-tmp");
  EXPECT_EQ(staging::staging_file_name(NameForm::Output, "", "0"), "..0.quarn-tmp");
}

TEST_F(WriteAtomically, ReplacesKeepingModeAndLeavesNoStagingFile) {
  const fs::path target = dir_ / "out.pdf";
  // 0600 is narrower than a new file usually gets, so finding it afterwards shows that it was
  // taken over from the old file.
  put(target, "old", 0600);
  for (auto form : {staging::NameForm::Output, staging::NameForm::Tagged}) {
    ASSERT_TRUE(staging::write_atomically(target, bytes("new bytes"), form));
    EXPECT_EQ(slurp(target), "new bytes");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(names(), std::set<std::string>{"out.pdf"});
  }
  // A name longer than 128 bytes stages under its cut form; without the cut a
  // 250-byte name would overflow the file system's 255-byte limit for names.
  for (std::size_t length : {200u, 250u}) {
    // With a 16-digit suffix, 250 bytes would grow to 278 (1 + 250 + 1 + 16 + 10); cut to 128 the
    // staging name has 156.
    const std::string name(length, 'x');
    ASSERT_TRUE(staging::write_atomically(dir_ / name, bytes("long"), staging::NameForm::Output)) << length;
    EXPECT_EQ(slurp(dir_ / name), "long");
    fs::remove(dir_ / name);
  }
}

TEST_F(WriteAtomically, RefusesReadOnlyTargetEvenForRoot) {
  // Root may write a 0444 file; the refusal must come from the mode bits.
  const fs::path target = dir_ / "locked.pdf";
  put(target, "kept", 0444);
  auto r = staging::write_atomically(target, bytes("lost"), staging::NameForm::Output);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), staging::StagingError::Kind::ReadOnly);
  EXPECT_EQ(r.error().code(), std::errc::permission_denied);
  EXPECT_EQ(r.error().message(), "the file is read-only; save a copy with Save As");
  // A refusal leaves the content, the mode and the folder listing as they were.
  EXPECT_EQ(slurp(target), "kept");
  EXPECT_EQ(mode_of(target), 0444u);
  EXPECT_EQ(names(), std::set<std::string>{"locked.pdf"});

  // Through a link the target's own bits decide.
  fs::create_symlink(target, dir_ / "link.pdf");
  EXPECT_FALSE(staging::write_atomically(dir_ / "link.pdf", bytes("lost"), staging::NameForm::Output));
  EXPECT_EQ(slurp(target), "kept");
}

TEST_F(WriteAtomically, SystemFailuresCarryTheSystemText) {
  // A regular file stands where the folder should be (tests run as root, so
  // permission bits cannot make a folder unwritable).
  put(dir_ / "file", "x", 0644);
  auto r = staging::write_atomically(dir_ / "file" / "out.pdf", bytes("data"), staging::NameForm::Output);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), staging::StagingError::Kind::System);
  EXPECT_EQ(r.error().code(), std::errc::not_a_directory);
  // The message is the system's text for the errno value with its number appended, spelled out in
  // the next check.
  EXPECT_EQ(r.error().message(), staging::system_text(ENOTDIR));
  EXPECT_EQ(staging::system_text(ENOTDIR), "Not a directory (os error 20)");

  fs::create_directory(dir_ / "folder");
  // An existing folder is not replaced by a file, and the listing below shows that no staging file
  // stays behind.
  auto onto_folder = staging::write_atomically(dir_ / "folder", bytes("data"), staging::NameForm::Output);
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().code(), std::errc::is_a_directory);
  EXPECT_EQ(names(), (std::set<std::string>{"file", "folder"}));
}

TEST_F(WriteAtomically, ManyFilesReplaceInOrderAndStopAtAReadOnlyOne) {
  put(dir_ / "b.pdf", "old b", 0640);
  put(dir_ / "c.pdf", "kept", 0444);
  const auto a = bytes("new a"), b = bytes("new b"), c = bytes("lost"), d = bytes("never");
  // a.pdf does not exist yet and is created, b.pdf is replaced, c.pdf is read-only and stops the
  // batch, so d.pdf is not reached.
  const std::vector<quarn_platform::files::BatchFile> batch{{"a.pdf", a}, {"b.pdf", b}, {"c.pdf", c}, {"d.pdf", d}};
  quarn_platform::files::Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  auto done = staging::write_many_atomically_at(folder.get(), batch, dir_, staging::NameForm::Output);
  // Counts the files finished before the error. They stay replaced: the batch is atomic for each
  // file, not as a whole.
  EXPECT_EQ(done.written, 2u);
  ASSERT_TRUE(done.error);
  EXPECT_EQ(done.error->kind(), staging::StagingError::Kind::ReadOnly);
  EXPECT_EQ(slurp(dir_ / "a.pdf"), "new a");
  EXPECT_EQ(slurp(dir_ / "b.pdf"), "new b");
  EXPECT_EQ(mode_of(dir_ / "b.pdf"), 0640u);
  EXPECT_EQ(slurp(dir_ / "c.pdf"), "kept");
  EXPECT_EQ(names(), (std::set<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

}  // namespace QUARN_TEST_FILE
