/*
 * Tests filter chains from name lookup to decoded bytes, along with the limits placed on them.
 * Single stages run from a table in strict mode, where damage is an error, and in tolerant mode,
 * where the good prefix is kept and marked as damaged. Other tests check that unsupported chains
 * are refused before any work, that output limits stop expansion, and that a shared budget is
 * charged for input and output. Flate has its own tests for missing, misleading and damaged
 * wrappers around the compressed data.
 */
#include <gtest/gtest.h>

#include "quarn_filters/decode.hpp"
#include "quarn_filters/encode.hpp"
#include "quarn_filters/flate.hpp"
#include "test_util.hpp"

namespace quarn_filters {
namespace {

using test::B;
using test::Bytes;
// 1 GiB, well above any output here, so tests that pass it are not decided by the limit.
constexpr std::uint64_t kBig = 1 << 30;

// Each stage gets default parameters, and the stages are decoded in the order given.
Chain chain_of(std::initializer_list<FilterKind> kinds) {
  Chain c;
  for (auto k : kinds) c.emplace_back(Filter(k), Params{});
  return c;
}

TEST(FilterNames, KnownShortAndOther) {
  EXPECT_EQ(Filter::from_name("Fl"), Filter(FilterKind::Flate));
  // A leading slash is dropped, as the Foo case below shows for unknown names too.
  EXPECT_EQ(Filter::from_name("/Fl"), Filter(FilterKind::Flate));
  EXPECT_EQ(Filter::from_name("FlateDecode"), Filter(FilterKind::Flate));
  EXPECT_EQ(Filter::from_name("CCF"), Filter(FilterKind::CCITTFax));
  EXPECT_EQ(Filter::from_name("JBIG2Decode").full_name(), "JBIG2Decode");
  // Lookup is case-sensitive, so the lower-case spelling is kept as an unknown filter.
  EXPECT_EQ(Filter::from_name("flatedecode"), Filter::other("flatedecode"));
  Filter foo = Filter::from_name("/Foo");
  EXPECT_EQ(foo.kind(), FilterKind::Other);
  EXPECT_EQ(foo.full_name(), "Foo");
  // 0xFF cannot occur in UTF-8 and is replaced by EF BF BD, the encoding of U+FFFD.
  EXPECT_EQ(Filter::from_name("A\xFF").other_name(), "A\xEF\xBF\xBD");
  // An unknown name is a valid filter value and fails only when a chain that holds it is decoded.
  Chain c{{foo, Params{}}};
  EXPECT_EQ(decode(c, B("x"), kBig).error().message(), "unsupported filter: Foo");
}

TEST(FilterErrors, DisplayTexts) {
  EXPECT_EQ(FilterError::Corrupt("unexpected end of deflate data", "FlateDecode").message(),
            "FlateDecode: corrupt data: unexpected end of deflate data");
  EXPECT_EQ(FilterError::TooLarge(10).message(), "decoded output exceeds the limit of 10 bytes");
  EXPECT_EQ(FilterError::Unsupported("DCTDecode").message(), "unsupported filter: DCTDecode");
  EXPECT_EQ(FilterError::Budget().message(), "more image decoding than one operation may do");
}

TEST(Chain, LengthAndUnsupportedFiltersAreRefusedBeforeDecoding) {
  Bytes data = B("hello");
  Bytes enc = data;
  // Encoded eight times over, so the chain of eight has to undo every layer to get back to the
  // text.
  for (int i = 0; i < 8; ++i) enc = encode_flate(enc);
  Chain eight(8, {Filter(FilterKind::Flate), Params{}});
  EXPECT_EQ(decode(eight, enc, kBig).value(), data);
  Chain nine(9, {Filter(FilterKind::Flate), Params{}});
  EXPECT_EQ(decode(nine, enc, kBig).error().message(), "unsupported filter: a chain of 9 filters");
  // The text zz is not valid hex, so a decoder that ran the first stage would report corrupt data.
  // Getting the DCT error with nothing spent shows that the whole chain is checked first.
  auto r = run(chain_of({FilterKind::ASCIIHex, FilterKind::DCT}), B("zz"), kBig, std::nullopt, true);
  EXPECT_EQ(r.error().error.message(), "unsupported filter: DCTDecode");
  EXPECT_EQ(r.error().spent, 0u);
}

TEST(Chain, EmptyChainIgnoresLimitInRunButNotInSpending) {
  Bytes data = B("abcdef");
  // With no stage to run, the six bytes come back despite the limit of 2, whereas spending applies
  // the limit to the same data.
  auto r = run({}, data, 2, std::nullopt, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bytes, data);
  std::uint64_t budget = 100;
  EXPECT_EQ(spending({}, data, 2, budget, true).error(), FilterError::TooLarge(2));
  EXPECT_EQ(spending({}, data, 6, budget, true).value(), data);
}

// One row of the table below. The same output field serves both outcomes, since tolerant mode
// returns the partial bytes that a failing stage produced.
struct StageCase {
  const char* name;
  FilterKind kind;
  Bytes input;
  Bytes output;       // expected output, or the partial output on failure
  const char* error;  // empty on success
};

TEST(Chain, StageCases) {
  // Some values worked through: a final hex digit 6 is padded to 0x60. In run length data 0x02
  // copies 3 bytes, 0xFE repeats the next byte 257 - 254 = 3 times, and 0x80 ends the data, so the
  // bytes after it are ignored. In ASCII85, uuuuu stands for 85^5 - 1 = 4437053124, which is above
  // 2^32.
  const StageCase cases[] = {
      {"lzw reference example", FilterKind::LZW, B({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}),
       B("-----A---B"), ""},
      {"lzw first code 258",
       FilterKind::LZW,
       B({0x81, 0x00}),
       {},
       "LZWDecode: corrupt data: code 258 before any table entry"},
      {"hex odd digit", FilterKind::ASCIIHex, B("61 62 6>"), B({0x61, 0x62, 0x60}), ""},
      {"hex stops at >", FilterKind::ASCIIHex, B("41>zz"), B("A"), ""},
      {"hex bad char",
       FilterKind::ASCIIHex,
       B("6g"),
       {},
       "ASCIIHexDecode: corrupt data: invalid character 0x67 at offset 1"},
      {"hex vt is not white", FilterKind::ASCIIHex, B("41\x0b"), B("A"),
       "ASCIIHexDecode: corrupt data: invalid character 0x0b at offset 2"},
      {"a85 z", FilterKind::ASCII85, B("<~z~>"), B({0, 0, 0, 0}), ""},
      {"a85 z in group",
       FilterKind::ASCII85,
       B("!!!!z"),
       {},
       "ASCII85Decode: corrupt data: 'z' inside a group at 4"},
      {"a85 single final",
       FilterKind::ASCII85,
       B("!"),
       {},
       "ASCII85Decode: corrupt data: final group has a single character"},
      {"a85 overflow",
       FilterKind::ASCII85,
       B("uuuuu"),
       {},
       "ASCII85Decode: corrupt data: group ending at 4 exceeds 2^32"},
      {"a85 final overflow",
       FilterKind::ASCII85,
       B("uuu"),
       {},
       "ASCII85Decode: corrupt data: final group exceeds 2^32"},
      {"a85 partial", FilterKind::ASCII85, B(" <~87cURDZ~>"), B("Hello"), ""},
      {"a85 bad char",
       FilterKind::ASCII85,
       B("87{"),
       {},
       "ASCII85Decode: corrupt data: invalid character 0x7b at 2"},
      {"rl runs", FilterKind::RunLength, B({0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80, 0x00, 0x55}),
       B("ABCDDD"), ""},
      {"rl truncated literal", FilterKind::RunLength, B({0x05, 0x41}), B("A"),
       "RunLengthDecode: corrupt data: truncated literal run"},
      {"rl truncated repeat",
       FilterKind::RunLength,
       B({0xFF}),
       {},
       "RunLengthDecode: corrupt data: truncated repeat run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain = chain_of({c.kind});
    auto strict = run(chain, c.input, kBig, std::nullopt, true);
    auto tolerant = run(chain, c.input, kBig, std::nullopt, false);
    if (std::string_view(c.error).empty()) {
      // The assertion must come first, because the lines after it read the result.
      ASSERT_TRUE(strict) << strict.error().error.message();
      EXPECT_EQ(strict->bytes, c.output);
      EXPECT_FALSE(strict->damaged);
    } else {
      ASSERT_FALSE(strict);
      EXPECT_EQ(strict.error().error.message(), c.error);
      // The input that strict mode refuses is still a success here, with damaged set to tell it
      // from a clean decode.
      ASSERT_TRUE(tolerant);
      EXPECT_TRUE(tolerant->damaged);
      EXPECT_EQ(tolerant->bytes, c.output);
    }
  }
}

TEST(Chain, TolerantModePassesPrefixToNextStage) {
  // Hex of "41 42" then junk, fed into RunLength: the good prefix still runs.
  Chain c = chain_of({FilterKind::ASCIIHex, FilterKind::RunLength});
  // The hex stage yields FF 41 before it meets g. As run length data, FF repeats the next byte 257
  // - 255 = 2 times, which gives AA.
  auto r = run(c, B("FF41 g"), kBig, std::nullopt, false);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->damaged);
  EXPECT_EQ(r->bytes, B("AA"));
  // Each stage counts what it produced: 2 bytes from the hex stage and 2 from the run length
  // stage.
  EXPECT_EQ(r->spent, 2u + 2u);
  // Strict mode stops at the stage that failed, and the error names it.
  EXPECT_EQ(run(c, B("FF41 g"), kBig, std::nullopt, true).error().error.filter(), "ASCIIHexDecode");
}

TEST(Chain, LimitsReportTheCallersLimit) {
  Bytes big(10000, 'x');
  Bytes z = encode_flate(big);
  Chain c = chain_of({FilterKind::Flate});
  // An output of exactly the limit is allowed, and one byte less of limit is refused.
  EXPECT_EQ(decode(c, z, 10000).value(), big);
  EXPECT_EQ(decode(c, z, 9999).error(), FilterError::TooLarge(9999));
  // Counted: the stage limit is the smaller total, the error still names the limit.
  auto r = run(c, z, 50000, 100, true);
  // The total of 100 is what stops the stage, yet the message gives 50000, the limit the caller
  // knows.
  EXPECT_EQ(r.error().error, FilterError::TooLarge(50000));
  // The other decoders must treat the boundary the same way as Flate.
  for (auto kind : {FilterKind::LZW, FilterKind::ASCIIHex, FilterKind::ASCII85, FilterKind::RunLength}) {
    auto enc = encode(Filter(kind), Params{}, big).value();
    EXPECT_EQ(decode(chain_of({kind}), enc, 9999).error(), FilterError::TooLarge(9999))
        << Filter(kind).full_name();
    EXPECT_EQ(decode(chain_of({kind}), enc, 10000).value(), big);
  }
}

TEST(Chain, FlateBombStopsAtTheLimit) {
  // 64 MiB of zeros compress to ~64 KiB; a 1 MiB limit must stop it early.
  Bytes zeros(64 << 20, 0);
  Bytes z = encode_flate(zeros);
  auto r = decode(chain_of({FilterKind::Flate}), z, 1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "decoded output exceeds the limit of 1048576 bytes");
  // Skips the two-byte zlib header, as this function takes bare deflate data. Its error keeps the
  // output made so far, which here fills the limit exactly.
  auto raw = flate::inflate_raw(std::span(z).subspan(2), 1 << 20);
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().partial.size(), 1u << 20);
}

TEST(Chain, FlateHeaderHandling) {
  Bytes data = B("some text some text some text");
  Bytes z = encode_flate(data);
  Chain c = chain_of({FilterKind::Flate});
  EXPECT_EQ(decode(c, z, kBig).value(), data);
  // Raw DEFLATE without header.
  Bytes raw(z.begin() + 2, z.end() - 4);
  // Cutting two bytes from the front and four from the end removes the zlib header and the
  // Adler-32 checksum, leaving bare deflate data.
  EXPECT_EQ(decode(c, raw, kBig).value(), data);
  // Preset dictionary flag.
  Bytes dict = {0x78, 0xBB, 0x00, 0x00};
  // The header is otherwise valid: 0x78BB is 30907 = 31 × 997, and the flag bit 0x20 is set in
  // 0xBB. The refusal is therefore about the dictionary, not about a malformed header.
  EXPECT_EQ(decode(c, dict, kBig).error().message(),
            "FlateDecode: corrupt data: zlib preset dictionary is not allowed in PDF");
  // Trailing Adler-32 damage is ignored.
  Bytes bad_sum = z;
  // Flips the last checksum byte and leaves the compressed data alone.
  bad_sum.back() ^= 0xFF;
  EXPECT_EQ(decode(c, bad_sum, kBig).value(), data);
}

TEST(Chain, FlateHeaderRetryAsRawDeflate) {
  // Raw DEFLATE whose first two bytes pass the zlib header test, while the
  // body after them fails at once, still decodes from its first byte.
  // A non-final stored block: 0x08 is its header bits plus padding, and a
  // length of 29 makes 08 1D a valid zlib header.
  Bytes text(29, 'q');
  // Read as a zlib header, 0x081D is 2077 = 31 × 67, which passes. The body would then start at 00
  // with length 0xFFE2 and the check value 0x7171 from the text, which is not its complement. Read
  // from the first byte, the length is 0x001D and its complement 0xFFE2 matches.
  Bytes raw = {0x08, 0x1D, 0x00, 0xE2, 0xFF};
  raw.insert(raw.end(), text.begin(), text.end());
  // An empty stored block with the final bit set, which ends the stream properly.
  for (int b : {0x01, 0x00, 0x00, 0xFF, 0xFF}) raw.push_back(static_cast<std::uint8_t>(b));
  EXPECT_EQ(decode(chain_of({FilterKind::Flate}), raw, kBig).value(), text);
}

TEST(Spending, ChargesInputAndOutput) {
  Bytes data(1000, 'a');
  Bytes z = encode_flate(data);
  Chain c = chain_of({FilterKind::Flate});
  std::uint64_t budget = 5000;
  EXPECT_EQ(spending(c, z, kBig, budget, true).value(), data);
  // The compressed bytes and the 1000 decoded ones are both paid for.
  EXPECT_EQ(budget, 5000 - z.size() - 1000);

  budget = z.size() - 1;
  // One unit less than the input costs, so the call fails before any output is paid for, and the
  // budget is emptied.
  EXPECT_EQ(spending(c, z, kBig, budget, true).error(), FilterError::Budget());
  EXPECT_EQ(budget, 0u);

  // Enough for the input, not for the output.
  budget = z.size() + 500;
  // The error is about the budget and not about a size limit, because kBig would have allowed the
  // output.
  EXPECT_EQ(spending(c, z, kBig, budget, true).error(), FilterError::Budget());
  EXPECT_EQ(budget, 0u);

  // A limit below what the budget could pay reports the limit and charges it.
  budget = 100000;
  EXPECT_EQ(spending(c, z, 100, budget, true).error(), FilterError::TooLarge(100));
  // The charge is more than the input plus the 100 bytes allowed, so running into the limit is not
  // free.
  EXPECT_LT(budget, 100000 - z.size() - 100);

  // Corrupt data is charged for what was produced.
  budget = 100000;
  // Two header bytes and four bytes of deflate data, so the stream breaks off early.
  Bytes cut(z.begin(), z.begin() + 6);
  EXPECT_EQ(spending(c, cut, kBig, budget, true).error().kind(), FilterError::Kind::Corrupt);
  // At least the input is charged, even when the data turns out to be corrupt.
  EXPECT_LE(budget, 100000 - cut.size());
  // The assignment yields budget itself, so it is reset and passed in one step. A chain that is
  // refused outright costs nothing, and the 7 is still there afterwards.
  EXPECT_EQ(spending(chain_of({FilterKind::DCT}), z, kBig, budget = 7, true).error().message(),
            "unsupported filter: DCTDecode");
  EXPECT_EQ(budget, 7u);
}

}  // namespace
}  // namespace quarn_filters
