/*
 * Runs the optimiser's passes over small documents built in memory, then checks the report's
 * counts and what is left in the dictionaries and streams. The usual path is to build bytes with
 * PdfBuilder, open them, call optimize_with_progress and fetch the changed objects by the numbers
 * the builder gave out. Two passes, strip_ascii_wrapper and lzw_to_flate, are also called directly
 * on streams made by hand, so that one odd filter entry can be tried at a time. The scanned-page
 * test goes further: it writes the result, opens the copy and compares decoded pixels with those
 * that went in. The tests share just the callback and the helpers, never a document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "../../filters/tests/jbig2_oracle.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/decode_parms.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_filters/encode.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/optimize.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// Answers true to each stage, which lets a run go on to its end. Returning false from such a
// callback cancels the run, as the two tests with a refusing callback show.
const Progress kGoOn = [](const Stage&) { return true; };

// Builds the array form of a /Filter entry. Order matters: a reader undoes the first name first,
// so the first name is the outermost layer of the data.
Array names(std::initializer_list<const char*> list) {
  Array a;
  for (const char* n : list) a.push_back(Object::name(n));
  return a;
}

// Only the two names, exactly as written, name a preset; every other text
// is the third value, custom, which has no name of its own.
TEST(Driver, PresetNames) {
  const std::pair<const char*, Preset::Value> cases[] = {
      {"standard", Preset::Standard}, {"mobile", Preset::Mobile}, {"Standard", Preset::Custom},
      {" mobile", Preset::Custom},    {"custom", Preset::Custom}, {"", Preset::Custom},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Preset::from_name(text), value) << text;
  // The bare number is pinned as well, so putting another enumerator ahead of Custom fails here
  // even though the name lookups above would still pass.
  EXPECT_EQ(static_cast<int>(Preset::Custom), 2);
  EXPECT_EQ(Preset(Preset::Standard).name(), "standard");
  EXPECT_EQ(Preset(Preset::Mobile).name(), "mobile");
  EXPECT_EQ(Preset(Preset::Custom).name(), "");
}

// Goes from options back to the preset. Each change touches one field, and its new value has to
// differ from what both presets hold, or of() would rightly still find a match. The NAN cases rely
// on NaN being unequal to everything, itself included, so a resolution that is not a number can
// match no preset.
TEST(Driver, PresetsAreRecognisedOnlyWhenEveryFieldMatches) {
  EXPECT_EQ(Preset::of(Preset::options(Preset::Standard)), Preset(Preset::Standard));
  EXPECT_EQ(Preset::of(Preset::options(Preset::Mobile)), Preset(Preset::Mobile));
  // Default options and the standard preset have to stay equal field by field: a new default on
  // one side alone breaks this line.
  EXPECT_EQ(Preset::of(OptimizeOptions{}), Preset(Preset::Standard));
  const std::function<void(OptimizeOptions&)> changes[] = {
      [](OptimizeOptions& o) { o.discard_tags = true; },
      [](OptimizeOptions& o) { o.compatibility = Compatibility::V1_5; },
      [](OptimizeOptions& o) { o.color.ppi = NAN; },
      [](OptimizeOptions& o) { o.mono.above_ppi = NAN; },
      [](OptimizeOptions& o) { o.gray.compression = ColorCompression::jpeg(61); },
      [](OptimizeOptions& o) { o.mono.compression = MonoCompression::Jbig2; },
  };
  for (const auto& change : changes) {
    for (auto preset : {Preset::Standard, Preset::Mobile}) {
      auto o = Preset::options(preset);
      change(o);
      EXPECT_FALSE(Preset::of(o).has_value());
    }
  }
}

// The file is built and opened whole, and the root is taken out of the trailer in memory
// afterwards, so opening succeeds and the failure comes from the optimiser itself.
TEST(Driver, DocumentWithoutRootHasNoPageTree) {
  PdfBuilder b;
  b.add_page("q Q");
  auto doc = open_document(b.build());
  doc.trailer.remove("Root");
  // Taken after the trailer edit, so the comparison at the end covers the run alone: a run that
  // fails for want of a page tree must leave the set of modified objects as it was.
  auto before = doc.modified_objects();
  auto run = optimize_with_progress(doc, {}, kGoOn);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "the document has no page tree");
  EXPECT_EQ(doc.modified_objects(), before);
}

// The hex layer goes only when it is the first filter and another one follows that is not Crypt.
// With hex alone, hex in second place, or Crypt behind it, the function returns nothing.
TEST(Driver, AsciiWrapperIsStrippedOnlyBeforeAnotherFilter) {
  // Real Flate data, written out as two hex digits a byte and closed by the '>' that ends hex
  // data. All four cases carry these same bytes, though only the first has filters that describe
  // them; the others are decided by the filter names.
  const std::string payload = quarn_testkit::flate(std::string(300, 'a') + "tail");
  std::string hex;
  for (unsigned char c : payload) hex += fmt::format("{:02x}", c);
  hex += ">";
  struct Case {
    Array filters;
    // The filters expected to remain, or nullopt where the stream has to be left alone.
    std::optional<Array> left;
  };
  const Case cases[] = {
      {names({"ASCIIHexDecode", "FlateDecode"}), names({"FlateDecode"})},
      {names({"ASCIIHexDecode"}), std::nullopt},
      {names({"FlateDecode", "ASCIIHexDecode"}), std::nullopt},
      {names({"ASCIIHexDecode", "Crypt"}), std::nullopt},
  };
  for (const auto& c : cases) {
    Dict d;
    d.set("Filter", Object(c.filters));
    auto stripped = strip_ascii_wrapper(Stream::from_raw(d, quarn_cos::Buffer(hex.begin(), hex.end())));
    ASSERT_EQ(stripped.has_value(), c.left.has_value());
    if (!stripped) continue;
    // The one filter left is still inside an array; it is not turned into a bare name. The data is
    // now the Flate bytes themselves, not their decoded text.
    EXPECT_EQ(*stripped->dict.get("Filter"), Object(*c.left));
    EXPECT_EQ(stripped->data.view(), payload);
  }
}

// Puts six LZW streams through the pass at once. Four are converted: the one with a predictor, the
// plain one, the hex-wrapped one and the one whose predictor is 1. The two with unusable
// parameters or a Crypt filter stay as they are.
TEST(Driver, LzwStreamsBecomeFlate) {
  const std::string plain = [] {
    std::string s;
    // 400 bytes make 80 full rows of 5 for the predictor case below, and the repeating seven
    // letters give LZW something to shorten.
    for (int i = 0; i < 400; ++i) s += static_cast<char>('a' + i % 7);
    return s;
  }();
  auto lzw = [&](const quarn_filters::Params& p) {
    auto e =
        quarn_filters::encode(quarn_filters::FilterKind::LZW, p,
                              std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_TRUE(e);
    return quarn_cos::Buffer(e->begin(), e->end());
  };
  // These settings must agree with the dictionary `pd` further down. The encoder uses one and the
  // pass reads the other, so a mismatch in columns or early change would make the stream decode to
  // something else.
  quarn_filters::Params p12;
  p12.predictor = 12;
  p12.columns = 5;
  p12.early_change = 0;

  auto doc = Document::new_empty();
  auto add = [&](Object filter, std::optional<Object> parms, quarn_cos::Buffer data) {
    Dict d;
    d.set("Filter", std::move(filter));
    if (parms) d.set("DecodeParms", std::move(*parms));
    return doc.add(Object(Stream::from_raw(std::move(d), std::move(data))));
  };
  Dict pd;
  pd.set("Predictor", Object(12));
  pd.set("Columns", Object(5));
  pd.set("EarlyChange", Object(0));
  // A name where a number belongs. The pass cannot tell how the data was predicted, so it has to
  // leave this stream with its LZW filter.
  Dict bad_pd;
  bad_pd.set("Predictor", Object::name("X"));
  auto predicted = add(Object::name("LZWDecode"), Object(pd), lzw(p12));
  auto plain_lzw = add(Object::name("LZWDecode"), std::nullopt, lzw({}));
  auto odd_parms = add(Object::name("LZWDecode"), Object(bad_pd), lzw({}));
  auto with_crypt = add(Object(names({"Crypt", "LZWDecode"})), std::nullopt, lzw({}));
  // Hex-wrapped LZW in front of a JPEG: both undone, the JPEG filter stays.
  std::string wrapped;
  for (auto c : lzw({})) wrapped += fmt::format("{:02X}", c);
  wrapped += ">";
  auto chained = add(Object(names({"ASCIIHexDecode", "LZWDecode", "DCTDecode"})), std::nullopt,
                     quarn_cos::Buffer(wrapped.begin(), wrapped.end()));
  // Predictor 1 means no prediction, so the entry says nothing that Flate data needs and
  // /DecodeParms is expected to disappear completely.
  Dict p1;
  p1.set("Predictor", Object(1));
  auto no_predictor = add(Object::name("LZWDecode"), Object(p1), lzw({}));

  OptimizeReport report;
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  ASSERT_TRUE(lzw_to_flate(doc, report, kGoOn, budget));
  quarn_cos::held::HeldStream s0;
  EXPECT_EQ(report.lzw_streams, 4u);
  s0 = quarn_cos::held::stream_of(doc.get(chained));
  EXPECT_EQ(*s0->dict.get("Filter"), Object(names({"FlateDecode", "DCTDecode"})));
  EXPECT_FALSE(s0->dict.contains("DecodeParms"));
  s0 = quarn_cos::held::stream_of(doc.get(no_predictor));
  EXPECT_EQ(*s0->dict.get("Filter"), Object::name("FlateDecode"));
  EXPECT_FALSE(s0->dict.contains("DecodeParms"));

  auto s = quarn_cos::held::stream_of(doc.get(predicted));
  EXPECT_EQ(*s->dict.get("Filter"), Object::name("FlateDecode"));
  // /EarlyChange is missing on purpose: it belongs to LZW alone. The predictor and the columns
  // have to survive, because the Flate data still holds predicted rows, and strict decoding gets
  // the plain text back only with both in place.
  Dict want;
  want.set("Predictor", Object(12));
  want.set("Columns", Object(5));
  EXPECT_EQ(*s->dict.get("DecodeParms"), Object(want));
  auto back = s->decoded_strict();
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), plain);

  s = quarn_cos::held::stream_of(doc.get(plain_lzw));
  EXPECT_EQ(*s->dict.get("Filter"), Object::name("FlateDecode"));
  EXPECT_FALSE(s->dict.contains("DecodeParms"));
  for (auto untouched : {odd_parms, with_crypt}) {
    EXPECT_NE(*doc.get(untouched)->as_stream()->dict.get("Filter"), Object::name("FlateDecode"));
  }

  // A refused progress report ends the pass before any stream changes.
  auto fresh = Document::new_empty();
  Dict d;
  d.set("Filter", Object::name("LZW"));
  fresh.add(Object(Stream::from_raw(d, lzw({}))));
  OptimizeReport none;
  auto cancelled = lzw_to_flate(
      fresh, none, [](const Stage&) { return false; }, budget);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), OptimizeError::cancelled());
}

// One document carries something for each small pass to remove, next to a neighbour that has to
// survive. The options keep image compression and switch off downsampling, so the counts below
// come from the small passes and not from recoded pictures.
TEST(Driver, SmallPassesFollowTheSwitches) {
  PdfBuilder b;
  auto thumb = b.add_stream("/Width 1 /Height 1", "x");
  auto alt = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Alternates []",
      "\x10");
  // Two of the three entries concern printing, hence the count of 2 below. /Direction is about
  // reading order and has to stay.
  auto prefs = b.add("<< /Duplex /Simplex /NumCopies 2 /Direction /L2R >>");
  // Three streams without a filter, to show which get compressed: 200 bytes do, 63 bytes are too
  // few, and the XML metadata stays plain although it is as long as the first.
  auto big = b.add_stream("", std::string(200, 'z'));
  auto tiny = b.add_stream("", std::string(63, 'z'));
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", std::string(200, 'm'));
  auto page = b.add_page(
      "/Im1 Do", 612, 792,
      "/Thumb " + r(thumb) + " /StructParents 0 /Resources << /XObject << /Im1 " + r(alt) + " >> >>");
  // /Extra has no meaning of its own here; it makes the three test streams reachable from the
  // catalog. The /Version entry is there to clash with the 1.5 asked for below.
  b.add_catalog_entry("/ViewerPreferences " + r(prefs) + " /StructTreeRoot << /Type /StructTreeRoot >> " +
                      "/MarkInfo << /Marked true >> /Version /1.7 /Extra [" + r(big) + " " + r(tiny) + " " +
                      r(xmp) + "]");
  auto doc = open_document(b.build());

  OptimizeOptions o;
  o.discard_tags = true;
  o.discard_print_settings = true;
  o.compatibility = Compatibility::V1_5;
  o.color.compression = ColorCompression::retain();
  o.gray.compression = ColorCompression::retain();
  o.color.downsample = o.gray.downsample = o.mono.downsample = false;
  o.mono.compression = MonoCompression::Retain;
  auto run = optimize_with_progress(doc, o, kGoOn);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->thumbnails, 1u);
  EXPECT_EQ(run->alternate_images, 1u);
  EXPECT_EQ(run->print_settings, 2u);
  EXPECT_TRUE(run->tags_removed);
  // A lower bound, since streams other than the 200-byte one may be counted too. The exact outcome
  // for the three test streams is checked one by one further down.
  EXPECT_GE(run->streams_compressed, 1u);

  const auto p = quarn_cos::held::dict_of(doc.get(page, 0));
  EXPECT_FALSE(p->contains("Thumb"));
  EXPECT_FALSE(p->contains("StructParents"));
  const auto catalog = quarn_cos::held::dict_of(doc.get(*doc.root()));
  EXPECT_FALSE(catalog->contains("StructTreeRoot"));
  EXPECT_FALSE(catalog->contains("MarkInfo"));
  // A later version in the catalog overrides the one in the header, so leaving 1.7 here would undo
  // the change to 1.5. The entry has to go and the document's own version has to be set.
  EXPECT_FALSE(catalog->contains("Version"));
  EXPECT_EQ(doc.version, "1.5");
  const auto vp = quarn_cos::held::dict_of(doc.get(prefs, 0));
  EXPECT_FALSE(vp->contains("Duplex"));
  EXPECT_TRUE(vp->contains("Direction"));
  EXPECT_TRUE(doc.get(big, 0)->as_stream()->dict.contains("Filter"));
  EXPECT_FALSE(doc.get(tiny, 0)->as_stream()->dict.contains("Filter"));
  EXPECT_FALSE(doc.get(xmp, 0)->as_stream()->dict.contains("Filter"));

  // Without the tree, the tags switch changes nothing.
  PdfBuilder plain;
  plain.add_page("q Q");
  plain.add_catalog_entry("/MarkInfo << /Marked true >>");
  auto untagged = open_document(plain.build());
  auto again = optimize_with_progress(untagged, o, kGoOn);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->tags_removed);
  EXPECT_TRUE(untagged.get(*untagged.root())->as_dict()->contains("MarkInfo"));
}

// One refusal is enough: the callback is asked once, never again, and the caller gets an error in
// place of a report.
TEST(Driver, RefusingTheFirstStageCancels) {
  PdfBuilder b;
  b.add_page("q Q");
  auto doc = open_document(b.build());
  int asked = 0;
  auto run = optimize_with_progress(doc, {}, [&](const Stage&) {
    ++asked;
    return false;
  });
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "the optimization was cancelled");
  EXPECT_EQ(asked, 1);
}

}  // namespace

namespace {

// A 5 × 7 alphabet, '#' ink, drawn twice as large: the letters of a
// scanned page of text.
const char* const kLetters[][7] = {
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"####.", "#...#", "####.", "#...#", "#...#", "#...#", "####."},
    {".####", "#....", "#....", "#....", "#....", "#....", ".####"},
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},
    {"#####", "#....", "####.", "#....", "#....", "#....", "#####"},
    {"#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#"},
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},
    {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"},
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"####.", "#...#", "####.", "#....", "#....", "#....", "#...."},
    {"####.", "#...#", "####.", "#.#..", "#..#.", "#...#", "#...#"},
    {".####", "#....", ".###.", "....#", "....#", "....#", "####."},
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", "..#.."},
};
// A width divisible by 8 gives rows of exactly 100 bytes with no padding bits, so whole buffers
// can be compared byte for byte. Drawn over 612 × 792 units, the scan has about 94 pixels to the
// inch.
constexpr std::uint32_t kScanWidth = 800, kScanHeight = 1040;

// Packed rows (1 white) of one page of words in lines; each page has its
// own words from the same letters. With `ink_set` the ink is the set bits.
quarn_cos::Buffer scanned_page(std::uint32_t seed, bool ink_set) {
  const std::uint32_t stride = kScanWidth / 8;
  quarn_cos::Buffer rows(stride * kScanHeight, ink_set ? 0x00 : 0xFF);
  auto ink = [&](std::uint32_t x, std::uint32_t y) {
    // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1 of the row and
    // the bit 0x80 >> 2 = 0x20.
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (ink_set)
      rows[y * stride + x / 8] |= bit;
    else
      rows[y * stride + x / 8] &= static_cast<std::uint8_t>(~bit);
  };
  // A small generator of repeatable numbers, so a given seed draws the same page on every run and
  // platform. Unsigned arithmetic wraps by definition. Taking the result from bit 16 upward
  // matters, because the low bits of such a generator repeat after a few steps.
  std::uint32_t k = seed * 7919u + 1;
  auto next = [&](std::uint32_t n) {
    k = k * 1103515245u + 12345u;
    return (k >> 16) % n;
  };
  // Lines start 24 pixels apart, the first at 40 and the last at 976, which makes 40 lines of
  // 14-pixel letters inside the margins.
  for (std::uint32_t top = 40; top + 14 < kScanHeight - 40; top += 24) {
    std::uint32_t x = 48;
    while (true) {
      // Words have 2 to 7 letters of 12 pixels each, 10 for the letter and 2 for the gap. A word
      // that would cross x = 752 ends the line: at x = 700, five letters would reach 760.
      const std::uint32_t letters = 2 + next(6);
      if (x + letters * 12 > kScanWidth - 48) break;
      for (std::uint32_t l = 0; l < letters; ++l, x += 12) {
        const auto& art = kLetters[next(std::size(kLetters))];
        // Halving both indices makes each cell of the 5 × 7 drawing a block of 2 × 2 pixels. The
        // same letter therefore has the same shape everywhere, which is what a shared dictionary
        // can exploit.
        for (std::uint32_t r = 0; r < 14; ++r)
          for (std::uint32_t c = 0; c < 10; ++c)
            if (art[r / 2][c / 2] == '#') ink(x + c, top + r);
      }
      // One empty letter cell between words.
      x += 12;
    }
  }
  return rows;
}

TEST(Driver, ScannedPagesShareOneJbig2Dictionary) {
  // Six scanned pages of text in the same letters, stored with ink as clear
  // bits, as set bits under /Decode [1 0], and as stencil masks: with JBIG2
  // chosen for black and white, each page decodes to exactly the pixels it
  // had. Where the ink is the clear bits, the marks the coder takes, all six
  // refer to one /JBIG2Globals stream.
  struct Case {
    const char* what;
    const char* entries;
    bool ink_set;
  } cases[] = {
      {"grey, black 0", "/ColorSpace /DeviceGray /BitsPerComponent 1", false},
      {"grey, black 1", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", true},
      {"stencil mask", "/ImageMask true", false},
  };
  constexpr std::uint32_t kPages = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PdfBuilder b;
    std::vector<quarn_cos::Buffer> pixels;
    std::string xobjects;
    std::vector<std::uint32_t> images;
    for (std::uint32_t i = 0; i < kPages; ++i) {
      // The packed rows are kept as the reference for the final comparison; the document gets its
      // own Flate-coded copy.
      pixels.push_back(scanned_page(i, c.ink_set));
      images.push_back(
          b.add_flate_stream(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} {}", kScanWidth,
                                         kScanHeight, c.entries),
                             quarn_testkit::to_string(pixels.back())));
      xobjects += fmt::format(" /Scan{} {}", i, r(images.back()));
    }
    // The images hang on the page tree's shared resources, so every page sees all six names and
    // draws just its own.
    b.add_resources_entry("/XObject <<" + xobjects + " >>");
    for (std::uint32_t i = 0; i < kPages; ++i)
      b.add_page(fmt::format("q 612 0 0 792 0 0 cm /Scan{} Do Q", i));
    auto doc = open_document(b.build());
    OptimizeOptions options;
    options.mono.compression = MonoCompression::Jbig2;
    auto report = optimize_with_progress(doc, options, kGoOn);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->images_recompressed, kPages);
    EXPECT_LT(report->image_bytes_after, report->image_bytes_before);

    auto written = quarn_cos::writer::write_full(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    auto copy = open_document(*written);
    auto budget = quarn_cos::budget::ImageBudget::new_(copy);
    // Starts empty for each case. The first page fills it and the later pages are compared with
    // it, which is how sharing is proved.
    std::optional<quarn_cos::object::ObjRef> globals;
    const auto pages = quarn_model::pages(copy);
    ASSERT_EQ(pages.size(), kPages);
    for (std::uint32_t i = 0; i < kPages; ++i) {
      SCOPED_TRACE(i);
      // The rewrite may renumber objects: each image is found through its page.
      const Object* resources_entry = pages[i].dict.get("Resources");
      ASSERT_TRUE(resources_entry);
      auto resources = copy.resolve(*resources_entry);
      ASSERT_TRUE(resources->as_dict() && resources->as_dict()->get("XObject"));
      auto xobjects = copy.resolve(*resources->as_dict()->get("XObject"));
      ASSERT_TRUE(xobjects->as_dict());
      auto image_ref = xobjects->as_dict()->reference(fmt::format("Scan{}", i));
      ASSERT_TRUE(image_ref);
      auto image = copy.get(*image_ref);
      const Stream* s = image->as_stream();
      ASSERT_TRUE(s);
      EXPECT_EQ(s->dict.name("Filter"), "JBIG2Decode");
      const Object* parms = s->dict.get("DecodeParms");
      // With ink as set bits nothing is asked about globals, since only the pixels are promised
      // there. The code below therefore has to cope with a stream that has none.
      if (!c.ink_set) {
        ASSERT_TRUE(parms && parms->as_dict());
        auto g = parms->as_dict()->reference("JBIG2Globals");
        ASSERT_TRUE(g);
        if (globals) {
          EXPECT_EQ(*g, *globals);
        }
        globals = g;
        ASSERT_TRUE(copy.get(*g)->as_stream());
      }

      // Our decoder and the jbig2dec command both give back every pixel.
      auto decoded = budget.decode(copy, *s, 1 << 24);
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(*decoded, pixels[i]);
      std::uint64_t allowance = 1 << 26;
      auto global_data = quarn_cos::document::jbig2_globals(copy, *s, allowance);
      ASSERT_TRUE(global_data);
      if (!c.ink_set) ASSERT_TRUE(*global_data);
      // In a PDF the shared JBIG2 segments live in a stream apart from the page's own, so the
      // outside decoder needs both parts. Where there are no globals it gets a null pointer, not
      // an empty buffer.
      const std::vector<std::uint8_t> page_data(s->data.span().begin(), s->data.span().end());
      std::vector<std::uint8_t> global_bytes;
      if (*global_data) global_bytes.assign((**global_data)->begin(), (**global_data)->end());
      std::uint32_t w = 0, h = 0;
      auto oracle =
          quarn_filters::test::jbig2dec_decode(page_data, *global_data ? &global_bytes : nullptr, w, h);
      ASSERT_TRUE(oracle);
      EXPECT_EQ(w, kScanWidth);
      EXPECT_EQ(h, kScanHeight);
      // Compared with the same reference rows as our own decoder, so the two decoders also have to
      // agree on which bit value is ink.
      EXPECT_EQ(quarn_cos::Buffer(oracle->begin(), oracle->end()), pixels[i]);
    }
  }
}

// The levels as people write them: white space (also Unicode's) around,
// "pdf " with exactly one space in any case, "retain" in any case.
TEST(CompatibilityNames, AsPeopleWriteThem) {
  // The refused spellings sit close to good ones: no space, two spaces, a hyphen, an extra digit,
  // and a level that is not on offer. Each gives nullopt, never the nearest level.
  const std::pair<std::string_view, std::optional<Compatibility>> cases[] = {
      {"1.7", Compatibility::V1_7},        {"  1.4", Compatibility::V1_4},
      {" PDF 1.7\t", Compatibility::V1_7}, {"pdf 2.0", Compatibility::V2_0},
      {"Retain", Compatibility::Retain},   {"PDF retain", Compatibility::Retain},
      {"\u00a01.5\u3000", Compatibility::V1_5}, {"PDF1.7", std::nullopt},
      {"1.70", std::nullopt},              {"pdf  1.7", std::nullopt},
      {"PDF-1.4", std::nullopt},           {"1.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(compatibility_from_name(text), want) << text;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
