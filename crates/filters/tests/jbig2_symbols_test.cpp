/*
 * Checks the symbol-based JBIG2 coding by drawing pages from a few glyphs, coding them and
 * decoding the result back to the same pixels. symbols::page splits a bitmap into connected marks,
 * distinct symbols and instances, and symbols::plan turns that into a segment stream; encode_jbig2
 * and encode_jbig2_shared are tested as whole encoders. In these bitmaps a clear bit is black and
 * the leftmost pixel is the top bit of its byte. Where the layout matters as well as the pixels,
 * the tests walk the segment headers by hand, assuming one-byte references and a one-byte page
 * number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bilevel_util.hpp"
#include "jbig2_oracle.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_filters/jbig2/decode.hpp"
#include "quarn_filters/jbig2/symbols.hpp"
#include "quarn_testkit/corpus.hpp"
#include "test_util.hpp"

namespace quarn_filters::jbig2 {
namespace {

using test::Bilevel;
using test::Bytes;

// Small glyph shapes drawn from text rows: '#' black.
struct Glyph {
  // draw() indexes rows without checks, so rows needs h strings of at least w characters.
  std::uint32_t w, h;
  std::vector<const char*> rows;
};

// Tests pick shapes by index, so the order matters. The outlines of shapes 0, 1 and 2 join partly
// at corners, so they count as one mark each only because corner contact connects pixels.
const Glyph kGlyphs[] = {
    {5, 7, {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {5, 7, {"####.", "#...#", "####.", "#...#", "#...#", "#...#", "####."}},
    {4, 7, {".###", "#...", "#...", "#...", "#...", "#...", ".###"}},
    {3, 5, {"###", "#.#", "#.#", "#.#", "###"}},
    {1, 7, {"#", "#", "#", "#", "#", "#", "#"}},
};

// Only black pixels are written, so what lies under the '.' cells stays. The caller must keep the
// glyph inside the image.
void draw(Bilevel& img, const Glyph& g, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t r = 0; r < g.h; ++r)
    for (std::uint32_t c = 0; c < g.w; ++c)
      if (g.rows[r][c] == '#') img.set_black(x + c, y + r);
}

// A page of text lines built from the given glyphs, each cell 8 × 11 pixels.
Bilevel text_page(std::uint32_t w, std::uint32_t h, std::vector<int> glyphs, std::uint32_t seed) {
  Bilevel img = test::white_image(w, h);
  // A fixed generator makes the page depend on the seed alone, so a failure repeats exactly.
  std::uint32_t k = seed;
  // Glyphs are at most 5 × 7, so a cell leaves at least 3 blank columns and 4 blank rows and
  // neighbours never merge into one mark. A height of 60 gives lines at y = 2, 13, 24, 35 and 46.
  for (std::uint32_t y = 2; y + 11 < h; y += 11) {
    for (std::uint32_t x = 2; x + 8 < w; x += 8) {
      k = k * 1103515245u + 12345u;
      if ((k >> 16) % 5 == 0) continue;  // spaces
      const Glyph& g = kGlyphs[glyphs[(k >> 8) % glyphs.size()]];
      // Shorter glyphs are pushed down to share a baseline: the 5-row shape starts at y + 2 and,
      // like the 7-row ones, ends at y + 6.
      draw(img, g, x, y + (7 - g.h));
    }
  }
  return img;
}

// Decodes with both jbig2dec and this library, so an error shared by our encoder and decoder still
// shows. A failed ASSERT here returns from this helper only; the calling test goes on.
void expect_decodes_to(const Bytes& page, const Bytes* globals, const Bilevel& img) {
  std::uint32_t w = 0, h = 0;
  auto decoded = test::jbig2dec_decode(page, globals, w, h);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(w, img.width);
  EXPECT_EQ(h, img.height);
  EXPECT_EQ(*decoded, img.bytes);
  // Far more than these pages need, so the work budget cannot be what makes a decode fail.
  std::uint64_t budget = std::uint64_t{1} << 40;
  std::optional<std::span<const std::uint8_t>> g;
  if (globals) g = std::span<const std::uint8_t>(*globals);
  auto ours = decode::decode_jbig2_within(page, g, img.width, img.height, 1 << 30, budget);
  ASSERT_TRUE(ours) << ours.error().message();
  EXPECT_EQ(*ours, img.bytes);
}

// Segment types in a page stream, in order.
std::vector<int> segment_types(const Bytes& d) {
  std::vector<int> types;
  std::size_t at = 0;
  // Walks a header as 4 bytes of segment number, a type byte, a reference-count byte, the
  // references, a page byte and a 4-byte big-endian length. With no references that is 11 bytes,
  // with one it is 12. A damaged length would lead the walk astray, so this suits the encoder's
  // own output.
  while (at + 6 <= d.size()) {
    types.push_back(d[at + 4] & 0x3F);
    // The top three bits hold the reference count: 0x42 means two references.
    const std::size_t refs = d[at + 5] >> 5;
    at += 6 + refs + 1;
    const std::size_t len =
        std::size_t{d[at]} << 24 | std::size_t{d[at + 1]} << 16 | std::size_t{d[at + 2]} << 8 | d[at + 3];
    at += 4 + len;
  }
  return types;
}

TEST(Jbig2Symbols, PageAnalysis) {
  Bilevel img = test::white_image(40, 20);
  draw(img, kGlyphs[0], 1, 1);
  draw(img, kGlyphs[0], 10, 1);
  draw(img, kGlyphs[3], 20, 1);
  // Two pixels touching only at a corner form one mark.
  img.set_black(30, 10);
  // Corner contact must join these pixels: were they two marks, the page would have five marks,
  // and the last symbol would not be 2 × 2.
  img.set_black(31, 11);
  auto p = symbols::page(img.bytes, img.bytes.size(), 40);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->marks.size(), 4u);
  ASSERT_EQ(p->symbols.size(), 3u);
  // The repeated glyph is stored once with two uses, so four marks give three symbols but still
  // four instances.
  EXPECT_EQ(p->symbols[0].uses, 2u);
  EXPECT_EQ(p->symbols[2].width, 2u);
  EXPECT_EQ(p->symbols[2].height, 2u);
  EXPECT_EQ(p->symbols[2].pixels, (Bytes{1, 0, 0, 1}));
  EXPECT_EQ(p->instances.size(), 4u);
  // A width of zero is refused with an empty result.
  EXPECT_FALSE(symbols::page(img.bytes, img.bytes.size(), 0));
}

TEST(Jbig2Symbols, LargeMarksGoToTheGenericResidue) {
  Bilevel img = text_page(400, 60, {0, 1, 2}, 3);
  // The last text line ends at row 52, so this bar touches no letter and forms a mark by itself.
  for (std::uint32_t x = 10; x < 267; ++x) img.set_black(x, 55);  // 257 wide
  auto p = symbols::page(img.bytes, img.bytes.size(), 400);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->large_marks.size(), 1u);
  auto coded = symbols::plan(*p, 400, 60, 1, nullptr);
  ASSERT_TRUE(coded);
  // Page information, symbol dictionary, text region, then a generic region for the bar that the
  // dictionary does not hold.
  EXPECT_EQ(segment_types(*coded), (std::vector<int>{48, 0, 7, 39}));
  expect_decodes_to(*coded, nullptr, img);
}

TEST(Jbig2Symbols, PlansNeedTwoDictionarySymbols) {
  // One shape repeated: minimum uses 1 gives a one-symbol dictionary, refused.
  Bilevel one = text_page(200, 50, {0}, 1);
  auto p1 = symbols::page(one.bytes, one.bytes.size(), 200);
  EXPECT_FALSE(symbols::plan(*p1, 200, 50, 1, nullptr));
  // Two shapes succeed.
  Bilevel two = text_page(200, 50, {0, 1}, 1);
  auto p2 = symbols::page(two.bytes, two.bytes.size(), 200);
  auto coded = symbols::plan(*p2, 200, 50, 1, nullptr);
  ASSERT_TRUE(coded);
  expect_decodes_to(*coded, nullptr, two);
  // Every mark unique: minimum uses 2 has no dictionary and no result.
  Bilevel unique = test::white_image(60, 20);
  draw(unique, kGlyphs[0], 1, 1);
  draw(unique, kGlyphs[1], 10, 1);
  draw(unique, kGlyphs[2], 20, 1);
  auto pu = symbols::page(unique.bytes, unique.bytes.size(), 60);
  EXPECT_FALSE(symbols::plan(*pu, 60, 20, 2, nullptr));
  auto all = symbols::plan(*pu, 60, 20, 1, nullptr);
  ASSERT_TRUE(all);
  expect_decodes_to(*all, nullptr, unique);
  // A single black mark: encode_jbig2 falls back to the generic coding.
  Bilevel single = test::white_image(30, 30);
  draw(single, kGlyphs[0], 3, 3);
  EXPECT_EQ(encode_jbig2(single.bytes, 30, 30).value(), encode_jbig2_generic(single.bytes, 30, 30).value());
}

TEST(Jbig2Symbols, TooManyRunsFallsBackToGeneric) {
  // Every other pixel black: 1,024 runs a row, 1,025 rows.
  Bilevel img = test::white_image(2048, 1025);
  // 0xAA alternates set and clear bits, so no two black pixels in a row are adjacent and each is a
  // run of its own: 1,024 × 1,025 = 1,049,600 runs.
  for (auto& b : img.bytes) b = 0xAA;
  EXPECT_FALSE(symbols::page(img.bytes, img.bytes.size(), 2048));
  EXPECT_EQ(encode_jbig2(img.bytes, 2048, 1025).value(), encode_jbig2_generic(img.bytes, 2048, 1025).value());
}

TEST(Jbig2Symbols, ManyInstancesSplitIntoTextRegions) {
  // 25,000 instances of two shapes: regions of 10,000, 10,000 and 5,000.
  Bilevel img = test::white_image(1000, 1400);
  int n = 0;
  // x runs from 1 to 991 in steps of 5, giving 199 glyphs a row, so 25,000 need 126 rows and the
  // last starts at y = 1001, well inside the page. The steps leave at least two blank columns and
  // one blank row between glyphs.
  for (std::uint32_t y = 1; y + 8 < 1400 && n < 25000; y += 8)
    for (std::uint32_t x = 1; x + 4 < 1000 && n < 25000; x += 5, ++n) draw(img, kGlyphs[3 + (n % 2)], x, y);
  auto p = symbols::page(img.bytes, img.bytes.size(), 1000);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->instances.size(), 25000u);
  auto coded = symbols::plan(*p, 1000, 1400, 1, nullptr);
  ASSERT_TRUE(coded);
  EXPECT_EQ(segment_types(*coded), (std::vector<int>{48, 0, 7, 7, 7}));
  // Text region headers: one referred segment (the dictionary, number 1),
  // retained for the first two regions only.
  std::vector<int> retain;
  std::size_t at = 0;
  const Bytes& d = *coded;
  while (at + 6 <= d.size()) {
    const std::size_t refs = d[at + 5] >> 5;
    if ((d[at + 4] & 0x3F) == 7) {
      EXPECT_EQ(refs, 1u);
      EXPECT_EQ(d[at + 6], 1);
      // Bit 0 of this byte is the segment's own retain flag and bit 1 that of its first reference:
      // 0x22 is one reference kept, 0x20 one released. Releasing the dictionary before the last
      // region would let a decoder drop it too early.
      retain.push_back((d[at + 5] >> 1) & 1);
    }
    at += 6 + refs + 1;
    const std::size_t len =
        std::size_t{d[at]} << 24 | std::size_t{d[at + 1]} << 16 | std::size_t{d[at + 2]} << 8 | d[at + 3];
    at += 4 + len;
  }
  EXPECT_EQ(retain, (std::vector<int>{1, 1, 0}));
  expect_decodes_to(*coded, nullptr, img);
}

// The same image with every pixel flipped (padding bits stay 0): ink
// stored as set bits, as in scans whose /Decode makes 1 the dark value.
Bilevel inverted(Bilevel img) {
  // Looping over pixels rather than bytes is what leaves the padding alone. The image is taken by
  // value, so the caller's copy is unchanged.
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x)
      img.bytes[y * img.stride() + x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return img;
}

TEST(Jbig2Symbols, MarksAreClearBitsOnAWhitePageCombinedByOr) {
  // Flipped, the page's clear bits are its background with the letters'
  // holes: they are still the marks (the background one large mark), and
  // the coding kept keeps the white page and OR, decoding exactly.
  const Bilevel plain = text_page(400, 60, {0, 1, 2}, 3);
  const Bilevel flipped = inverted(plain);
  auto page = symbols::page(flipped.bytes, flipped.bytes.size(), 400);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->large_marks.empty());
  for (const Bilevel* img : {&plain, &flipped}) {
    const Bytes best = encode_jbig2(img->bytes, 400, 60).value();
    // Page information flags: eventually lossless, white default pixel, OR.
    EXPECT_EQ(best[11 + 16], 0x01);
    expect_decodes_to(best, nullptr, *img);
  }
}

TEST(Jbig2Symbols, IntegerOutOfBandIsOneThenThreeZeros) {
  mq::MqEncoder a, b;
  symbols::IntCoder coder;
  // With false the number is not coded: 12345 must leave no trace in the output.
  coder.encode(a, false, 12345);
  std::vector<mq::State> states(512, 0);
  // The context starts at 1 and each coded bit is shifted in from the right: after bits 1, 0, 0 it
  // goes 1, 3, 6, 12. A different context for any bit would break the match with the integer
  // coder.
  b.encode(states[1], 1);
  b.encode(states[3], 0);
  b.encode(states[6], 0);
  b.encode(states[12], 0);
  EXPECT_EQ(a.finish(), b.finish());
}

TEST(Jbig2Symbols, EveryStripSizeDecodes) {
  Bilevel img = text_page(300, 120, {0, 1, 2, 3}, 9);
  auto p = symbols::page(img.bytes, img.bytes.size(), 300);
  ASSERT_TRUE(p);
  std::vector<symbols::Instance> instances;
  for (const auto& [s, m] : p->instances) {
    const auto& mark = p->marks[m];
    // An instance is placed by its bottom left pixel; y1 is one past the last row, hence the 1
    // taken off.
    instances.push_back({s, mark.x0, mark.y1 - 1, p->symbols[s].width, p->symbols[s].height});
  }
  std::vector<const symbols::Symbol*> dict;
  for (const auto& s : p->symbols) dict.push_back(&s);
  // Dictionary in the page's own order only works when it is sorted; sort a copy.
  std::vector<std::uint32_t> order(p->symbols.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto &sa = p->symbols[a], &sb = p->symbols[b];
    return sa.height != sb.height ? sa.height < sb.height : sa.width < sb.width;
  });
  // order maps new position to old index, and id is its inverse: order {2, 0, 1} gives id {1, 2,
  // 0}. Instances still carry old indices and must be renumbered, or they would draw the wrong
  // symbols.
  std::vector<std::uint32_t> id(order.size());
  dict.clear();
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    id[order[i]] = i;
    dict.push_back(&p->symbols[order[i]]);
  }
  for (auto& in : instances) in.id = id[in.id];
  auto dictionary = symbols::symbol_dictionary(dict).value();
  // e is the base-2 logarithm of the strip size, so strips of 1, 2, 4 and 8 rows are covered.
  for (std::uint32_t e = 0; e <= 3; ++e) {
    auto region =
        symbols::text_region(instances, static_cast<std::uint32_t>(dict.size()), 300, 0, 120, e).value();
    Bytes page;
    Bytes info;
    page_information(info, 300, 120);
    segment_of(page, 1, 0, kPageInformation, {}, false, info);
    segment_of(page, 1, 1, kSymbolDictionary, {}, true, dictionary);
    // The region names the dictionary by its segment number, 1, and as its last user does not
    // retain it.
    const Referred refs[] = {{1, false}};
    segment_of(page, 1, 2, kImmediateTextRegion, refs, false, region);
    SCOPED_TRACE(e);
    expect_decodes_to(page, nullptr, img);
  }
}

TEST(Jbig2Symbols, RenderedTextPageBeatsGenericAndG4) {
  const auto pdf = quarn_testkit::corpus_dir() / "004-pdflatex-4-pages" / "pdflatex-4-pages.pdf";
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "corpus not present";
  // The process id keeps runs at the same time from overwriting each other's file. With
  // -singlefile no page number is added, so the output is this name plus ".pbm".
  const auto out = std::filesystem::temp_directory_path() / ("quarn-page-" + std::to_string(::getpid()));
  const std::string cmd =
      "pdftoppm -r 300 -mono -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out.string() + ".pbm", std::ios::binary);
  std::string magic;
  Bilevel img;
  f >> magic >> img.width >> img.height;
  // Exactly one whitespace byte separates the height from the pixels; skipping more could swallow
  // pixel data.
  f.get();
  img.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  std::filesystem::remove(out.string() + ".pbm");
  ASSERT_EQ(magic, "P4");
  img.bytes.resize(img.stride() * img.height);
  // PBM stores black as 1, the opposite of the encoders' input.
  for (auto& b : img.bytes) b = static_cast<std::uint8_t>(~b);
  // The inversion also set the padding bits, which must be 0 for the byte comparison with the
  // decoders. A width with remainder 3 keeps the mask 0xE0, the top three bits.
  if (img.width % 8) {
    for (std::uint32_t y = 0; y < img.height; ++y)
      img.bytes[y * img.stride() + img.stride() - 1] &=
          static_cast<std::uint8_t>(0xFF << (8 - img.width % 8));
  }

  const Bytes generic = encode_jbig2_generic(img.bytes, img.width, img.height).value();
  const Bytes g4 = ccitt::encode_g4(img.bytes, img.width, img.height).value();
  const Bytes best = encode_jbig2(img.bytes, img.width, img.height).value();
  EXPECT_LT(best.size(), generic.size());
  EXPECT_LT(best.size(), g4.size());
  RecordProperty("sizes", std::to_string(best.size()) + " symbol, " + std::to_string(generic.size()) +
                              " generic, " + std::to_string(g4.size()) + " g4");
  // Page information plus one generic region is the plain generic coding, so this proves that
  // symbols were really used.
  EXPECT_NE(segment_types(best), (std::vector<int>{48, 39}));
  expect_decodes_to(best, nullptr, img);
}

TEST(Jbig2Shared, GlobalDictionaryAcrossPages) {
  // Pages 0 and 1 share shapes 0 and 1; page 2 uses only shapes 2-4.
  Bilevel a = text_page(200, 60, {0, 1, 3}, 1);
  Bilevel b = text_page(200, 60, {0, 1, 4}, 2);
  Bilevel c = text_page(200, 60, {2}, 3);
  const SharedPage pages[] = {{a.bytes, 200, 60}, {b.bytes, 200, 60}, {c.bytes, 200, 60}};
  auto shared = encode_jbig2_shared(pages).value();
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->pages.size(), 3u);
  // One symbol dictionary segment exporting the two shared shapes.
  EXPECT_EQ(segment_types(shared->globals), std::vector<int>{0});
  const Bytes& g = shared->globals;
  // After the 11-byte header come 2 bytes of flags and 8 of adaptive template pixels, then the
  // big-endian count of exported symbols.
  EXPECT_EQ((std::uint32_t{g[11 + 10]} << 24 | std::uint32_t{g[11 + 11]} << 16 |
             std::uint32_t{g[11 + 12]} << 8 | g[11 + 13]),
            2u);
  ASSERT_TRUE(shared->pages[0]);
  ASSERT_TRUE(shared->pages[1]);
  // This page has no shape in the global dictionary, so its entry is empty, while the call as a
  // whole succeeds.
  EXPECT_FALSE(shared->pages[2]);
  expect_decodes_to(*shared->pages[0], &shared->globals, a);
  expect_decodes_to(*shared->pages[1], &shared->globals, b);
}

TEST(Jbig2Shared, NothingToShareAndInputErrors) {
  Bilevel a = text_page(100, 40, {0}, 1), b = text_page(100, 40, {1}, 2), c = text_page(100, 40, {2}, 3);
  const SharedPage apart[] = {{a.bytes, 100, 40}, {b.bytes, 100, 40}, {c.bytes, 100, 40}};
  // Having nothing to share is a successful but empty result, not an error; the same holds for an
  // empty list of pages.
  EXPECT_FALSE(encode_jbig2_shared(apart).value());
  EXPECT_FALSE(encode_jbig2_shared({}).value());
  // One bad page fails the whole call, even after a good one.
  const SharedPage bad[] = {{a.bytes, 100, 40}, {a.bytes, 0, 40}};
  EXPECT_EQ(encode_jbig2_shared(bad).error().message(),
            "unsupported filter: JBIG2 encoding of 0 \u00d7 40 samples");
  // Rows of 100 pixels take 13 bytes, so 40 rows need 520 and 10 are too few.
  const SharedPage short_data[] = {{std::span(a.bytes).first(10), 100, 40}};
  EXPECT_EQ(encode_jbig2_shared(short_data).error().kind(), FilterError::Kind::Corrupt);
}

}  // namespace
}  // namespace quarn_filters::jbig2
