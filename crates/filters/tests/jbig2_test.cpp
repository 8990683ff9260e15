#include "quarn_filters/jbig2.hpp"

#include <gtest/gtest.h>

#include <array>

#include "bilevel_util.hpp"
#include "jbig2_oracle.hpp"
#include "quarn_filters/jbig2/decode.hpp"
#include "quarn_filters/mq.hpp"
#include "test_util.hpp"

namespace quarn_filters::jbig2 {
namespace {

using test::B;
using test::Bilevel;
using test::Bytes;
constexpr std::uint64_t kBudget = std::uint64_t{1} << 40;

TEST(Mq, EndsWithMarkerAndAdaptsToRuns) {
  mq::MqEncoder empty;
  Bytes e = empty.finish();
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2], 0xFF);
  EXPECT_EQ(e.back(), 0xAC);
  // A long run of one symbol costs a small fraction of a bit each.
  mq::MqEncoder coder;
  mq::State s = 0;
  for (int i = 0; i < 10000; ++i) coder.encode(s, 0);
  EXPECT_LT(coder.finish().size(), 40u);
  // States at index 47 or more code nothing.
  mq::MqEncoder idle;
  mq::State dead = 50;
  for (int i = 0; i < 100; ++i) idle.encode(dead, i & 1);
  EXPECT_EQ(dead, 50);
  EXPECT_EQ(idle.finish(), e);
}

TEST(Jbig2Segments, HeaderLayout) {
  Bytes out;
  const Referred refs[] = {{0, true}, {3, false}};
  segment_of(out, 1, 2, kImmediateTextRegion, refs, false, B({0xAA}));
  EXPECT_EQ(out, B({0, 0, 0, 2, 7, 0x42, 0, 3, 1, 0, 0, 0, 1, 0xAA}));
}

TEST(Jbig2Generic, OneWhitePixel) {
  Bytes out = encode_jbig2_generic(B({0x80}), 1, 1).value();
  // Page information: 11-byte header + 19 bytes; then the region header.
  ASSERT_GT(out.size(), 30u + 11u + 26u);
  EXPECT_EQ(out[4], kPageInformation);
  EXPECT_EQ(out[30 + 4], kImmediateLosslessGenericRegion);
  const std::size_t data_len = std::size_t{out[30 + 7]} << 24 | std::size_t{out[30 + 8]} << 16 |
                               std::size_t{out[30 + 9]} << 8 | out[30 + 10];
  EXPECT_EQ(out.size(), 30u + 11u + data_len);
  const std::size_t region = 30 + 11;
  EXPECT_EQ(out[region + 17], 0x08);
  EXPECT_EQ(Bytes(out.begin() + region + 18, out.begin() + region + 26),
            B({0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}));
  EXPECT_EQ(out[out.size() - 2], 0xFF);
  EXPECT_EQ(out.back(), 0xAC);
}

TEST(Jbig2Generic, TypicalRowsCostAlmostNothing) {
  Bilevel white = test::white_image(2000, 2000);
  EXPECT_LT(encode_jbig2_generic(white.bytes, 2000, 2000).value().size(), 100u);
  // Equal non-white rows: only the first is coded pixel by pixel.
  Bilevel striped = test::white_image(2000, 2000);
  for (std::uint32_t y = 0; y < 2000; ++y)
    for (std::uint32_t x = 0; x < 2000; x += 3) striped.set_black(x, y);
  EXPECT_LT(encode_jbig2_generic(striped.bytes, 2000, 2000).value().size(), 200u);
}

TEST(Jbig2Generic, ChecksInput) {
  EXPECT_EQ(encode_jbig2_generic(Bytes(10), 65536, 1).error().message(),
            "unsupported filter: JBIG2 encoding of 65536 \u00d7 1 samples");
  EXPECT_EQ(encode_jbig2_generic(Bytes(10), 8, 0).error().message(),
            "unsupported filter: JBIG2 encoding of 8 \u00d7 0 samples");
  EXPECT_EQ(encode_jbig2_generic(Bytes(10), 16384, 16385).error().message(),
            "unsupported filter: JBIG2 encoding of 16384 \u00d7 16385 samples");
  EXPECT_EQ(encode_jbig2_generic(Bytes(5), 9, 3).error().message(),
            "JBIG2Decode: corrupt data: 5 bytes for 3 rows of 9 samples");
}

TEST(Jbig2Generic, JbigdecDecodesExactly) {
  for (auto [w, h, seed] : std::array<std::array<std::uint32_t, 3>, 5>{
           {{1, 1, 1}, {7, 3, 2}, {301, 157, 3}, {2000, 80, 4}, {64, 64, 5}}}) {
    Bilevel img = test::random_image(w, h, seed);
    Bytes coded = encode_jbig2_generic(img.bytes, w, h).value();
    std::uint32_t ow = 0, oh = 0;
    auto decoded = test::jbig2dec_decode(coded, nullptr, ow, oh);
    ASSERT_TRUE(decoded) << w << "x" << h;
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    EXPECT_EQ(*decoded, img.bytes) << w << "x" << h;
    std::uint64_t budget = kBudget;
    EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, w, h, 1 << 30, budget).value(), img.bytes);
  }
}

TEST(Jbig2Decode, SizesLimitsAndBudget) {
  Bilevel img = test::random_image(100, 50, 7);
  Bytes coded = encode_jbig2_generic(img.bytes, 100, 50).value();
  std::uint64_t budget = 12345;
  EXPECT_TRUE(decode::decode_jbig2_within(coded, std::nullopt, 100, 0, 1 << 30, budget).value().empty());
  EXPECT_EQ(budget, 12345u);
  budget = kBudget;
  EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, 100, 60, 1 << 30, budget).error().message(),
            "JBIG2Decode: corrupt data: a page of 100 \u00d7 50 pixels for an image of 100 \u00d7 60");
  EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, 100, 50, 649, budget).error(),
            FilterError::TooLarge(649));
  EXPECT_TRUE(decode::decode_jbig2_within(coded, std::nullopt, 100, 50, 650, budget));
  // Budget: zero refuses at once; too small for 4 × the input goes to 0.
  budget = 0;
  EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, 100, 50, 1 << 30, budget).error(),
            FilterError::Budget());
  budget = 4 * coded.size() - 1;
  EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, 100, 50, 1 << 30, budget).error(),
            FilterError::Budget());
  EXPECT_EQ(budget, 0u);
  // Enough for the input charge but not for the decoder's memory.
  budget = 4 * coded.size() + 100;
  EXPECT_EQ(decode::decode_jbig2_within(coded, std::nullopt, 100, 50, 1 << 30, budget).error(),
            FilterError::Budget());
  EXPECT_EQ(budget, 0u);
  // Garbage is corrupt data naming the decoder's complaint.
  budget = kBudget;
  auto bad =
      decode::decode_jbig2_within(B({1, 2, 3, 4, 5, 6, 7, 8, 9}), std::nullopt, 100, 50, 1 << 30, budget);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), FilterError::Kind::Corrupt);
  EXPECT_EQ(bad.error().filter(), "JBIG2Decode");
  // A page past the pixel limit is refused from its declared size, before
  // the decoder allocates it: as a mismatch when it is not the image's size,
  // as too many pixels when it is.
  Bytes huge = coded;
  huge[11] = 0x7F;  // page width's top byte
  budget = kBudget;
  EXPECT_EQ(decode::decode_jbig2_within(huge, std::nullopt, 100, 50, 1 << 30, budget).error().message(),
            "JBIG2Decode: corrupt data: a page of 2130706532 \u00d7 50 pixels for an image of 100 \u00d7 50");
  EXPECT_EQ(budget, kBudget - 4 * huge.size());
  Bytes square;
  std::vector<std::uint8_t> info;
  page_information(info, 20000, 20000);
  segment_of(square, 1, 0, kPageInformation, {}, false, info);
  EXPECT_EQ(decode::decode_jbig2_within(square, std::nullopt, 20000, 20000, kBudget, budget).error().message(),
            "unsupported filter: JBIG2 pages of 20000 \u00d7 20000 pixels");
}

// The decoder parses the data before the page is compared with the image or
// its size with the limit: data that does not parse gets the decoder's own
// complaint whatever its page size.
TEST(Jbig2Decode, ParseFailureComesBeforeSizeChecks) {
  struct Case {
    const char* name;
    std::uint32_t page_height, image_height;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"matching page", 50, 50, 1 << 30},
      {"page of another height", 50, 60, 1 << 30},
      {"over the limit", 50, 50, 1},
  };
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data;
    std::vector<std::uint8_t> info;
    page_information(info, 100, c.page_height);
    segment_of(data, 1, 0, kPageInformation, {}, false, info);
    // An intermediate text region of 3 bytes: shorter than its own header.
    segment_of(data, 1, 1, 4, {}, false, B({0, 0, 0}));
    std::uint64_t budget = kBudget;
    auto r = decode::decode_jbig2_within(data, std::nullopt, 100, c.image_height, c.limit, budget);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FilterError::Kind::Corrupt);
    const std::string m = r.error().message();
    EXPECT_EQ(m.rfind("JBIG2Decode: corrupt data: ", 0), 0u) << m;
    EXPECT_EQ(m.find("a page of"), std::string::npos) << m;
    if (first.empty()) first = m;
    EXPECT_EQ(m, first);
  }
}

}  // namespace
}  // namespace quarn_filters::jbig2
