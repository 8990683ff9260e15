/*
 * Checks the encoders against bytes worked out by hand, against the exact text of their errors,
 * and by decoding their output again. A round trip gives the same filter and parameters to the
 * encoder and to a one-filter Chain, so a mistake shared by both sides would pass it; the fixed
 * outputs are there to catch that. Empty input is tried both ways. Two LZW tests aim at the points
 * where the code width and the table change.
 */
#include "quarn_filters/encode.hpp"

#include <gtest/gtest.h>

#include "quarn_filters/decode.hpp"
#include "test_util.hpp"

namespace quarn_filters {
namespace {

using test::B;
using test::Bytes;
constexpr std::uint64_t kBig = 1 << 30;

// In run-length data a length byte n below 128 copies n + 1 literal bytes and one above 128
// repeats the next byte 257 - n times: 0xFE 0x41 is three 'A's, 0x01 announces the two literals
// 'A' 'B'. In ASCII85 only a full group of four zeros becomes z; a lone zero byte takes two
// digits.
TEST(Encode, ExactOutputs) {
  struct Case {
    FilterKind kind;
    Bytes in;
    Bytes out;
  } cases[] = {
      {FilterKind::LZW, {}, B({0x80, 0x40, 0x40})},
      // Clear 256, 'A' 65, EOD 257, nine bits each: 100000000 001000001 100000001
      {FilterKind::LZW, B("A"), B({0x80, 0x10, 0x60, 0x20})},
      {FilterKind::ASCIIHex, {}, B(">")},
      {FilterKind::ASCIIHex, B({0x00, 0xAB}), B("00AB>")},
      {FilterKind::ASCII85, B({0, 0, 0, 0}), B("z~>")},
      {FilterKind::ASCII85, B({0}), B("!!~>")},
      {FilterKind::ASCII85, {}, B("~>")},
      {FilterKind::RunLength, B("AAAB"), B({0xFE, 0x41, 0x00, 0x42, 0x80})},
      {FilterKind::RunLength, B("ABCC"), B({0x01, 0x41, 0x42, 0xFF, 0x43, 0x80})},
      {FilterKind::RunLength, {}, B({0x80})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(Filter(c.kind), Params{}, c.in).value(), c.out) << Filter(c.kind).full_name();
  }
  // 33 bytes make 66 digits: 64 on the first line, a newline, the last 2, then the > marker, 68
  // characters in all.
  Bytes hex33 = encode(Filter(FilterKind::ASCIIHex), Params{}, Bytes(33, 0x11)).value();
  ASSERT_EQ(hex33.size(), 64u + 1 + 2 + 1);
  EXPECT_EQ(hex33[64], '\n');
  Bytes a85 = encode(Filter(FilterKind::ASCII85), Params{}, test::random_bytes(400, 3)).value();
  std::size_t line = 0;
  // The count runs through the closing ~> as well, so the end marker has to fit in the 75
  // characters too.
  for (auto c : a85) {
    line = c == '\n' ? 0 : line + 1;
    EXPECT_LE(line, 75u);
  }
}

TEST(Encode, UnwritableFiltersAndPredictorErrors) {
  for (auto kind :
       {FilterKind::DCT, FilterKind::JPX, FilterKind::JBIG2, FilterKind::CCITTFax, FilterKind::Crypt}) {
    EXPECT_EQ(encode(Filter(kind), Params{}, B("x")).error().message(),
              "unsupported filter: encoding with " + Filter(kind).full_name());
  }
  EXPECT_EQ(encode(Filter::other("Foo"), Params{}, B("x")).error().message(),
            "unsupported filter: encoding with Foo");
  EXPECT_EQ(encode(Filter(FilterKind::Flate), Params{3, 1, 8, 1, 1}, B("x")).error().message(),
            "unsupported filter: Predictor 3");
}

TEST(Encode, LzwEarlyChangeMovesTheWidthSwitch) {
  // 300 distinct pairs push the next code past 511.
  Bytes data = test::random_bytes(3000, 11);
  Bytes e1 = encode(Filter(FilterKind::LZW), Params{1, 1, 8, 1, 1}, data).value();
  Bytes e0 = encode(Filter(FilterKind::LZW), Params{1, 1, 8, 1, 0}, data).value();
  EXPECT_NE(e1, e0);
  Chain c1{{Filter(FilterKind::LZW), Params{1, 1, 8, 1, 1}}};
  Chain c0{{Filter(FilterKind::LZW), Params{1, 1, 8, 1, 0}}};
  EXPECT_EQ(decode(c1, e1, kBig).value(), data);
  EXPECT_EQ(decode(c0, e0, kBig).value(), data);
  // The streams part ways at the first width switch, after which the wrong setting reads codes at
  // shifted bits. That may end in an error or in wrong bytes; value_or turns an error into empty
  // data, so either outcome passes.
  EXPECT_NE(decode(c0, e1, kBig).value_or(Bytes{}), data);
}

TEST(Encode, LzwTableFullEmitsClearTable) {
  // LZW codes stop at 12 bits, so noise this long fills the table many times over. The test
  // doesn't look for the clear code itself, only that the decoder stays in step.
  Bytes data = test::random_bytes(200000, 5);
  Bytes enc = encode(Filter(FilterKind::LZW), Params{}, data).value();
  Chain c{{Filter(FilterKind::LZW), Params{}}};
  EXPECT_EQ(decode(c, enc, kBig).value(), data);
}

TEST(Encode, EveryWritableFilterRoundTrips) {
  const Params predictors[] = {Params{},
                               Params{2, 3, 8, 17, 1},
                               Params{12, 1, 8, 40, 1},
                               Params{15, 2, 16, 9, 1},
                               Params{11, 1, 1, 13, 0},
                               Params{14, 4, 4, 5, 0}};
  for (std::uint32_t seed = 0; seed < 6; ++seed) {
    // Seed 0 gives empty input. The 3001 bytes of seed 1 fill no whole number of rows for the
    // predictors above 1: with 3 colours, 8 bits and 17 columns a row is 51 bytes, leaving 43
    // over, and that partial row must survive.
    const Bytes data = test::random_bytes(seed == 0 ? 0 : seed * 3001, seed);
    for (auto kind : {FilterKind::Flate, FilterKind::LZW, FilterKind::ASCIIHex, FilterKind::ASCII85,
                      FilterKind::RunLength}) {
      const bool predicts = kind == FilterKind::Flate || kind == FilterKind::LZW;
      for (const Params& p : predictors) {
        // Predictors belong to Flate and LZW alone, so the other filters run just with the entries
        // that have predictor 1.
        if (!predicts && p.predictor != 1) continue;
        auto enc = encode(Filter(kind), p, data);
        ASSERT_TRUE(enc);
        Chain c{{Filter(kind), p}};
        auto dec = decode(c, *enc, kBig);
        ASSERT_TRUE(dec) << dec.error().message();
        EXPECT_EQ(*dec, data) << Filter(kind).full_name() << " predictor " << p.predictor << " seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace quarn_filters
