/*
 * Checks how stream data is decoded under a byte limit, with damaged or unusual input, and how
 * failures are worded. The streams are mostly built in memory by two helpers, one compressing its
 * text and one storing it as given, so the expected sizes are known exactly. Limits are tried at
 * three levels: a single call, a DecodeBudget shared by successive calls, and the limit a document
 * applies to its object streams. The last needs a complete built file, since the object is reached
 * through the document's own lookup.
 */
#include <gtest/gtest.h>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::object;

namespace {

Stream flate_of(std::string_view plain) {
  auto packed = quarn_testkit::flate(plain);
  Dict d;
  d.set("Filter", Object::name("FlateDecode"));
  return Stream::from_raw(d, Buffer(packed.begin(), packed.end()));
}

// With no /Filter in the dictionary the output equals the input, so the length of the text is the
// decoded size the limits count.
Stream raw(std::string_view data, Dict d = {}) { return Stream::from_raw(d, Buffer(data.begin(), data.end())); }

TEST(Decode, LimitsNameThemselves) {
  auto s = raw("0123456789");
  auto small = s.decoded_within(5);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().message(), "stream data could not be decoded: decoded output exceeds the limit of 5 bytes");
  auto counted = s.decoded_within_counted(100);
  ASSERT_TRUE(counted);
  // What is charged is the output produced, 10 bytes, and not the limit of 100.
  EXPECT_EQ(counted->spent, 10u);
  EXPECT_EQ(*s.decoded(), Buffer(s.data.span().begin(), s.data.span().end()));
}

TEST(Decode, FlateBombStopsAtTheLimit) {
  const std::string zeros(16 << 20, '\0');
  auto bomb = flate_of(zeros);
  // The packed data is far below the 1048576 byte limit used next, so only the growing output can
  // reach it.
  EXPECT_LT(bomb.data.size(), 100000u);
  auto r = bomb.decoded_within(1 << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "stream data could not be decoded: decoded output exceeds the limit of 1048576 bytes");
  // The same data decodes in full here, which shows that the failure above came from the limit and
  // not from the data.
  auto whole = bomb.decoded();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), zeros.size());
}

TEST(Decode, TolerantAndStrict) {
  auto good = flate_of("hello hello hello hello");
  // Zlib data ends in a 4 byte checksum, so dropping 6 bytes also cuts into the compressed data
  // itself.
  auto cut = Stream(good.dict, bytes::Bytes(good.data.buffer, 0, good.data.size() - 6));
  auto tolerant = cut.decoded();
  ASSERT_TRUE(tolerant) << tolerant.error().message();
  auto strict = cut.decoded_strict();
  ASSERT_FALSE(strict);
  // Searching from position 0 only makes this a prefix test; the decoder's own detail after it is
  // left open.
  EXPECT_EQ(strict.error().message().rfind("stream data could not be decoded: FlateDecode: corrupt data: ", 0), 0u)
      << strict.error().message();
  Dict bad;
  bad.set("Filter", Object(5));
  auto r = raw("x", bad).decoded();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "stream data could not be decoded: unsupported filter: /Filter is not a name or an array of names");
  Dict dct;
  dct.set("Filter", Object::name("DCTDecode"));
  EXPECT_EQ(raw("x", dct).decoded().error().message(), "stream data could not be decoded: unsupported filter: DCTDecode");
}

TEST(Decode, OutOfRangeViewDecodesAsEmpty) {
  auto s = raw("abc");
  // The view runs from 1 to 99 over a 3 byte buffer. It is not clipped to "bc" but read as empty,
  // without an error.
  Stream bad(s.dict, bytes::Bytes(s.data.buffer, 1, 99));
  auto r = bad.decoded();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST(Decode, FiltersReadsNamesAndParamsWithoutFollowing) {
  Dict d;
  d.set("Filter", Object(Array{Object::name("Crypt"), Object::name("FlateDecode"), Object(3), Object::name("AHx")}));
  Dict p;
  p.set("Predictor", 12);
  p.set("Columns", 5.0);
  p.set("Colors", ObjRef{4, 0});
  // Parameters pair with filters by their place in the original array. Crypt at index 0 is dropped
  // from the chain, yet FlateDecode still takes the entry at index 1.
  d.set("DecodeParms", Object(Array{Object(), Object(p)}));
  auto chain = raw("", d).filters();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].first, quarn_filters::Filter(quarn_filters::FilterKind::Flate));
  EXPECT_EQ(chain[0].second.predictor, 12);
  EXPECT_EQ(chain[0].second.columns, 5);
  // /Colors is a reference, which is not followed here, so the value stays at 1.
  EXPECT_EQ(chain[0].second.colors, 1);
  EXPECT_EQ(chain[1].first, quarn_filters::Filter(quarn_filters::FilterKind::ASCIIHex));
  // The dictionary that filters() reads by leaving entries out is refused as a whole by
  // readable_filters().
  EXPECT_FALSE(raw("", d).readable_filters());
}

TEST(DecodeBudget, ChargesAndRunsOut) {
  auto b = budget::DecodeBudget::new_(20, 7);
  auto s = raw("0123456789");
  EXPECT_TRUE(b.decode(s));
  EXPECT_EQ(b.remaining, 10u);
  // A limit below what remains takes the whole limit and names it.
  auto over_limit = b.decode_within(raw("0123456789ab"), 8);
  ASSERT_FALSE(over_limit);
  EXPECT_EQ(over_limit.error().message(), "stream data could not be decoded: decoded output exceeds the limit of 8 bytes");
  // The failed call is charged its full limit: 10 remaining less 8 leaves 2, so the 3 bytes of the
  // next stream do not fit.
  EXPECT_EQ(b.remaining, 2u);
  // Overflowing what remains empties the budget and names its total.
  auto over = b.decode(raw("abc"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "stream data could not be decoded: decoded output exceeds the limit of 20 bytes");
  EXPECT_EQ(b.remaining, 0u);
  EXPECT_FALSE(b.decode(raw("a")));
  // An empty stream needs no bytes, so it still decodes after the budget has run out.
  EXPECT_TRUE(b.decode(raw("")));
  auto page = budget::DecodeBudget::page();
  EXPECT_EQ(page.total, 268435456u);
  EXPECT_EQ(page.count, 50000u);
}

TEST(Decode, ObjectStreamBeyondTheDocumentLimitFails) {
  quarn_testkit::PdfBuilder pb;
  pb.add_page("BT ET");
  // The 5000 byte string makes the object stream that holds it decode to more than the 1000 bytes
  // allowed below.
  auto big = pb.add("(" + std::string(5000, 'x') + ")");
  auto bytes = pb.build({.xref = quarn_testkit::XrefKind::Stream, .object_streams = true});
  auto src = std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
  auto d = document::Document::open(src);
  ASSERT_TRUE(d) << d.error().message();
  auto reader = d->object_reader();  // caches of its own, nothing decoded yet
  // The limit has to be set before the first lookup, while the object stream still has to be
  // decoded.
  reader.document.stream_limit = 1000;
  auto r = reader.try_get(big, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "stream data could not be decoded: decoded output exceeds the limit of 1000 bytes");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
