/*
 * Tests the fax coder against fixed byte strings, against libtiff and against a file from the
 * corpus. Random images are coded by one side and decoded by the other, so that an error shared by
 * this encoder and decoder cannot hide itself. Further tests pin the work budget, the width
 * limits, what survives of damaged data, and the parameters for byte alignment and polarity. The
 * row collector is also tested directly, without any coded data.
 */
#include "quarn_filters/ccitt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bilevel_util.hpp"
#include "quarn_testkit/corpus.hpp"
#include "test_util.hpp"
#include "quarn_testkit/command.hpp"

namespace quarn_filters::ccitt {
namespace {

using test::B;
using test::Bilevel;
using test::Bytes;
// Far above what these images cost, so only tests that set their own budget can run out of it.
constexpr std::uint64_t kBudget = std::uint64_t{1} << 40;

// The decoder lowers the budget it is given, so each call starts from a fresh local one. A
// decoding error makes value() throw and fails the test.
DecodedRows decode_all(const Bytes& coded, FaxParams p, std::uint32_t height) {
  std::uint64_t budget = kBudget;
  return decode_ccitt_within(coded, p, height, budget).value();
}

// A negative K selects Group 4, where each row is coded against the one above.
FaxParams g4(std::int64_t columns) {
  return FaxParams{.k = -1, .columns = columns};
}

// Covers the first width past the widest one coded elsewhere in these tests, then zero width, zero
// rows and a wrong length. In the last case 9 samples take 2 bytes a row, so two rows need 4 bytes
// and 3 are refused.
TEST(CcittEncode, ChecksInput) {
  EXPECT_EQ(encode_g4(Bytes(8000, 0xFF), 32768, 1).error().message(),
            "unsupported filter: CCITT Group 4 encoding of rows 32768 samples wide");
  EXPECT_EQ(encode_g4(Bytes(10, 0xFF), 0, 1).error().message(),
            "unsupported filter: CCITT Group 4 encoding of rows 0 samples wide");
  EXPECT_EQ(encode_g4(Bytes(10, 0xFF), 8, 0).error().message(),
            "unsupported filter: CCITT Group 4 encoding of an image without rows");
  EXPECT_EQ(encode_g4(Bytes(3, 0xFF), 9, 2).error().message(),
            "CCITTFaxDecode: corrupt data: 3 bytes for 2 rows of 9 samples");
}

// The first row is coded against an imagined white row, so an all-white row has its only change at
// the right edge, directly below the one above it.
TEST(CcittEncode, WhiteRowIsOneVerticalCode) {
  // V0 (1), then two end-of-line codes, zero-filled: 1 000000000001 000000000001 0000000
  EXPECT_EQ(encode_g4(B({0xFF}), 8, 1).value(), B({0x80, 0x08, 0x00, 0x80}));
}

TEST(CcittEncode, DecodesPixelExactlyWithLibtiff) {
  // The sizes cover a single pixel, a width with padding bits, runs longer than 2560 pixels, and
  // 32767, the widest row accepted here.
  for (auto [w, h, seed] : std::array<std::array<std::uint32_t, 3>, 5>{
           {{1, 1, 1}, {17, 9, 2}, {300, 200, 3}, {5000, 60, 4}, {32767, 4, 5}}}) {
    Bilevel img = test::random_image(w, h, seed);
    Bytes coded = encode_g4(img.bytes, w, h).value();
    // Compares whole bytes, so the padding bits must agree as well as the pixels.
    EXPECT_EQ(test::libtiff_decode(coded, w, h, COMPRESSION_CCITTFAX4), img.bytes) << w << "x" << h;
    EXPECT_EQ(decode_all(coded, g4(w), h).bytes, img.bytes) << w << "x" << h;
  }
}

TEST(CcittDecode, ReadsLibtiffGroup3AndGroup4) {
  // The first two Group 3 cases ask libtiff for the same coding and differ only in end_of_line, so
  // the decoder must read the same data with the flag off and on. Fill bits pad rows to byte
  // boundaries, which is why those cases set encoded_byte_align.
  struct Case {
    const char* name;
    int compression;
    std::uint32_t options;
    FaxParams params;
  } cases[] = {
      {"g4", COMPRESSION_CCITTFAX4, 0, {.k = -1}},
      {"g3 1d", COMPRESSION_CCITTFAX3, 0, {.k = 0}},
      {"g3 1d with end-of-line", COMPRESSION_CCITTFAX3, 0, {.k = 0, .end_of_line = true}},
      {"g3 2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, {.k = 4}},
      {"g3 2d fill bits",
       COMPRESSION_CCITTFAX3,
       GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS,
       {.k = 4, .encoded_byte_align = true}},
      {"g3 1d fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, {.k = 0, .encoded_byte_align = true}},
  };
  for (const auto& c : cases) {
    for (auto [w, h, seed] :
         std::array<std::array<std::uint32_t, 3>, 3>{{{16, 16, 1}, {1728, 120, 2}, {3000, 40, 3}}}) {
      Bilevel img = test::random_image(w, h, seed);
      Bytes coded = test::libtiff_encode(img, c.compression, c.options);
      // The shared case is copied because the column count depends on the image.
      FaxParams p = c.params;
      p.columns = w;
      DecodedRows rows = decode_all(coded, p, h);
      EXPECT_EQ(rows.rows, h) << c.name << " " << w;
      EXPECT_EQ(rows.bytes, img.bytes) << c.name << " " << w;
    }
  }
}

TEST(CcittDecode, RowsBudgetAndWidthChecks) {
  Bilevel img = test::random_image(40, 10, 9);
  Bytes coded = encode_g4(img.bytes, 40, 10).value();
  // Rows 5 bounds the result; 0 or negative leaves the height.
  FaxParams p = g4(40);
  p.rows = 5;
  DecodedRows five = decode_all(coded, p, 10);
  EXPECT_EQ(five.rows, 5u);
  // A row of 40 pixels is 5 bytes, so five rows are the first 25 bytes of the image.
  EXPECT_EQ(five.bytes, Bytes(img.bytes.begin(), img.bytes.begin() + 25));
  for (std::int64_t rows : {0, -3}) {
    p.rows = rows;
    EXPECT_EQ(decode_all(coded, p, 10).rows, 10u);
  }
  // Budget: 5 bytes a row × 10 rows + 4 × data length, charged before decoding.
  const std::uint64_t charge = 50 + 4 * coded.size();
  std::uint64_t budget = charge;
  // A budget that matches the charge exactly is enough and ends at 0.
  ASSERT_TRUE(decode_ccitt_within(coded, g4(40), 10, budget));
  EXPECT_EQ(budget, 0u);
  budget = charge - 1;
  // One unit short fails, and the budget is then emptied rather than left at its old value.
  EXPECT_EQ(decode_ccitt_within(coded, g4(40), 10, budget).error(), FilterError::Budget());
  EXPECT_EQ(budget, 0u);
  // Width limits fail after charging.
  for (std::int64_t columns : {0, 1048577}) {
    budget = kBudget;
    EXPECT_EQ(decode_ccitt_within(coded, g4(columns), 10, budget).error().message(),
              fmt::format("unsupported filter: CCITT fax rows {} samples wide", columns));
    // The budget has dropped although nothing was decoded, which shows that the charge comes
    // before the width check.
    EXPECT_LT(budget, kBudget);
  }
  EXPECT_EQ(decode_all(coded, g4(40), 0).rows, 0u);
}

TEST(CcittDecode, DamagedStreamKeepsCompleteRowsOnly) {
  Bilevel img = test::random_image(200, 50, 4);
  Bytes coded = encode_g4(img.bytes, 200, 50).value();
  // Half of the stream ends somewhere inside the image, most likely in the middle of a row.
  Bytes cut(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(coded.size() / 2));
  DecodedRows rows = decode_all(cut, g4(200), 50);
  // Some rows must survive and some must be missing. Otherwise the comparison below would not show
  // that a cut row is left out.
  EXPECT_GT(rows.rows, 0u);
  EXPECT_LT(rows.rows, 50u);
  EXPECT_EQ(rows.bytes.size(), rows.rows * rows.row_bytes);
  // The surviving rows have to equal the start of the original image exactly.
  EXPECT_EQ(rows.bytes,
            Bytes(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(rows.bytes.size())));
  // Garbage gives no rows, not an error.
  EXPECT_EQ(decode_all(B({0x00, 0x00, 0x00, 0x00}), g4(200), 50).rows, 0u);
  EXPECT_EQ(decode_all({}, g4(200), 50).rows, 0u);
}

TEST(CcittDecode, ByteAlignedGroup4Rows) {
  // Each all-white row is the single bit of a V0 code; aligned, the rest of
  // its byte is fill.
  const Bytes rows(5, 0x80);
  FaxParams p = g4(8);
  p.encoded_byte_align = true;
  EXPECT_EQ(decode_all(rows, p, 5).bytes, Bytes(5, 0xFF));
  p.encoded_byte_align = false;
  // Without alignment the seven zero bits after the first code are read as the start of the second
  // row. They begin no valid mode code, so only the first row is kept.
  EXPECT_EQ(decode_all(rows, p, 5).rows, 1u);
}

TEST(CcittDecode, BlackIs1Complements) {
  Bilevel img = test::random_image(13, 7, 8);
  Bytes coded = encode_g4(img.bytes, 13, 7).value();
  FaxParams p = g4(13);
  p.black_is_1 = true;
  Bytes inverted = decode_all(coded, p, 7).bytes;
  ASSERT_EQ(inverted.size(), img.bytes.size());
  for (std::size_t i = 0; i < inverted.size(); ++i) {
    // At 13 pixels a row is 2 bytes, and each odd index is a second byte with 5 pixels in its top
    // bits. The padding stays 0 in the complemented output too, hence 0xF8.
    const std::uint8_t mask = (i % 2 == 1) ? 0xF8 : 0xFF;
    EXPECT_EQ(inverted[i], static_cast<std::uint8_t>(~img.bytes[i] & mask));
  }
}

TEST(CcittCollector, DropsPixelsAndRowsBeyondTheImage) {
  // Runs given as true come out as 1 bits. The first row takes 3 ones, 2 zeros and then only 5 of
  // the 100 ones, giving 1110 0111 11, or E7 C0. The second is all zeros, and the third exceeds
  // the height of 2.
  Rows rows(10, 2);
  rows.set(true, 3);
  rows.set(false, 2);
  rows.set(true, 100);
  rows.end_row();
  rows.set(false, 10);
  rows.end_row();
  rows.set(true, 10);
  rows.end_row();
  rows.set(true, 4);  // never ended
  EXPECT_EQ(rows.rows(), 2u);
  EXPECT_EQ(rows.take(), B({0xE7, 0xC0, 0x00, 0x00}));
}

TEST(CcittDecode, CorpusFileMatchesLibtiff) {
  // Both the corpus and the qpdf program are needed; without the file the test is skipped.
  const auto path = quarn_testkit::corpus_dir() / "007-imagemagick-images" / "imagemagick-CCITTFaxDecode.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  // The image XObject's raw stream data, as qpdf reads it.
  const std::string cmd = "qpdf --show-object=8 --raw-stream-data '" + path.string() + "'";
  const std::string out = quarn_testkit::command_output(cmd);
  const Bytes raw(out.begin(), out.end());
  // A command that printed nothing would otherwise leave two decoders agreeing on empty input.
  ASSERT_FALSE(raw.empty());
  // /K -1 /Columns 16 /Rows 16 /BlackIs1 false, /Width 16 /Height 16.
  FaxParams p{.k = -1, .columns = 16, .rows = 16};
  DecodedRows rows = decode_all(raw, p, 16);
  EXPECT_EQ(rows.rows, 16u);
  EXPECT_EQ(rows.bytes, test::libtiff_decode(raw, 16, 16, COMPRESSION_CCITTFAX4));
  // Not a blank image.
  EXPECT_NE(rows.bytes, Bytes(32, 0xFF));
}

}  // namespace
}  // namespace quarn_filters::ccitt
