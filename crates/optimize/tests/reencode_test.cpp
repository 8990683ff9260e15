/*
 * Exercises the steps below the image pass directly, on sample buffers and hand-made dictionaries
 * instead of drawn pages. It covers resampling, deciding which bit value is dark, packing samples
 * to one bit, averaging one-bit rows down, converting two-value indexed images, building the
 * output stream and sharing one JBIG2 dictionary among several images. Steps that can refuse
 * return an empty result, and the tests check the refusals as closely as the values. Where a
 * document is needed it starts empty, so it holds just the objects a test adds.
 */
#include <gtest/gtest.h>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_optimize/bilevel.hpp"
#include "quarn_optimize/recompress.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize::images;
using quarn_cos::Buffer;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

// Builds a dictionary from a literal list, so that the case tables below can be written in place.
Dict dict(std::initializer_list<std::pair<const char*, Object>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

// Whole values become integer objects and the others reals, as they would be written in a file:
// {1, 0} gives integers, {0.5, 0.5} reals. The values must fit an int for the comparison to work.
Object nums(std::initializer_list<double> vs) {
  Array a;
  for (double v : vs) a.push_back(v == int(v) ? Object(int(v)) : Object::real(v));
  return Object(a);
}

TEST(Reencode, ResampleSizesAndValues) {
  Buffer grey = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  // An unchanged size must return the samples exactly, with no smoothing.
  EXPECT_EQ(resample(grey, 1, 4, 4, 4, 4), grey);
  Buffer flat(4 * 4 * 3, 77);
  // A flat area must keep its value exactly, in all three components: weights that did not add up
  // to one, or rounding that drifted, would show here.
  EXPECT_EQ(resample(flat, 3, 4, 4, 2, 2), Buffer(2 * 2 * 3, 77));
  // Halving averages each 2 × 2 neighbourhood with widened weights: the
  // values stay ordered and inside the source range.
  auto half = resample(grey, 1, 4, 4, 2, 2);
  ASSERT_TRUE(half);
  EXPECT_LT((*half)[0], (*half)[1]);
  EXPECT_LT((*half)[1], (*half)[2]);
  EXPECT_LE((*half)[3], 150);
  // Tall and narrow from wide and short takes the two-step route.
  auto tall = resample(Buffer(100 * 10, 5), 1, 100, 10, 10, 1000);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->size(), 10u * 1000u);
  // Rows are 10 pixels wide, so index 500 is the start of row 50.
  EXPECT_EQ((*tall)[500], 5);
  // Three bytes can't hold a 2 × 2 image of one component, so the input is refused before anything
  // reads past its end.
  EXPECT_FALSE(resample(Buffer(3), 1, 2, 2, 1, 1));
  // The four source bytes are enough this time; the output of 10000 × 9000 = 90 million pixels is
  // what gets refused.
  EXPECT_FALSE(resample(Buffer(4, 0), 1, 2, 2, 10000, 9000));  // above 80 million pixels
}

// dark_is_one has three answers: true when a set bit is the darker value, false when a clear bit
// is, and none when the image gives no clear answer. one_component asks whether a colour space
// takes a single value per pixel.
TEST(Reencode, DarkIsOneAndOneComponent) {
  auto doc = quarn_cos::document::Document::new_empty();
  auto indexed = [](const char* palette) {
    // The length is given explicitly because the palette contains zero bytes, which would
    // otherwise end the string early.
    return Object(Array{Object::name("Indexed"), Object::name("DeviceRGB"), Object(1),
                        Object::string(std::string(palette, 6), true)});
  };
  const char white_black[] = "\xff\xff\xff\x00\x00\x00";
  const char same[] = "\x10\x10\x10\x10\x10\x10";
  // The palette rows show how the parts combine. With white then black, index 1 is black, so a set
  // bit is dark. /Decode [1 0] swaps the indices, a set bit then picks entry 0, white, and the
  // answer turns false. Two equal entries or a flat /Decode leave nothing to tell apart. For a
  // stencil mask the default is that 0 paints, so a set bit is not the dark one.
  struct Case {
    const char* what;
    Dict d;
    std::optional<bool> expected;
  } cases[] = {
      {"grey", dict({{"ColorSpace", Object::name("DeviceGray")}}), false},
      {"grey inverted", dict({{"ColorSpace", Object::name("G")}, {"Decode", nums({1, 0})}}), true},
      {"flat decode", dict({{"ColorSpace", Object::name("G")}, {"Decode", nums({0.5, 0.5})}}), std::nullopt},
      {"colour key", dict({{"ColorSpace", Object::name("G")}, {"Mask", nums({0, 0})}}), std::nullopt},
      {"mask", dict({{"ImageMask", Object(true)}}), false},
      {"palette white then black", dict({{"ColorSpace", indexed(white_black)}}), true},
      {"palette inverted", dict({{"ColorSpace", indexed(white_black)}, {"Decode", nums({1, 0})}}), false},
      {"palette of one colour", dict({{"ColorSpace", indexed(same)}}), std::nullopt},
      {"RGB", dict({{"ColorSpace", Object::name("DeviceRGB")}}), std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(dark_is_one(doc, c.d), c.expected) << c.what;

  // The profile body is empty, so the component count has to come from /N, and a real 1.0 must
  // count as one.
  auto icc = doc.add(Object(Stream::from_raw(dict({{"N", Object::real(1.0)}}), {})));
  EXPECT_TRUE(one_component(doc, Object(Array{Object::name("DeviceN"), Object(Array{Object::name("Black")}),
                                              Object::name("DeviceGray")})));
  EXPECT_FALSE(one_component(
      doc, Object(Array{Object::name("DeviceN"), Object(Array{Object::name("Cyan"), Object::name("Magenta")}),
                        Object::name("DeviceRGB")})));
  // A Separation space has one component by definition, so the array is enough even without its
  // alternate space.
  EXPECT_TRUE(one_component(doc, Object(Array{Object::name("Separation"), Object::name("Spot")})));
  EXPECT_TRUE(one_component(doc, Object(Array{Object::name("ICCBased"), Object(icc)})));
  EXPECT_FALSE(one_component(doc, Object::name("DeviceRGB")));
}

TEST(Reencode, PackedRowsClassifyEveryPixel) {
  // 4-bit values 0 1 1 0 | 1 0 0 0 (two rows of four) pack with the index classifier.
  Buffer four = {0x01, 0x10, 0x10, 0x00};
  // The numbers are stride 2, width 4, height 2, one component and 4 bits. The first row 0 1 1 0
  // becomes 0110 in the high bits of its byte; the unused low bits stay zero, and the next row
  // starts a new byte.
  auto rows = packed_rows(four, 2, 4, 2, 1, 4, one_bit::index);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, Buffer({0b01100000, 0b10000000}));
  Buffer with_two = {0x01, 0x12, 0x10, 0x00};
  // A single value other than 0 and 1 makes the whole image unfit, so no partial rows come back.
  EXPECT_FALSE(packed_rows(with_two, 2, 4, 2, 1, 4, one_bit::index));
  Buffer rgb = {255, 255, 255, 0, 0, 0};
  // White becomes a set bit and black a clear one, as in one-bit DeviceGray.
  EXPECT_EQ(packed_rows(rgb, 6, 2, 1, 3, 8, one_bit::rgb), Buffer({0b10000000}));
  Buffer off = {255, 255, 254, 0, 0, 0};
  // 254 is nearly white but not white. Nothing is rounded, since packing must not change the
  // picture.
  EXPECT_FALSE(packed_rows(off, 6, 2, 1, 3, 8, one_bit::rgb));
  // Two pixels of three bytes need a stride of 6, so 5 is refused.
  EXPECT_FALSE(packed_rows(rgb, 5, 2, 1, 3, 8, one_bit::rgb));  // stride too short
}

// The last argument says whether a set bit is dark, which decides ties. The result is refused when
// more than half of the output pixels are mixed. In the first case one of two pixels is mixed,
// exactly half, so it still passes.
TEST(Reencode, AveragingDownTiesAndRefusals) {
  // 4 × 2 → 2 × 1: the left pixel covers two set bits of four, a tie that
  // takes the dark value; the right one is solid.
  Buffer half = {0b10110000, 0b01110000};
  EXPECT_EQ(average_down(half, 4, 2, 2, 1, true), Buffer({0b11000000}));
  EXPECT_EQ(average_down(half, 4, 2, 2, 1, false), Buffer({0b01000000}));
  // A single mixed pixel is more than half of a 1 × 1 output.
  EXPECT_FALSE(average_down(half, 4, 2, 1, 1, true));
  // A solid block halves cleanly.
  Buffer solid(2 * 4, 0xFF);
  auto out = average_down(solid, 16, 4, 8, 2, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Buffer({0xFF, 0xFF}));
  // A fine checkerboard averages to grey everywhere: refused.
  Buffer checker;
  // Rows alternate 10101010 and 01010101, so each 2 × 2 block has two set bits, and all 16 output
  // pixels are mixed.
  for (int y = 0; y < 8; ++y) checker.push_back(y % 2 ? 0x55 : 0xAA);
  EXPECT_FALSE(average_down(checker, 8, 8, 4, 4, true));
}

TEST(Reencode, TwoValueIndexedImagesBecomeOneBit) {
  // 64 × 64 palette indices, stored unencoded, drawn at 300 ppi (not above
  // the threshold, so only the conversion can make them smaller).
  auto doc = quarn_cos::document::Document::new_empty();
  auto palette = [] {
    Array a{Object::name("Indexed"), Object::name("DeviceRGB"), Object(1)};
    quarn_cos::object::PdfString table;
    // The length 6 keeps the zero bytes in the table. Entry 0 is red and entry 1 blue.
    table.bytes = std::string("\xFF\0\0\0\0\xFF", 6);
    a.push_back(Object(table));
    return Object(a);
  }();
  // Pixel 5 lies in the first 8 × 8 block, where the index is 0. A stray of 0 therefore changes
  // nothing, 1 adds a lone visible pixel, and 2 brings in a third index.
  auto image = [&](std::optional<Object> decode, std::uint8_t stray) {
    Dict d = dict({{"Type", Object::name("XObject")},
                   {"Subtype", Object::name("Image")},
                   {"Width", Object(64)},
                   {"Height", Object(64)},
                   {"BitsPerComponent", Object(8)},
                   {"ColorSpace", palette}});
    if (decode) d.set("Decode", *decode);
    Buffer px(64 * 64);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = ((i % 64) / 8 + (i / 64) / 8) % 2;
    px[5] = stray;
    return Stream::from_raw(std::move(d), std::move(px));
  };
  // For 8-bit indices [0 255] is the default /Decode, so that row must convert just like the one
  // without it. An inverted /Decode, a third index and the retain setting each leave the image as
  // it was.
  struct Case {
    const char* what;
    std::optional<Object> decode;
    std::uint8_t stray;
    quarn_optimize::MonoCompression compression;
    bool converted;
  } cases[] = {
      {"indices 0 and 1", std::nullopt, 1, quarn_optimize::MonoCompression::CcittG4, true},
      {"default decode", nums({0, 255}), 0, quarn_optimize::MonoCompression::CcittG4, true},
      {"inverted decode", nums({255, 0}), 0, quarn_optimize::MonoCompression::CcittG4, false},
      {"a third index", std::nullopt, 2, quarn_optimize::MonoCompression::CcittG4, false},
      {"retain", std::nullopt, 1, quarn_optimize::MonoCompression::Retain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Stream im = image(c.decode, c.stray);
    quarn_optimize::MonoOptions opt;
    opt.compression = c.compression;
    auto budget = quarn_cos::budget::ImageBudget::new_(doc);
    auto got = mono(doc, im, 300, false, opt, budget);
    ASSERT_EQ(got.has_value(), c.converted);
    if (!got) continue;
    EXPECT_TRUE(got->converted);
    EXPECT_FALSE(got->resampled);
    const Dict& d = got->stream.dict;
    EXPECT_EQ(d.integer("BitsPerComponent"), 1);
    // [0 255] fits 8-bit indices. At one bit the default is [0 1], so keeping the old array would
    // point pixels past the palette.
    EXPECT_FALSE(d.contains("Decode"));
    // The palette stays: index 0 is still red and 1 blue.
    ASSERT_TRUE(d.get("ColorSpace"));
    EXPECT_EQ(*d.get("ColorSpace"), palette);
    auto bits = budget.decode(doc, got->stream, 1 << 20);
    ASSERT_TRUE(bits);
    ASSERT_EQ(bits->size(), 64u * 8u);
    // The stray pixel is sixth from the left, and 0x80 >> 5 = 0x04. This shows that a pixel
    // standing alone survives the conversion.
    EXPECT_EQ((*bits)[0], c.stray ? 0x04 : 0x00);
    EXPECT_EQ((*bits)[1], 0xFF);
  }
}

// The size comes from the arguments, as the source dictionary has none. /Filter is replaced and
// /Decode dropped, while unrelated entries such as /Intent are carried over.
TEST(Reencode, ImageStreamKeepsTheDictionary) {
  Dict d = dict({{"ColorSpace", Object::name("DeviceRGB")},
                 {"Filter", Object::name("FlateDecode")},
                 {"Decode", nums({0, 1, 0, 1, 0, 1})},
                 {"Intent", Object::name("Perceptual")}});
  Buffer px(8 * 8 * 3, 100);
  auto j = image_stream(d, px, 3, 8, 8, quarn_optimize::ColorCompression::jpeg(60), 60, false);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->dict.name("Filter"), "DCTDecode");
  EXPECT_FALSE(j->dict.contains("Decode"));
  EXPECT_EQ(j->dict.name("Intent"), "Perceptual");
  EXPECT_EQ(j->dict.integer("Width"), 8);
  auto z = image_stream(d, px, 3, 8, 8, quarn_optimize::ColorCompression::retain(), 0, false);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->dict.name("Filter"), "FlateDecode");
  // Only the last argument differs from the call above. Under retain it chooses between JPEG and
  // Flate output.
  auto r = image_stream(d, px, 3, 8, 8, quarn_optimize::ColorCompression::retain(), 0, true);
  EXPECT_EQ(r->dict.name("Filter"), "DCTDecode");

  // Sharing needs both dimensions, and either DeviceGray or a stencil mask. The short name G does
  // not qualify here, although dark_is_one accepts it.
  EXPECT_TRUE(shares(
      dict({{"Width", Object(8)}, {"Height", Object(8)}, {"ColorSpace", Object::name("DeviceGray")}})));
  EXPECT_TRUE(shares(dict({{"Width", Object(8)}, {"Height", Object(8)}, {"ImageMask", Object(true)}})));
  EXPECT_FALSE(shares(dict({{"Width", Object(8)}, {"ColorSpace", Object::name("DeviceGray")}})));
  EXPECT_FALSE(
      shares(dict({{"Width", Object(8)}, {"Height", Object(8)}, {"ColorSpace", Object::name("G")}})));
}

}  // namespace

namespace {

// Rows of a 256 × 64 page of letter-like marks: thirty distinct 10 × 12
// shapes, the same set on every page in another order. The marks are clear
// (black) bits on a page of set (white) ones.
Buffer text_rows(int seed) {
  // One-bit rows of 32 bytes each, 32 × 64 = 2048 bytes in all.
  const int w = 256, h = 64, row = w / 8;
  Buffer rows(row * h, 0xFF);
  for (int k = 0; k < 60; ++k) {
    // 7 and 30 have no common factor, so any 30 marks in a row go through all 30 shapes and each
    // shape appears twice. The seed only changes where the round starts.
    const int glyph = (k * 7 + seed) % 30;
    // A frame with one bar: one connected mark whose size and bar differ
    // per shape.
    const int gw = 4 + glyph % 6, gh = 6 + glyph / 6, bar = glyph % 3;
    // Twenty marks to a line, three lines. The widest mark is 9 and the step 12, so neighbours
    // never touch and each stays a separate connected mark. The last one ends before x = 241 and y
    // = 52, inside the page.
    const int gx = 4 + (k % 20) * 12, gy = 2 + (k / 20) * 20;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        bool on = x == 0 || y == 0 || x == gw - 1 || y == gh - 1 || y == 2 + bar;
        if (!on) continue;
        int px = gx + x, py = gy + y;
        // The leftmost pixel is the high bit. For px = 4 the mask is 0x80 >> 4 = 0x08, and a white
        // byte 0xFF becomes 0xF7.
        rows[py * row + px / 8] &= std::uint8_t(~(0x80 >> (px % 8)));
      }
  }
  return rows;
}

TEST(Reencode, SharedDictionaryBatchCommitsWholeOrNothing) {
  // Two pages share too little to pay for a globals object; eight pages of
  // the same shapes do, and then every page refers to the one new object.
  struct Case {
    int pages;
    bool commits;
  } cases[] = {{2, false}, {8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    auto doc = quarn_cos::document::Document::new_empty();
    std::vector<Held> held;
    std::vector<Buffer> own;
    quarn_optimize::OptimizeReport report;
    for (int i = 0; i < c.pages; ++i) {
      Buffer rows = text_rows(i);
      // Each page is first coded on its own. That size is what sharing has to beat.
      auto coded = quarn_filters::jbig2::encode_jbig2(rows, 256, 64);
      ASSERT_TRUE(coded);
      Dict d = dict({{"Type", Object::name("XObject")},
                     {"Subtype", Object::name("Image")},
                     {"Width", Object(256)},
                     {"Height", Object(64)},
                     {"ColorSpace", Object::name("DeviceGray")},
                     {"BitsPerComponent", Object(1)},
                     {"Filter", Object::name("JBIG2Decode")}});
      auto ref = doc.add(Object(Stream::from_raw(d, *coded)));
      // The report must already include the separately coded pages, because share corrects this
      // total by the difference.
      report.image_bytes_after += coded->size();
      own.push_back(*coded);
      held.push_back(Held{rows, ref, 256, 64});
    }
    std::vector<quarn_cos::object::ObjRef> refs;
    std::vector<Buffer> rows;
    // Copied out beforehand, since share empties the batch and the checks below still need the
    // references and rows.
    for (const auto& h : held) {
      refs.push_back(h.image);
      rows.push_back(h.bits);
    }
    const auto before = doc.object_numbers().size();
    const auto bytes_before = report.image_bytes_after;
    share(doc, held, report);
    EXPECT_TRUE(held.empty());

    // When sharing does not pay, nothing may be left behind: no extra object, no changed total,
    // and the streams identical byte for byte.
    if (!c.commits) {
      EXPECT_EQ(doc.object_numbers().size(), before);
      EXPECT_EQ(report.image_bytes_after, bytes_before);
      for (std::size_t i = 0; i < refs.size(); ++i) {
        const auto s = quarn_cos::held::stream_of(doc.get(refs[i]));
        EXPECT_FALSE(s->dict.contains("DecodeParms"));
        EXPECT_EQ(Buffer(s->data.span().begin(), s->data.span().end()), own[i]);
      }
      continue;
    }
    // Exactly one object is new, the globals stream that the pages have in common.
    ASSERT_EQ(doc.object_numbers().size(), before + 1);
    const auto first = quarn_cos::held::stream_of(doc.get(refs[0]));
    ASSERT_TRUE(first->dict.get("DecodeParms"));
    const auto globals = first->dict.get("DecodeParms")->as_dict()->reference("JBIG2Globals");
    ASSERT_TRUE(globals);
    auto globals_obj = doc.get(*globals);
    const auto* g = globals_obj->as_stream();
    ASSERT_TRUE(g);
    // The globals are stored as plain JBIG2 segments, without a filter of their own.
    EXPECT_FALSE(g->dict.contains("Filter"));
    // The expected total adds the globals once, then swaps each page's old size for its new one.
    // The old sizes are already in the total, so the unsigned subtraction can't go below zero.
    std::uint64_t bytes_after = bytes_before + g->data.size();
    auto budget = quarn_cos::budget::ImageBudget::new_(doc);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      SCOPED_TRACE(i);
      auto obj = doc.get(refs[i]);
      const auto* s = obj->as_stream();
      const Object* parms = s->dict.get("DecodeParms");
      ASSERT_TRUE(parms && parms->as_dict());
      EXPECT_EQ(parms->as_dict()->size(), 1u);
      // Comparing with the first page's reference proves that all pages use the same object and
      // not copies of it.
      EXPECT_EQ(parms->as_dict()->reference("JBIG2Globals"), globals);
      EXPECT_EQ(s->dict.name("Filter"), "JBIG2Decode");
      EXPECT_LT(s->data.size(), own[i].size());
      bytes_after = bytes_after - own[i].size() + s->data.size();
      // Each page decodes with the globals to exactly its rows.
      auto decoded = budget.decode(doc, *s, 1 << 20);
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(*decoded, rows[i]);
    }
    EXPECT_EQ(report.image_bytes_after, bytes_after);
    // A batch of one is only emptied.
    std::vector<Held> one{Held{text_rows(0), refs[0], 256, 64}};
    // One image has nobody to share with, so no second globals object may appear.
    share(doc, one, report);
    EXPECT_TRUE(one.empty());
    EXPECT_EQ(doc.object_numbers().size(), before + 1);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
