/*
 * Runs the image pass over one-page PDFs built in memory and checks what it leaves in the image
 * dictionaries, the report counters and the progress calls. A test writes image streams, draws
 * them through a cm matrix whose scale fixes the resolution (pixels × 72 / units), and hands the
 * bytes to run_on. That helper opens the document, lets the pass change it in place and returns
 * document, report, stages and result together. The builder's object numbers still name the same
 * images afterwards, so the assertions look them up again by number.
 */
#include "quarn_optimize/images.hpp"

#include <gtest/gtest.h>

#include "quarn_cos/holding.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_optimize;
using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;
using quarn_testkit::r;

// Smooth colour samples: compress well as JPEG, poorly as Flate.
std::string smooth_rgb(int w, int h) {
  // Three bytes per pixel, row after row without padding, so the length is w × h × 3, as 8-bit
  // DeviceRGB needs. Red follows x and green follows y: at w = 200 the last column has red 199 ×
  // 255 / 200 = 253.
  std::string s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s.push_back(char((x * 255) / w));
      s.push_back(char((y * 255) / h));
      s.push_back(char(((x + y) * 97) % 256));
    }
  return s;
}

// Returns the entries without the enclosing brackets and without a /Filter, so callers can append
// more, such as /SMask, /Mask or /Filter /DCTDecode.
std::string rgb_dict(int w, int h) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
         " /ColorSpace /DeviceRGB /BitsPerComponent 8";
}

// The document travels with the results because the pass rewrites it in place and the tests read
// the images back from it. run_on fills the struct by position, so the field order matters there.
struct Run {
  Document doc;
  OptimizeReport report;
  std::vector<Stage> stages;
  std::expected<void, OptimizeError> result;
};

// stop_at is the number of progress calls answered with true; without it the pass is never
// stopped. With stop_at = 1 the first call makes the list one long and goes on, the second makes
// it two long and is refused. The refused call is recorded as well.
Run run_on(const quarn_testkit::Bytes& bytes, std::vector<ObjRef> pages, const OptimizeOptions& options,
           std::optional<std::size_t> stop_at = std::nullopt) {
  Run run{open_document(bytes), {}, {}, {}};
  auto budget = quarn_cos::budget::ImageBudget::new_(run.doc);
  Progress progress = [&](const Stage& s) {
    run.stages.push_back(s);
    return !stop_at || run.stages.size() <= *stop_at;
  };
  run.result = images::run(run.doc, pages, options, run.report, progress, budget);
  return run;
}

TEST(ImagePass, ResamplesAboveThresholdAndReencodesAtIt) {
  PdfBuilder b;
  // The three images cover the three outcomes: resampled, re-encoded at the same size, and left as
  // it was.
  auto hi = b.add_flate_stream(rgb_dict(200, 200), smooth_rgb(200, 200));
  auto at = b.add_flate_stream(rgb_dict(150, 150), smooth_rgb(150, 150));
  auto tiny = b.add_flate_stream(rgb_dict(60, 60), smooth_rgb(60, 60));
  b.add_resources_entry("/XObject << /Hi " + r(hi) + " /At " + r(at) + " /T " + r(tiny) + " >>");
  // 200 px on 48 units = 300 ppi; 150 px on 48 units = 225 ppi; 60 on 72 = 60.
  auto p = b.add_page("q 48 0 0 48 0 0 cm /Hi Do Q q 48 0 0 48 0 0 cm /At Do Q q 72 0 0 72 0 0 cm /T Do Q");
  auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{});
  ASSERT_TRUE(run.result);
  // The tiny image counts as seen although it is left alone, so images is 3 while the other two
  // counters add up to 2.
  EXPECT_EQ(run.report.images, 3u);
  EXPECT_EQ(run.report.images_resampled, 1u);
  EXPECT_EQ(run.report.images_recompressed, 1u);
  EXPECT_LT(run.report.image_bytes_after, run.report.image_bytes_before);
  const auto hi_now = quarn_cos::held::stream_of(run.doc.get(hi, 0));
  ASSERT_TRUE(hi_now);
  // 100 px on 48 units is 150 ppi, half of the 300 ppi the image had.
  EXPECT_EQ(hi_now->dict.integer("Width"), 100);
  EXPECT_EQ(hi_now->dict.name("Filter"), "DCTDecode");
  EXPECT_EQ(run.doc.get(at, 0)->as_stream()->dict.integer("Width"), 150);
  EXPECT_EQ(run.doc.get(tiny, 0)->as_stream()->dict.name("Filter"), "FlateDecode");  // under 4096 pixels
  // Progress before each image and once at the end.
  ASSERT_EQ(run.stages.size(), 4u);
  EXPECT_EQ(run.stages.back(), Stage(Stage::Image{3, 3}));
}

// Without /Matte the image and its mask both go from 200 to 100 pixels. A matte means the colours
// were blended beforehand with the mask, pixel by pixel, so scaling would mix values that belong
// to different mask samples; both then stay at 200.
TEST(ImagePass, SoftMaskFollowsItsImageAndMatteStops) {
  for (bool matte : {false, true}) {
    PdfBuilder b;
    auto mask = b.add_flate_stream(std::string("/Type /XObject /Subtype /Image /Width 200 /Height 200 "
                                               "/ColorSpace /DeviceGray /BitsPerComponent 8") +
                                       (matte ? " /Matte [0 0 0]" : ""),
                                   std::string(200 * 200, '\x80'));
    auto im = b.add_flate_stream(rgb_dict(200, 200) + " /SMask " + r(mask), smooth_rgb(200, 200));
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p = b.add_page("q 48 0 0 48 0 0 cm /Im Do Q");
    auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.report.images, 1u);  // the soft mask is not an image of its own
    const auto m = quarn_cos::held::stream_of(run.doc.get(mask, 0));
    EXPECT_EQ(m->dict.integer("Width"), matte ? 200 : 100);
    EXPECT_EQ(run.doc.get(im, 0)->as_stream()->dict.integer("Width"), matte ? 200 : 100);
  }
}

// The checkerboard has 64 × 64 = 4096 pixels, just enough not to be skipped as tiny. Drawn at 64
// ppi it is not resampled, so the change to one bit comes from its colours alone.
TEST(ImagePass, PureBlackAndWhiteColourImagesBecomeOneBit) {
  for (bool stray : {false, true}) {
    PdfBuilder b;
    std::string px;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        px += ((x / 8 + y / 8) % 2) ? std::string(3, '\xff') : std::string(3, '\0');
    if (stray) px[0] = 1;  // one pixel of (1, 0, 0)
    auto im = b.add_flate_stream(rgb_dict(64, 64), px);
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p = b.add_page("q 72 0 0 72 0 0 cm /Im Do Q");
    auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{});
    ASSERT_TRUE(run.result);
    const auto s = quarn_cos::held::stream_of(run.doc.get(im, 0));
    if (stray) {
      // Only the depth is checked here: one stray pixel rules out one bit, but the image may still
      // be re-encoded as colour.
      EXPECT_NE(s->dict.integer("BitsPerComponent"), 1);
      continue;
    }
    EXPECT_EQ(s->dict.integer("BitsPerComponent"), 1);
    EXPECT_EQ(s->dict.name("ColorSpace"), "DeviceGray");
    EXPECT_EQ(run.report.images_recompressed, 1u);
    auto bits = s->decoded();
    ASSERT_TRUE(bits);
    // One bit per pixel packs a row of 64 into 8 bytes, so each block of the checkerboard is one
    // byte wide.
    ASSERT_EQ(bits->size(), 64u * 8u);
    EXPECT_EQ((*bits)[0], 0x00);  // black first block
    EXPECT_EQ((*bits)[1], 0xFF);
  }
}

TEST(ImagePass, OneBitImagesAverageDownAboveTheMonoThreshold) {
  // 256 × 256 one-bit blocks of 32 pixels; drawn at 600 ppi it halves, at
  // 450 ppi (not above the threshold) it keeps its size.
  std::string rows;
  // A byte holds eight pixels, so x / 4 changes every 32 pixels, the same as y / 32. Halving gives
  // clean 16-pixel blocks with no mixed pixels, which average_down would refuse if there were too
  // many.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 32; ++x) rows.push_back(((x / 4 + y / 32) % 2) ? '\xff' : '\0');
  // The drawn size follows from the wanted resolution: 256 / 600 × 72 = 30.72 units. Halved to 128
  // pixels, the image is at 300 ppi on the same area.
  struct Case {
    double units;
    std::int64_t width;
    std::uint64_t resampled;
  } cases[] = {{256.0 / 600 * 72, 128, 1}, {256.0 / 450 * 72, 256, 0}};
  for (const auto& c : cases) {
    PdfBuilder b;
    auto im = b.add_flate_stream(
        "/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceGray /BitsPerComponent 1",
        rows);
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p =
        b.add_page("q " + std::to_string(c.units) + " 0 0 " + std::to_string(c.units) + " 0 0 cm /Im Do Q");
    auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{});
    ASSERT_TRUE(run.result);
    const auto s = quarn_cos::held::stream_of(run.doc.get(im, 0));
    EXPECT_EQ(s->dict.integer("Width"), c.width);
    EXPECT_EQ(run.report.images_resampled, c.resampled);
    EXPECT_LE(run.report.image_bytes_after, run.report.image_bytes_before);
  }
}

// JBIG2Decode came with PDF 1.4, so a file marked 1.3 needs /Version 1.4 in its catalog once an
// image uses it. A 1.7 file already allows the filter, and its catalog must stay without the
// entry.
TEST(ImagePass, JbigImagesRaiseAnOldVersion) {
  for (const char* header : {"%PDF-1.3", "%PDF-1.7"}) {
    PdfBuilder b;
    std::string rows;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 16; ++x) rows.push_back(char((x * 37 + y * 11) % 256));
    auto im = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 1",
        rows);
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p = b.add_page("q 72 0 0 72 0 0 cm /Im Do Q");
    OptimizeOptions o;
    o.mono.compression = MonoCompression::Jbig2;
    quarn_testkit::BuildOptions bo;
    bo.header = header;
    auto run = run_on(b.build(bo), {{p, 0}}, o);
    ASSERT_TRUE(run.result);
    // Asserted first, because the version check means nothing unless the image really became
    // JBIG2.
    ASSERT_EQ(run.doc.get(im, 0)->as_stream()->dict.name("Filter"), "JBIG2Decode");
    auto cat = run.doc.get(*run.doc.root());
    EXPECT_EQ(cat->as_dict()->name("Version"),
              std::string_view(header) == "%PDF-1.3" ? std::optional<std::string_view>("1.4") : std::nullopt);
  }
}

TEST(ImagePass, CompressionChoicesPerClass) {
  // A 200 × 200 colour image stored as JPEG or Flate, drawn at 300 ppi
  // (downsampled) or 150 ppi (not), under each colour compression.
  auto jpeg_data = [] {
    // Encoded once and shared by the rows that start from a JPEG source.
    std::string px = smooth_rgb(200, 200);
    auto j = images::jpeg(quarn_testkit::to_bytes(px), 3, 200, 200, 95);
    return std::string(j->begin(), j->end());
  }();
  // The drawn size picks the resolution: 200 px on 48 units is 300 ppi, on 96 units 150 ppi. Under
  // retain a downsampled image keeps the kind of filter it came with, DCTDecode for JPEG and
  // FlateDecode for Flate.
  struct Case {
    const char* what;
    ColorCompression compression;
    bool jpeg_source;
    double units;                       // drawn size
    std::optional<std::string> filter;  // none: left as it was
    std::int64_t width;
  } cases[] = {
      {"zip, flate, not downsampled", ColorCompression::zip(), false, 96, std::nullopt, 200},
      {"zip, flate, downsampled", ColorCompression::zip(), false, 48, "FlateDecode", 100},
      {"retain, jpeg, downsampled", ColorCompression::retain(), true, 48, "DCTDecode", 100},
      {"retain, flate, downsampled", ColorCompression::retain(), false, 48, "FlateDecode", 100},
      {"retain, jpeg, not downsampled", ColorCompression::retain(), true, 96, std::nullopt, 200},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto im = c.jpeg_source ? b.add_stream(rgb_dict(200, 200) + " /Filter /DCTDecode", jpeg_data)
                            : b.add_flate_stream(rgb_dict(200, 200), smooth_rgb(200, 200));
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p =
        b.add_page("q " + std::to_string(c.units) + " 0 0 " + std::to_string(c.units) + " 0 0 cm /Im Do Q");
    OptimizeOptions o;
    o.color.compression = c.compression;
    auto run = run_on(b.build(), {{p, 0}}, o);
    ASSERT_TRUE(run.result) << c.what;
    const auto s = quarn_cos::held::stream_of(run.doc.get(im, 0));
    EXPECT_EQ(s->dict.integer("Width"), c.width) << c.what;
    if (c.filter) {
      EXPECT_EQ(s->dict.name("Filter"), *c.filter) << c.what;
    } else {
      // Both counters are unsigned, so a sum of zero proves that neither moved.
      EXPECT_EQ(run.report.images_recompressed + run.report.images_resampled, 0u) << c.what;
    }
  }
}

// The same image without the extra entry would shrink to 100 pixels at this 300 ppi. A colour key
// compares exact sample values, which averaging or JPEG would shift, and an inverted /Decode
// reverses what the samples mean, so either entry keeps the width at 200.
TEST(ImagePass, MasksAndDecodeArraysKeepTheColourPathAway) {
  for (const char* extra : {" /Mask [0 10 0 10 0 10]", " /Decode [1 0 1 0 1 0]"}) {
    PdfBuilder b;
    auto im = b.add_flate_stream(rgb_dict(200, 200) + extra, smooth_rgb(200, 200));
    b.add_resources_entry("/XObject << /Im " + r(im) + " >>");
    auto p = b.add_page("q 48 0 0 48 0 0 cm /Im Do Q");
    auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.doc.get(im, 0)->as_stream()->dict.integer("Width"), 200) << extra;
  }
}

TEST(ImagePass, CancelStopsAtOnce) {
  PdfBuilder b;
  auto a = b.add_flate_stream(rgb_dict(200, 200), smooth_rgb(200, 200));
  auto c = b.add_flate_stream(rgb_dict(200, 200), smooth_rgb(200, 200));
  b.add_resources_entry("/XObject << /A " + r(a) + " /C " + r(c) + " >>");
  auto p = b.add_page("q 48 0 0 48 0 0 cm /A Do /C Do Q");
  // The call before the first image is accepted and the one before the second refused, so the pass
  // ends with an error after one image.
  auto run = run_on(b.build(), {{p, 0}}, OptimizeOptions{}, 1);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().message(), "the optimization was cancelled");
  EXPECT_EQ(run.report.images, 1u);  // the first image was handled before the refusal
}

}  // namespace

}  // namespace QUARN_TEST_FILE
