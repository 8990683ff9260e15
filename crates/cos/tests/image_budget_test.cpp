// Decoding that needs the document: page content under a page budget, image
// decodes under the image allowance (with the CCITT and JBIG2 paths), and
// the decode-parameter helpers with the shared JBIG2 globals cache.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/decode_parms.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::budget;
using namespace quarn_cos::document;
using namespace quarn_cos::object;
using quarn_testkit::PdfBuilder;

namespace {

// 16 × 2^30 bytes, the part of the allowance that doesn't depend on the file's size.
constexpr std::uint64_t k16GiB = 17179869184;
constexpr const char* kRefusal =
    "stream data could not be decoded: more image decoding than one operation may do";

// The bytes are copied into a shared buffer, so the caller's array may go away. The error text is
// evaluated only if the expectation fails, so a successful result is not asked for an error.
Document open_ok(const quarn_testkit::Bytes& b) {
  auto d = Document::open(std::make_shared<const quarn_cos::Contents>(b.begin(), b.end()));
  EXPECT_TRUE(d) << d.error().message();
  return std::move(*d);
}

// The file of the objects added so far, with one empty page after them.
quarn_testkit::Bytes build(PdfBuilder& b) {
  b.add_page("");
  return b.build();
}

std::string text(const Buffer& b) {
  return std::string(b.begin(), b.end());
}

// A stream whose dictionary is written as PDF text ("/Filter /FlateDecode").
Stream stream_of(std::string_view dict, std::string_view data = "") {
  // The stream is the first object added, hence number 1. References written in the dictionary
  // text stay unresolved here; they are looked up later in the document that a test passes along
  // with the stream, so "1 0 R" means that document's object 1. The stream is returned by value
  // and outlives the document made here.
  PdfBuilder b;
  b.add_stream(std::string(dict), std::string(data));
  auto doc = open_ok(build(b));
  auto obj = doc.get(1, 0);
  EXPECT_TRUE(obj->as_stream()) << dict;
  return obj->as_stream() ? *obj->as_stream() : Stream();
}

// A bilevel image (1 white): vertical bars whose phase moves every 5 rows.
Buffer bars(std::uint32_t width, std::uint32_t height) {
  // Rows are padded to whole bytes: a width of 64 gives 8 bytes, and 65 would give 9. The inner
  // loop counts bytes, so each bar is 8 pixels wide. In rows 0 to 4 the even bytes are black, in
  // rows 5 to 9 the odd ones.
  const std::uint32_t stride = (width + 7) / 8;
  Buffer out(stride * height, 0xFF);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < stride; ++x)
      if ((x + y / 5) % 2 == 0) out[y * stride + x] = 0x00;
  return out;
}

// A page of two glyph shapes scattered on a grid of 8 × 11 cells, so that
// two such pages share both shapes through one global symbol dictionary.
Buffer glyph_page(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  // Both shapes are 5 × 7 pixels, which leaves 3 blank columns and 4 blank rows in each cell, so
  // neighbouring glyphs don't touch.
  static const std::vector<const char*> kShapes[] = {
      {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
      {"####.", "#...#", "####.", "#...#", "#...#", "#...#", "####."},
  };
  const std::uint32_t stride = (width + 7) / 8;
  Buffer img(stride * height, 0xFF);
  // The layout depends on the seed alone, so a page is the same on each run. Unsigned overflow
  // wraps, which the generator below relies on.
  std::uint32_t k = seed;
  for (std::uint32_t y = 2; y + 11 < height; y += 11) {
    for (std::uint32_t x = 2; x + 8 < width; x += 8) {
      // The state moves on before the skip test; otherwise one blank cell would make all later
      // ones blank. With seed 1 the first state is 1103527590: shifted by 16 it is 16838, whose
      // remainder by 5 is 3, so the cell is drawn, and shifted by 8 it is even, so the first shape
      // is used.
      k = k * 1103515245u + 12345u;
      if ((k >> 16) % 5 == 0) continue;
      const auto& shape = kShapes[(k >> 8) % 2];
      for (std::uint32_t r = 0; r < 7; ++r)
        for (std::uint32_t c = 0; c < 5; ++c)
          if (shape[r][c] == '#')
            img[(y + r) * stride + (x + c) / 8] &= static_cast<std::uint8_t>(~(0x80 >> ((x + c) % 8)));
    }
  }
  // Black is a cleared bit, with the leftmost pixel in the highest bit. Pixel column 3, for
  // example, clears 0x10 in byte 0 of its row.
  return img;
}

std::string chars(const std::vector<std::uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// ---- charged ----

TEST(ImageBudget, ChargedCountsGeneralFiltersWithABilevelLast) {
  // Order matters: CCITT or JBIG2 counts as the last filter, but CCITT in front of Flate does not.
  // One unsupported or unknown filter, or a /Filter that isn't a name or an array of names, makes
  // the whole stream uncounted.
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"/Filter /FlateDecode", true},
      {"/Filter [/ASCII85Decode /CCITTFaxDecode]", true},
      {"/Filter [/ASCIIHexDecode /JBIG2Decode]", true},
      {"/Filter [/FlateDecode /Crypt]", true},
      {"/Filter [/CCITTFaxDecode /FlateDecode]", false},
      {"/Filter [/DCTDecode]", false},
      {"/Filter /JPXDecode", false},
      {"/Filter /NoSuchDecode", false},
      {"/Filter 5", false},
  };
  for (const auto& [dict, expected] : cases) EXPECT_EQ(charged(stream_of(dict)), expected) << dict;
}

// ---- the allowance ----

TEST(ImageBudget, AllowanceScalesWithSourceAndEditedSourceStreams) {
  PdfBuilder b;
  const auto image = b.add_stream("/Width 10 /Height 1", std::string(1000, 'x'));
  const auto plain = b.add("<< /A 1 >>");
  const auto bytes = build(b);
  Document doc = open_ok(bytes);
  // The size is that of the whole file, not only of its streams, so the dictionaries and the page
  // count towards the allowance as well.
  const std::uint64_t size = bytes.size();
  EXPECT_EQ(ImageBudget::new_(doc).remaining, size * 8192 + k16GiB);
  EXPECT_EQ(ImageBudget::new_(doc).refused, 0u);

  // Replacing a stream counts the data of its version in the file; new
  // objects and edited non-streams add nothing.
  doc.set(image, 0, Object(Stream::from_raw({}, Buffer(5, 'y'))));
  doc.set(plain, 0, Object(5));
  doc.add(Object(Stream::from_raw({}, Buffer(7777, 'z'))));
  // The replaced stream adds the 1000 bytes it has in the file, not the 5 bytes of its
  // replacement. The 7777 bytes of the new stream add nothing, so edits can't raise the allowance
  // through data of their own.
  EXPECT_EQ(ImageBudget::new_(doc).remaining, (size + 1000) * 8192 + k16GiB);

  // With no source bytes only the fixed part is left.
  EXPECT_EQ(ImageBudget::new_(Document::new_empty()).remaining, k16GiB);
}

TEST(ImageBudget, PaySizeChargesAtMostThePixelCount) {
  struct Case {
    const char* dict;
    std::size_t decoded;
    std::uint64_t price;
  };
  // The price is the smaller of width × height and 8 × decoded bytes. For 100 × 100 pixels, 30000
  // bytes cost min(10000, 240000) = 10000 and 100 bytes cost min(10000, 800) = 800. A JBIG2 stream
  // pays nothing at this step, although charged() counts it.
  const Case cases[] = {
      {"/Width 100 /Height 100", 30000, 10000},    // 8-bit grey: the pixel count
      {"/Width 100 /Height 100", 100, 800},        // eight per decoded byte when smaller
      {"/Width 100", 30000, 0},                    // no /Height: no size to pay
      {"/Width -4 /Height 100", 30000, 0},         // a negative size is unusable
      {"/Width 100.0 /Height 100", 30000, 10000},  // an integral real is a size
      {"/Width 100 /Height 100 /Filter /JBIG2Decode", 30000, 0},
      {"/Width 100 /Height 100 /Filter /DCTDecode", 30000, 0},
  };
  for (const auto& c : cases) {
    ImageBudget budget;
    // Each case starts from a full budget, so the difference measured below is the price of that
    // case alone.
    budget.remaining = 1000000;
    auto r = budget.pay_size(stream_of(c.dict), Buffer(c.decoded, 0));
    ASSERT_TRUE(r) << c.dict;
    // Paying hands the decoded buffer back at its full size; the price doesn't shorten it.
    EXPECT_EQ(r->size(), c.decoded);
    EXPECT_EQ(1000000 - budget.remaining, c.price) << c.dict;
  }
}

TEST(ImageBudget, UsedUpAllowanceRefusesAndStaysUsedUp) {
  const Document doc = Document::new_empty();
  ImageBudget budget;
  budget.remaining = 9999;
  // A 100 × 100 grey image costs 10000: one byte more than is left.
  const Stream grey = stream_of("/Width 100 /Height 100", std::string(10000, '\x80'));
  auto r = budget.decode(doc, grey, UINT64_MAX);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kRefusal);
  // A charge that doesn't fit takes what was left, here 9999, instead of leaving it. Without this,
  // a smaller image could still be decoded after a refusal.
  EXPECT_EQ(budget.remaining, 0u);
  EXPECT_EQ(budget.refused, 1u);

  // Every later counted image is refused, whatever its size.
  const Stream tiny = stream_of("/Width 1 /Height 1 /Filter /FlateDecode", quarn_testkit::flate("a"));
  // One pixel would have fitted into the 9999 bytes left before the first refusal, so this failure
  // shows that the budget stays empty.
  auto again = budget.decode_filters(doc, tiny, UINT64_MAX);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), kRefusal);
  EXPECT_EQ(budget.refused, 2u);

  // Images the allowance does not count pass free or fail for their own reasons.
  EXPECT_TRUE(budget.pay_size(stream_of("/Width 9 /Height 9 /Filter /DCTDecode"), Buffer(81, 0)));
  auto dct = budget.decode(doc, stream_of("/Width 9 /Height 9 /Filter /DCTDecode", "jpeg"), UINT64_MAX);
  ASSERT_FALSE(dct);
  EXPECT_EQ(dct.error().message(), "stream data could not be decoded: unsupported filter: DCTDecode");
  // An unsupported filter is an error but not a refusal, so the counter stays where it was.
  EXPECT_EQ(budget.refused, 2u);
}

TEST(ImageBudget, DecodesGeneralFiltersAndChargesThem) {
  const Document doc = Document::new_empty();
  ImageBudget budget;
  budget.remaining = 1000000;
  const std::string pixels(400, '\x40');
  auto r = budget.decode(
      doc, stream_of("/Width 20 /Height 20 /Filter /FlateDecode", quarn_testkit::flate(pixels)), UINT64_MAX);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(text(*r), pixels);
  // The input, the output and then the pixel count.
  EXPECT_LT(budget.remaining, 1000000u - 400 - 400);

  // decode_chain is strict: damaged data fails instead of yielding a prefix.
  quarn_filters::Chain flate{{quarn_filters::FilterKind::Flate, {}}};
  const std::string packed = quarn_testkit::flate(pixels);
  // The first half of the data is a damaged stream that a lenient decoder could answer with a
  // prefix.
  const Buffer cut(packed.begin(), packed.begin() + packed.size() / 2);
  auto strict = budget.decode_chain(flate, cut, UINT64_MAX);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind(), CosError::Kind::Decode);
  // The complete data still decodes through the same budget, so the failure above did not use it
  // up.
  EXPECT_EQ(text(*budget.decode_chain(flate, Buffer(packed.begin(), packed.end()), UINT64_MAX)), pixels);
}

// ---- page content ----

TEST(DecodeContents, DecodesEachStreamOfTheContentsOnItsOwn) {
  PdfBuilder b;
  const auto first = b.add_flate_stream("", "BT (one) Tj ET");
  const auto other = b.add("<< /Not /AStream >>");
  const auto broken = b.add_stream("/Filter /NoSuchDecode", "xx");
  const auto second = b.add_stream("", "0 0 m");
  Document doc = open_ok(build(b));
  // Every object here has generation 0, so the number is enough to make a reference.
  auto ref = [](std::uint32_t n) { return Object(ObjRef{n, 0}); };

  DecodeBudget budget = DecodeBudget::page();
  // The dictionary in the middle isn't a stream and leaves no gap: three entries give two results.
  // A result's index is therefore not an index into the array.
  auto results = budget.decode_contents(doc, Object(Array{ref(first), ref(other), ref(second)}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(text(*results[0]), "BT (one) Tj ET");
  EXPECT_EQ(text(*results[1]), "0 0 m");
  EXPECT_LT(budget.remaining, budget.total);

  // A failing stream keeps its place and stops nothing.
  results = budget.decode_contents(doc, Object(Array{ref(broken), ref(second)}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0]);
  EXPECT_EQ(text(*results[1]), "0 0 m");

  // /Contents may also be a single stream instead of an array. A lone object of another kind gives
  // an empty list, not a failed result.
  EXPECT_EQ(budget.decode_contents(doc, ref(second)).size(), 1u);
  EXPECT_TRUE(budget.decode_contents(doc, ref(other)).empty());
  EXPECT_TRUE(budget.decode_contents(doc, Object(5)).empty());

  // All results charge the one budget: a used-up budget fails each stream.
  DecodeBudget spent = DecodeBudget::new_(3, 1);
  // "0 0 m" decodes to 5 bytes, more than the 3 allowed, so the first stream already fails. The
  // second then fails as well, and its message names the limit of 3.
  results = spent.decode_contents(doc, Object(Array{ref(second), ref(first)}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0]);
  EXPECT_EQ(results[1].error().message(),
            "stream data could not be decoded: decoded output exceeds the limit of 3 bytes");
}

// ---- decode parameters ----

TEST(DecodeParms, LastFilterParmsFollowsTheLastFilterThatIsNotCrypt) {
  PdfBuilder b;
  b.add("<< /Predictor 15 >>");       // 1
  b.add("[<< /K -1 >> << /K 4 >>]");  // 2
  Document doc = open_ok(build(b));
  struct Case {
    const char* dict;
    const char* key;
    // nullopt means that the lookup must find no integer under the key.
    std::optional<std::int64_t> value;
  };
  // Parameters pair with filters by position. In the first row /Crypt is passed over, so the
  // filter at index 0 counts and gives 12, not 2. An array too short for the filter, or a single
  // dictionary beside two filters, gives nothing instead of another filter's values. When all
  // filters are /Crypt, the entry at index 0 is used, which gives 7.
  const Case cases[] = {
      {"/Filter [/FlateDecode /Crypt] /DecodeParms [<< /Predictor 12 >> << /Predictor 2 >>]", "Predictor",
       12},
      {"/Filter [/FlateDecode /LZWDecode] /DecodeParms [null << /Predictor 2 >>]", "Predictor", 2},
      {"/Filter [/FlateDecode /LZWDecode] /DecodeParms [<< /Predictor 12 >> 1 0 R]", "Predictor", 15},
      {"/Filter [/FlateDecode /LZWDecode] /DecodeParms [<< /Predictor 12 >>]", "Predictor", std::nullopt},
      {"/Filter [/FlateDecode /LZWDecode] /DecodeParms << /Predictor 12 >>", "Predictor", std::nullopt},
      {"/Filter [/FlateDecode] /DecodeParms << /Predictor 12 >>", "Predictor", 12},
      {"/Filter /FlateDecode /DecodeParms 1 0 R", "Predictor", 15},
      {"/Filter [/A /CCITTFaxDecode] /DecodeParms 2 0 R", "K", 4},
      {"/Filter [/Crypt /Crypt] /DecodeParms [<< /K 7 >>]", "K", 7},
      {"/Filter /FlateDecode", "Predictor", std::nullopt},
  };
  for (const auto& c : cases) {
    // An absent or unusable entry still yields something that can be asked for a key, so the
    // caller needs no check before integer().
    auto parms = last_filter_parms(doc, stream_of(c.dict));
    EXPECT_EQ(parms.integer(c.key), c.value) << c.dict;
  }
}

TEST(DecodeParms, FaxParamsTakeUsableValuesAndKeepDefaults) {
  PdfBuilder b;
  b.add("true");  // 1
  b.add("-1");    // 2
  Document doc = open_ok(build(b));
  auto p =
      fax_params(doc, stream_of("/Filter /CCITTFaxDecode /DecodeParms << /K 2 0 R /Columns 10.0 /Rows 2.5 "
                                "/BlackIs1 1 0 R /EndOfBlock 1 /EncodedByteAlign true >>"));
  ASSERT_TRUE(p);
  // This starts from the defaults and sets only four fields. Comparing whole structs then also
  // shows that /Rows 2.5, which isn't integral, and /EndOfBlock 1, which isn't a boolean, changed
  // nothing.
  quarn_filters::ccitt::FaxParams want;
  want.k = -1;
  want.columns = 10;
  want.black_is_1 = true;
  want.encoded_byte_align = true;
  EXPECT_EQ(*p, want);
  // A missing /DecodeParms is not a failure: it gives the defaults. Failure is kept for streams
  // whose last filter isn't CCITT.
  EXPECT_EQ(*fax_params(doc, stream_of("/Filter /CCITTFaxDecode")), quarn_filters::ccitt::FaxParams{});
  EXPECT_FALSE(fax_params(doc, stream_of("/Filter [/CCITTFaxDecode /FlateDecode] /DecodeParms << /K -1 >>")));
  EXPECT_FALSE(fax_params(doc, stream_of("/Filter [/CCITTFaxDecode 5]")));
}

TEST(DecodeParms, Jbig2GlobalsRefNeedsAReferenceOnAJbig2Stream) {
  // The document holds no object 9, yet the reference comes back: the function reports it without
  // looking up its target.
  const Document doc = Document::new_empty();
  EXPECT_EQ(jbig2_globals_ref(doc, stream_of("/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >>")),
            (ObjRef{9, 0}));
  EXPECT_EQ(jbig2_globals_ref(doc, stream_of("/Filter [/FlateDecode /JBIG2Decode] /DecodeParms [null << "
                                             "/JBIG2Globals 9 2 R >>]")),
            (ObjRef{9, 2}));
  // A direct number 9 is not taken for an object number, and the same entry on a Flate stream is
  // ignored.
  EXPECT_FALSE(jbig2_globals_ref(doc, stream_of("/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 >>")));
  EXPECT_FALSE(
      jbig2_globals_ref(doc, stream_of("/Filter /FlateDecode /DecodeParms << /JBIG2Globals 9 0 R >>")));
}

// ---- CCITT fax images ----

class FaxImage : public ::testing::Test {
 protected:
  // 64 pixels at one bit each make 8 bytes, with no padding bits to compare.
  static constexpr std::uint32_t kWidth = 64, kHeight = 100, kRowBytes = 8;

  void SetUp() override {
    pixels_ = bars(kWidth, kHeight);
    g4_ = quarn_filters::ccitt::encode_g4(pixels_, kWidth, kHeight).value();
  }

  // Passing null for data uses the complete encoded image. The parameters say /Rows 3 although the
  // data holds 100 rows, so a decoder that stopped at /Rows would fail the tests that expect more.
  Stream image(std::string_view extra, const std::vector<std::uint8_t>* data = nullptr) {
    return stream_of(std::string("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 /Rows 3 >> ") +
                         std::string(extra),
                     chars(data ? *data : g4_));
  }

  // n must not exceed kHeight, since the range is taken from pixels_ without a check.
  Buffer rows(std::size_t n) const { return Buffer(pixels_.begin(), pixels_.begin() + n * kRowBytes); }

  const Document doc_ = Document::new_empty();
  // Each test gets a new fixture and thus a full allowance, so charges don't carry over from one
  // test to the next.
  ImageBudget budget_{k16GiB, 0};
  Buffer pixels_;
  std::vector<std::uint8_t> g4_;
};

TEST_F(FaxImage, DecodesAllRowsWhateverTheFileSaysOfRows) {
  auto r = budget_.decode(doc_, image("/Width 64 /Height 100"), UINT64_MAX);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, pixels_);
}

TEST_F(FaxImage, WidthMustBeTheColumns) {
  // A missing /Width and one with a fraction fail just like a different one; /Columns does not
  // stand in for them.
  for (const char* extra : {"/Width 63 /Height 100", "/Height 100", "/Width 64.5 /Height 100"}) {
    auto r = budget_.decode(doc_, image(extra), UINT64_MAX);
    ASSERT_FALSE(r) << extra;
    EXPECT_EQ(r.error().message(),
              "stream data could not be decoded: a fax image's /Columns aren't its /Width");
  }
}

TEST_F(FaxImage, TheLimitBoundsTheRows) {
  // 40 rows of 8 bytes, and a little less than a 41st.
  auto r = budget_.decode(doc_, image("/Width 64 /Height 100"), 40 * kRowBytes + 7);
  // Reaching the caller's limit is not an error here. The limit of 327 bytes holds 327 / 8 = 40
  // whole rows, and the 7 bytes over are left unused.
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, rows(40));
}

TEST_F(FaxImage, NoUsableHeightDecodesNothing) {
  // 4294967296 is 2^32, one more than 32 unsigned bits can hold. It counts as no height, as a
  // missing or negative one does, and unlike a wrong /Width it gives an empty image instead of an
  // error.
  for (const char* extra : {"/Width 64", "/Width 64 /Height -1", "/Width 64 /Height 4294967296"}) {
    auto r = budget_.decode(doc_, image(extra), UINT64_MAX);
    ASSERT_TRUE(r) << extra;
    EXPECT_TRUE(r->empty()) << extra;
  }
}

TEST_F(FaxImage, DamagedDataGivesOnlyTheRowsDecoded) {
  const std::vector<std::uint8_t> cut(g4_.begin(), g4_.begin() + g4_.size() / 2);
  auto r = budget_.decode(doc_, image("/Width 64 /Height 100", &cut), UINT64_MAX);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_LT(r->size(), pixels_.size());
  // Output ends at a row boundary, so a row broken off in the middle is not passed on half filled.
  EXPECT_EQ(r->size() % kRowBytes, 0u);
  // The rows that are returned equal the original ones; missing rows are neither padded nor made
  // up.
  EXPECT_EQ(*r, rows(r->size() / kRowBytes));
}

TEST_F(FaxImage, FiltersInFrontAreDecodedFirst) {
  // The null in /DecodeParms belongs to Flate and keeps /K and /Columns paired with the fax filter
  // at index 1.
  const std::string packed = quarn_testkit::flate(chars(g4_));
  auto s = stream_of(
      "/Width 64 /Height 100 /Filter [/FlateDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 "
      "/Columns 64 >>]",
      packed);
  auto r = budget_.decode(doc_, s, UINT64_MAX);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, pixels_);
}

// ---- JBIG2 images and their globals ----

class Jbig2Images : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 200, kHeight = 60;

  void SetUp() override {
    // Different seeds give different layouts of the same two shapes, so a mix-up of the two images
    // would show in the pixels.
    pages_[0] = glyph_page(kWidth, kHeight, 1);
    pages_[1] = glyph_page(kWidth, kHeight, 2);
    const quarn_filters::jbig2::SharedPage in[] = {{pages_[0], kWidth, kHeight},
                                                   {pages_[1], kWidth, kHeight}};
    auto shared = quarn_filters::jbig2::encode_jbig2_shared(in).value();
    // The encoder may also give no shared result, or none for a page. A failed ASSERT in SetUp
    // keeps the test body from running on a fixture that is only half built.
    ASSERT_TRUE(shared);
    ASSERT_TRUE(shared->pages[0] && shared->pages[1]);
    PdfBuilder b;
    // The globals go in first because the image dictionaries need their object number. They are
    // compressed, so reading them takes decoding that can be charged.
    globals_ = b.add_flate_stream("", chars(shared->globals));
    const std::string dict = "/Width 200 /Height 60 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals " +
                             std::to_string(globals_) + " 0 R >>";
    images_[0] = b.add_stream(dict, chars(*shared->pages[0]));
    images_[1] = b.add_stream(dict, chars(*shared->pages[1]));
    // The document can be opened only after the file is built, hence the optional member filled
    // here.
    doc_.emplace(open_ok(build(b)));
  }

  Stream image(int i) const { return *doc_->get(images_[i], 0)->as_stream(); }

  // This looks into the cache without changing it: find adds no entry when the number is missing.
  // Returning the shared pointer lets tests compare identity and not just content.
  std::shared_ptr<const quarn_cos::Contents> cached() const {
    return doc_->jbig2_cache
        ->with([&](Jbig2Cache& c) -> std::shared_ptr<const quarn_cos::Contents> {
          auto it = c.find(globals_);
          return it == c.end() ? nullptr : it->second;
        })
        .value();
  }

  Buffer pages_[2];
  std::uint32_t globals_ = 0;
  std::uint32_t images_[2] = {};
  std::optional<Document> doc_;
};

TEST_F(Jbig2Images, SharedGlobalsAreDecodedOnce) {
  ImageBudget budget = ImageBudget::new_(*doc_);
  auto first = budget.decode(*doc_, image(0), UINT64_MAX);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, pages_[0]);
  const auto kept = cached();
  ASSERT_TRUE(kept);

  auto second = budget.decode(*doc_, image(1), UINT64_MAX);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, pages_[1]);
  // The same pointer as before means that the second image used the stored globals; decoding them
  // again would have made an equal but separate buffer.
  EXPECT_EQ(cached(), kept);

  // Later lookups, from any copy of the document, cost nothing.
  std::uint64_t allowance = 1000000;
  const Document copy = doc_->clone();
  auto again = jbig2_globals(copy, image(1), allowance);
  // There are two layers to check: the outer one is false on an error, the inner one when there
  // are no globals to return.
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, kept);
  EXPECT_EQ(allowance, 1000000u);
}

TEST_F(Jbig2Images, EditedGlobalsAreDecodedAfreshAndNotCached) {
  std::uint64_t allowance = 1000000;
  const auto kept = jbig2_globals(*doc_, image(0), allowance).value().value();
  ASSERT_EQ(cached(), kept);

  Document edited = doc_->clone();
  // The new object has the same content as the old one. Being set at all is what makes it count as
  // edited, which is why the bytes below match while the pointers differ.
  edited.set(globals_, 0, Object(*doc_->get(globals_, 0)));
  // The second round pays again, which shows that the result of the first was not kept for the
  // edited document.
  for (int i : {0, 1}) {
    const std::uint64_t before = allowance;
    auto fresh = jbig2_globals(edited, image(i), allowance);
    ASSERT_TRUE(fresh && *fresh);
    EXPECT_NE(**fresh, kept);
    EXPECT_EQ(***fresh, *kept);
    EXPECT_LT(allowance, before);
  }
  // The cache still holds the file's own globals. Storing the edited ones under the same number
  // would hand them to documents without the edit.
  EXPECT_EQ(cached(), kept);

  ImageBudget budget = ImageBudget::new_(edited);
  auto r = budget.decode(edited, image(1), UINT64_MAX);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, pages_[1]);
  EXPECT_EQ(cached(), kept);
}

TEST_F(Jbig2Images, ImagesNeedASize) {
  ImageBudget budget = ImageBudget::new_(*doc_);
  // A missing or negative dimension is reported before the data matters: "x" is no JBIG2 image,
  // yet the message is about the size.
  for (const char* dict : {"/Width 200 /Filter /JBIG2Decode", "/Height 60 /Filter /JBIG2Decode",
                           "/Width 200 /Height -60 /Filter /JBIG2Decode"}) {
    auto r = budget.decode(*doc_, stream_of(dict, "x"), UINT64_MAX);
    ASSERT_FALSE(r) << dict;
    EXPECT_EQ(r.error().message(),
              "stream data could not be decoded: a JBIG2 image's /Width or /Height isn't a size");
  }
}

TEST_F(Jbig2Images, GlobalsThatCannotBeReadNameTheirCause) {
  // Ten bytes are too few to decode the globals, so the lookup itself runs out. Its message puts
  // the globals in front of the cause.
  std::uint64_t allowance = 10;
  auto r = jbig2_globals(*doc_, image(0), allowance);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "stream data could not be decoded: the JBIG2 globals can't be read: more image decoding than one "
            "operation may do");
  // A failure leaves no entry behind, so a later call with a larger allowance can still succeed.
  EXPECT_FALSE(cached());

  // Through an image budget the globals' error comes back unchanged and
  // counts as a refusal once it used the allowance up; after that the
  // decoder is given nothing and reports the allowance itself.
  ImageBudget budget;
  budget.remaining = 10;
  auto img = budget.decode(*doc_, image(0), UINT64_MAX);
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error(), r.error());
  EXPECT_EQ(budget.refused, 1u);
  // The other image shares the same globals, but the budget is already empty, so the message is
  // now the plain refusal without mention of them.
  img = budget.decode(*doc_, image(1), UINT64_MAX);
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error().message(), kRefusal);
  EXPECT_EQ(budget.refused, 2u);
  EXPECT_FALSE(cached());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
