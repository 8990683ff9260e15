/*
 * Checks how image streams become 8-bit samples and go back again, and how the JPEG helpers
 * beneath that answer for odd input. Each test builds dictionaries in memory and hands them, with
 * an ImageBudget, to `decode_samples`, whose result is either a `Samples` or a `NotDecoded` that
 * names the reason. Accepted samples may then go through `encode_samples` with a dictionary, so a
 * round trip can be compared bit by bit. The filter, colour space, JPEG and colour transform
 * helpers in `images` are also called directly, so their edge cases show without the decoder
 * around them.
 */
#include "quarn_optimize/samples.hpp"

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using K = samples::NotDecoded::Kind;

Dict dict(std::initializer_list<std::pair<const char*, Object>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

// The result is an array even for one name or none, which lets a test tell `/Filter [/DCTDecode]`
// from the bare name `/DCTDecode`.
Object names(std::initializer_list<const char*> ns) {
  Array a;
  for (auto n : ns) a.push_back(Object::name(n));
  return Object(a);
}

// Most rows lack more than one thing the decoder needs, so the table also fixes the order of the
// checks: stencil mask, compression, colour space, bits, then size. The "DCT after Flate" row, for
// example, has no /ColorSpace at all and must still report Compression. Moving a check changes
// which cause is named.
TEST(Samples, RefusalsNameTheirCause) {
  Document doc = Document::new_empty();
  // Ten zero bytes are no real ICC profile; the row that uses this stream is about its /N of 4.
  auto icc4 = doc.add(Object(Stream::from_raw(dict({{"N", Object(4)}}), Buffer(10, 0))));
  struct Case {
    const char* what;
    Dict d;
    // The second value is the bit count found. A missing /BitsPerComponent is expected as 0, not
    // as a kind of its own.
    samples::NotDecoded expected;
  } cases[] = {
      {"stencil before compression",
       dict({{"ImageMask", Object(true)},
             {"Filter", Object::name("JBIG2Decode")},
             {"Width", Object(8)},
             {"Height", Object(8)}}),
       {K::StencilMask}},
      {"DCT after Flate", dict({{"Filter", names({"FlateDecode", "DCTDecode"})}}), {K::Compression}},
      {"four-component profile",
       dict({{"ColorSpace", Object(Array{Object::name("ICCBased"), Object(icc4)})}}),
       {K::ColourSpace}},
      {"4 bits",
       dict({{"ColorSpace", Object::name("DeviceGray")}, {"BitsPerComponent", Object(4)}}),
       {K::BitsPerSample, 4}},
      {"no bits", dict({{"ColorSpace", Object::name("DeviceGray")}}), {K::BitsPerSample, 0}},
      {"1-bit RGB",
       dict({{"ColorSpace", Object::name("DeviceRGB")}, {"BitsPerComponent", Object(1)}}),
       {K::BitsPerSample, 1}},
      {"zero height",
       dict({{"ColorSpace", Object::name("DeviceGray")},
             {"BitsPerComponent", Object(8)},
             {"Width", Object(4)},
             {"Height", Object(0)}}),
       {K::Undecodable}},
      {"81 million pixels",
       dict({{"ColorSpace", Object::name("DeviceGray")},
             {"BitsPerComponent", Object(8)},
             {"Width", Object(9000)},
             {"Height", Object(9000)}}),
       {K::TooLarge}},
      {"remapping decode",
       dict({{"ColorSpace", Object::name("DeviceGray")},
             {"BitsPerComponent", Object(8)},
             {"Width", Object(2)},
             {"Height", Object(2)},
             {"Decode", Object(Array{Object(1), Object(0)})}}),
       {K::DecodeArray}},
  };
  for (auto& c : cases) {
    // A new budget for each row keeps an earlier image from influencing how a later one is
    // refused.
    auto budget = quarn_cos::budget::ImageBudget::new_(doc);
    // Every row gets the same 16 bytes. That is plenty for the 2 × 2 image, so only its /Decode
    // can be the cause, and far too little for 9000 × 9000, so TooLarge shows that the size is
    // judged before the data is found short.
    auto r = samples::decode_samples(doc, Stream::from_raw(c.d, Buffer(16, 0)), budget);
    // This has to stop the test, because `std::get` on the next line throws when the variant holds
    // samples instead.
    ASSERT_TRUE(std::holds_alternative<samples::NotDecoded>(r)) << c.what;
    EXPECT_EQ(std::get<samples::NotDecoded>(r), c.expected) << c.what;
  }
  EXPECT_EQ(samples::NotDecoded({K::BitsPerSample, 4}).message(),
            "it has 4 bits per sample (8, and 1 for black and white, are supported)");
}

// Bits are unpacked to one byte per pixel and packed again. The stored bits must come back the
// same with and without an inverting /Decode, though the samples in between are opposite.
TEST(Samples, OneBitRoundTripKeepsInversion) {
  Document doc = Document::new_empty();
  // 10 pixels wide: two bytes per row, the last six bits padding; one
  // trailing byte beyond the rows is ignored.
  Buffer bits = {0b10100000, 0b01111111, 0b00000000, 0b11000000, 0xAA};
  for (bool inverted : {false, true}) {
    Dict d = dict({{"ColorSpace", Object::name("DeviceGray")},
                   {"BitsPerComponent", Object(1)},
                   {"Width", Object(10)},
                   {"Height", Object(2)}});
    if (inverted) d.set("Decode", Object(Array{Object(1), Object(0)}));
    auto budget = quarn_cos::budget::ImageBudget::new_(doc);
    auto r = samples::decode_samples(doc, Stream::from_raw(d, bits), budget);
    ASSERT_TRUE(std::holds_alternative<samples::Samples>(r));
    auto s = std::get<samples::Samples>(r);
    EXPECT_TRUE(s.one_bit);
    EXPECT_EQ(s.inverted, inverted);
    // A set bit is white (255) in DeviceGray; /Decode [1 0] swaps the two, so the same bit gives
    // 0.
    const std::uint8_t set = inverted ? 0 : 255, clear = inverted ? 255 : 0;
    // The first byte, 10100000, starts with a set and a clear pixel. Pixel 9 is the second bit of
    // 01111111. Pixel 10 opens the second row, which starts at the third byte and not at the next
    // unused bit.
    EXPECT_EQ(s.data[0], set);
    EXPECT_EQ(s.data[1], clear);
    EXPECT_EQ(s.data[9], set);
    EXPECT_EQ(s.data[10], clear);
    auto back = samples::encode_samples(d, s, 90);
    ASSERT_TRUE(back);
    auto decoded = back->decoded();
    ASSERT_TRUE(decoded);
    // The padding comes back as zeros, so 01111111 turns into 01000000, and the trailing 0xAA is
    // gone.
    EXPECT_EQ(*decoded, Buffer({0b10100000, 0b01000000, 0b00000000, 0b11000000}));
    // The bits are written in their stored sense, so /Decode must stay with them when inverted:
    // without it the image would show as a negative.
    EXPECT_EQ(back->dict.contains("Decode"), inverted);
  }
  // Shorter data than the rows need.
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  // Ten pixels take two bytes per row, so two rows need four bytes and three are given.
  auto r = samples::decode_samples(doc,
                                   Stream::from_raw(dict({{"ColorSpace", Object::name("G")},
                                                          {"BitsPerComponent", Object(1)},
                                                          {"Width", Object(10)},
                                                          {"Height", Object(2)}}),
                                                    Buffer{1, 2, 3}),
                                   budget);
  EXPECT_EQ(std::get<samples::NotDecoded>(r).kind, K::Undecodable);
}

// Filter chains fall into three classes: a lone DCT filter, chains without any image codec, and
// the rest. Short names count like the long ones, and a one-element array like a bare name.
TEST(Samples, ChainClassesAndComponents) {
  struct Case {
    Object filter;
    images::ChainClass expected;
  } cases[] = {
      {Object::name("DCT"), images::ChainClass::Dct},
      {names({"DCTDecode"}), images::ChainClass::Dct},
      {names({}), images::ChainClass::Plain},
      {names({"AHx", "FlateDecode"}), images::ChainClass::Plain},
      {names({"FlateDecode", "DCTDecode"}), images::ChainClass::Other},
      {Object::name("JPXDecode"), images::ChainClass::Other},
      {Object(quarn_cos::object::ObjRef{3, 0}), images::ChainClass::Other},
  };
  // `is_dct` is given only the dictionary and no document, so it has nothing to resolve a
  // reference with; such a filter is classed as Other.
  for (auto& c : cases) EXPECT_EQ(images::is_dct(dict({{"Filter", c.filter}})), c.expected);

  Document doc = Document::new_empty();
  // Each call adds another profile stream to the document. The /N value is passed as an object so
  // that a real can be tried as well as an integer.
  auto icc = [&](Object n) {
    return Object(Array{Object::name("ICCBased"), Object(doc.add(Object(Stream::from_raw(dict({{"N", n}}), {}))))});
  };
  // No value means the space is not supported: CMYK has four components, and an empty array names
  // no family.
  const std::pair<Object, std::optional<std::size_t>> spaces[] = {
      {Object::name("G"), 1},
      {Object(Array{Object::name("CalRGB"), Object(Dict{})}), 3},
      {icc(Object(1)), 1},
      // A whole real counts as the integer it writes.
      {icc(Object(3.0)), 3},
      {Object::name("DeviceCMYK"), std::nullopt},
      {Object(Array{}), std::nullopt},
  };
  for (const auto& [space, expected] : spaces) EXPECT_EQ(images::components(doc, space), expected);
}

TEST(Samples, JpegRoundTripAndTransform) {
  Document doc = Document::new_empty();
  const std::uint32_t w = 16, h = 8;
  Buffer rgb(w * h * 3);
  // The values run from 20 to 219 and change from byte to byte, which gives the two qualities
  // something to differ on.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 7) % 200 + 20);
  auto data = images::jpeg(rgb, 3, w, h, 0);  // quality 0 counts as 1
  ASSERT_TRUE(data);
  auto hi = images::jpeg(rgb, 3, w, h, 100);
  ASSERT_TRUE(hi);
  EXPECT_LT(data->size(), hi->size());
  auto back = images::jpeg_samples(*hi, w, h, 3, true);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), rgb.size());
  // JPEG is lossy, so the test bounds the largest error of any single sample instead of asking for
  // equality.
  int worst = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i)
    worst = std::max(worst, std::abs(int((*back)[i]) - int(rgb[i])));
  EXPECT_LT(worst, 40);
  // The size asked for must match the one in the JPEG; 17 against a stored 16 gives nothing.
  EXPECT_FALSE(images::jpeg_samples(*hi, w + 1, h, 3, true));
  // JPEG keeps width and height in 16 bits, so 70000 is beyond the limit of 65535. The buffer has
  // the right length, which leaves the width as the only cause.
  EXPECT_FALSE(images::jpeg(Buffer(70000 * 3), 3, 70000, 1, 50));

  Dict base = dict({{"Filter", Object::name("DCTDecode")}});
  // Without a value /DecodeParms is left out altogether, which is a different case from a
  // /ColorTransform of 0.
  auto with_parms = [&](std::optional<std::int64_t> ct) {
    Dict d = base;
    if (ct) d.set("DecodeParms", Object(dict({{"ColorTransform", Object(*ct)}})));
    return Stream::from_raw(d, *hi);
  };
  // Three components with no parameter count as YCbCr. A 0 says not transformed, and 7 is neither
  // of the defined values 0 and 1, so no answer is given for it.
  EXPECT_EQ(images::ycc_encoded(doc, with_parms(std::nullopt)), images::Transform::YCbCr);
  EXPECT_EQ(images::ycc_encoded(doc, with_parms(0)), images::Transform::NotTransformed);
  EXPECT_EQ(images::ycc_encoded(doc, with_parms(7)), images::Transform::Undecidable);
  // An Adobe segment saying "transform 1" contradicts /ColorTransform 0.
  Buffer adobe = {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
  // The buffer already begins with the start-of-image marker, so the first two bytes of the JPEG
  // are skipped to avoid having it twice. The segment length 0x0E is 14: two length bytes, five
  // letters and seven more bytes.
  adobe.insert(adobe.end(), hi->begin() + 2, hi->end());
  Dict d0 = base;
  d0.set("DecodeParms", Object(dict({{"ColorTransform", Object(0)}})));
  EXPECT_EQ(images::ycc_encoded(doc, Stream::from_raw(d0, adobe)), images::Transform::Undecidable);
  EXPECT_EQ(images::ycc_encoded(doc, Stream::from_raw(base, adobe)), images::Transform::YCbCr);
  // Data that breaks off inside the first marker is undecidable and does not fall back to the
  // YCbCr default.
  EXPECT_EQ(images::ycc_encoded(doc, Stream::from_raw(base, Buffer{0xFF})), images::Transform::Undecidable);
}

TEST(Samples, SizesReferencesAndThresholds) {
  Document doc = Document::new_empty();
  // All decodes in this test share this budget, so the failed images must leave enough of it for
  // the later ones to succeed.
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  // 80 million pixels is the limit itself: not refused as too large (the
  // short data then fail to decode).
  auto at_limit = samples::decode_samples(doc,
                                          Stream::from_raw(dict({{"ColorSpace", Object::name("G")},
                                                                 {"BitsPerComponent", Object(8)},
                                                                 {"Width", Object(8000)},
                                                                 {"Height", Object(10000)}}),
                                                           Buffer(4, 0)),
                                          budget);
  EXPECT_EQ(std::get<samples::NotDecoded>(at_limit).kind, K::Undecodable);

  // /Width behind a reference passes the size checks but the sample reader
  // takes only direct sizes, so the image ends undecodable.
  auto width = doc.add(Object(2));
  Dict by_ref = dict({{"ColorSpace", Object::name("G")},
                      {"BitsPerComponent", Object(8)},
                      {"Width", Object(width)},
                      {"Height", Object(2)}});
  auto r = samples::decode_samples(doc, Stream::from_raw(by_ref, Buffer(4, 9)), budget);
  EXPECT_EQ(std::get<samples::NotDecoded>(r).kind, K::Undecodable);
  by_ref.set("Width", Object(2.0));  // a whole real counts as an integer
  r = samples::decode_samples(doc, Stream::from_raw(by_ref, Buffer(4, 9)), budget);
  ASSERT_TRUE(std::holds_alternative<samples::Samples>(r));
  // Eight-bit grey needs no conversion: the four bytes of the 2 × 2 image come out as they went
  // in.
  EXPECT_EQ(std::get<samples::Samples>(r).data, Buffer(4, 9));

  // One bit: 127 is dark, 128 light.
  samples::Samples s{Buffer{127, 128}, 1, 2, 1, false, true, false};
  auto packed = samples::encode_samples(dict({{"ColorSpace", Object::name("G")}}), s, 0);
  ASSERT_TRUE(packed);
  // 127 gives 0 and 128 gives 1, packed from the high bit down: 01, then six zero bits of padding.
  EXPECT_EQ(*packed->decoded(), Buffer{0b01000000});
  // The dictionary passed in had no /BitsPerComponent, so the encoder must have written it.
  EXPECT_EQ(packed->dict.integer("BitsPerComponent"), 1);
  // Shape mismatch gives nothing.
  s.data.push_back(0);
  // The samples now number three, while 2 × 1 pixels of one component need two.
  EXPECT_FALSE(samples::encode_samples(Dict{}, s, 90));

  // A one-component JPEG never looks at the colour transform: even an
  // unreadable /DecodeParms leaves it decodable.
  Buffer grey(8 * 8, 120);
  auto j = images::jpeg(grey, 1, 8, 8, 90);
  ASSERT_TRUE(j);
  // /DecodeParms is a number where a dictionary belongs, so no /ColorTransform can be read from
  // it.
  Dict jd = dict({{"ColorSpace", Object::name("DeviceGray")},
                  {"BitsPerComponent", Object(8)},
                  {"Width", Object(8)},
                  {"Height", Object(8)},
                  {"Filter", Object::name("DCTDecode")},
                  {"DecodeParms", Object(7)}});
  r = samples::decode_samples(doc, Stream::from_raw(jd, *j), budget);
  ASSERT_TRUE(std::holds_alternative<samples::Samples>(r));
  EXPECT_TRUE(std::get<samples::Samples>(r).dct);
  // The same parameters on RGB data are ambiguous.
  Buffer rgb(8 * 8 * 3, 120);
  auto jc = images::jpeg(rgb, 3, 8, 8, 90);
  ASSERT_TRUE(jc);
  // Only the colour space changes here; the bad parameters stay. With three components the
  // transform matters, and guessing it could give wrong colours.
  jd.set("ColorSpace", Object::name("DeviceRGB"));
  r = samples::decode_samples(doc, Stream::from_raw(jd, *jc), budget);
  EXPECT_EQ(std::get<samples::NotDecoded>(r).kind, K::AmbiguousTransform);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
