#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace render_test;

namespace {

RenderRequest pixels_request(std::uint64_t page, float scale) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  return r;
}

std::vector<std::uint8_t> blank_pdf(double w, double h, std::string extra = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", w, h, std::move(extra));
  return b.build();
}

}  // namespace

// Our rasteriser must agree with the reference renderer of the same
// interpreter on real files.
TEST(PageRenderer, CorpusPagesMatchReferenceAt72Dpi) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  int compared = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    PageRenderer renderer(share(quarn_testkit::read_file(f.path)), RenderConfig{});
    const int pages = std::min(f.pages, 2);
    for (int p = 0; p < pages; ++p) {
      const auto out = temp_dir() / "ref.ppm";
      std::filesystem::remove(out);
      if (run("mutool draw -q -r 72 -c rgb -o " + out.string() + " '" + f.path.string() + "' " + std::to_string(p + 1)) !=
          0)
        continue;
      const auto ref = read_ppm(out);
      ASSERT_TRUE(ref) << f.name;
      const auto page = renderer.render(pixels_request(p, 1));
      ASSERT_FALSE(page.error) << f.name << ": " << *page.error;
      EXPECT_LE(std::abs(static_cast<int>(page.width) - ref->width), 1) << f.name;
      EXPECT_LE(std::abs(static_cast<int>(page.height) - ref->height), 1) << f.name;
      const int w = std::min<int>(page.width, ref->width), h = std::min<int>(page.height, ref->height);
      const auto bytes = page.pixels.bytes();
      double diff = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            diff += std::abs(int(bytes[(static_cast<std::size_t>(y) * page.width + x) * 4 + c]) -
                             int(ref->data[(static_cast<std::size_t>(y) * ref->width + x) * 3 + c]));
      const double mean = diff / (static_cast<double>(w) * h * 3 * 255);
      EXPECT_LT(mean, 0.01) << f.name << " page " << p + 1;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10);
}

TEST(PageRenderer, WholePageScaleLimits) {
  PageRenderer a4(share(blank_pdf(595.2756, 841.8898)), RenderConfig{});
  struct Case {
    float scale;
    std::uint32_t width, height;
  };
  // Scale 0, negative and NaN render at the largest allowed scale (≈ 9.73).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& c : std::vector<Case>{{0, 5793, 8192}, {-2, 5793, 8192}, {nan, 5793, 8192}, {1, 596, 842},
                                         {100, 5793, 8192}}) {
    const auto page = a4.render(pixels_request(0, c.scale));
    ASSERT_FALSE(page.error) << *page.error;
    EXPECT_EQ(page.width, c.width) << c.scale;
    EXPECT_EQ(page.height, c.height) << c.scale;
    EXPECT_EQ(page.pixels.bytes().size(), std::size_t(c.width) * c.height * 4);
  }
}

TEST(PageRenderer, StrictScaleRefusesOutOfRangeScales) {
  RenderConfig config;
  config.strict_scale = true;
  PageRenderer r(share(blank_pdf(595.2756, 841.8898)), config);
  const auto zero = r.render(pixels_request(0, 0));
  ASSERT_TRUE(zero.error);
  EXPECT_EQ(*zero.error, "requested page 1 raster scale 0 exceeds renderer limits (maximum scale 9.730487)");
  EXPECT_EQ(zero.width, 0u);
  const auto big = r.render(pixels_request(0, 20));
  ASSERT_TRUE(big.error);
  EXPECT_EQ(*big.error, "requested page 1 raster scale 20 exceeds renderer limits (maximum scale 9.730487)");
  EXPECT_FALSE(r.render(pixels_request(0, 2)).error);
}

TEST(PageRenderer, TilesAreClamped) {
  PageRenderer r(share(blank_pdf(612, 792)), RenderConfig{});
  struct Case {
    Tile tile;
    float scale;
    std::uint32_t width, height;
  };
  for (const auto& c : std::vector<Case>{{{0, 0, 0, 10}, 1, 1, 10},
                                         {{0, 0, 10000, 10000}, 1, 4096, 4096},
                                         {{100, 100, 64, 32}, 1000, 64, 32}}) {
    auto req = pixels_request(0, c.scale);
    req.tile = c.tile;
    const auto page = r.render(req);
    ASSERT_FALSE(page.error) << *page.error;
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
  }
}

// A tile is exactly the matching region of the whole-page raster.
TEST(PageRenderer, TileMatchesWholePageRegion) {
  PageRenderer r(share(text_pdf({{20, 150, 40, "Tiles"}}, 200, 200)), RenderConfig{});
  const auto whole = r.render(pixels_request(0, 1.5f));
  auto req = pixels_request(0, 1.5f);
  req.tile = Tile{40, 60, 50, 40};
  const auto tile = r.render(req);
  ASSERT_FALSE(whole.error);
  ASSERT_FALSE(tile.error);
  const auto wb = whole.pixels.bytes(), tb = tile.pixels.bytes();
  int differing = 0, ink = 0;
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 50; ++x)
      for (int c = 0; c < 4; ++c) {
        const auto a = wb[((y + 60) * whole.width + x + 40) * 4 + c], b = tb[(y * 50 + x) * 4 + c];
        differing += a != b;
        ink += c == 0 && b < 128;
      }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(ink, 20);
}

TEST(PageRenderer, PageBoxes) {
  // A crop box of zero width counts as an A4 page.
  PageRenderer zero(share(blank_pdf(612, 792, "/CropBox [10 10 10 500]")), RenderConfig{});
  const auto a4 = zero.render(pixels_request(0, 1));
  ASSERT_FALSE(a4.error) << *a4.error;
  EXPECT_EQ(a4.width, 596u);
  EXPECT_EQ(a4.height, 842u);
  // Rotation by a quarter turn swaps the sides.
  PageRenderer rotated(share(blank_pdf(200, 100, "/Rotate 90")), RenderConfig{});
  const auto r = rotated.render(pixels_request(0, 1));
  EXPECT_EQ(r.width, 100u);
  EXPECT_EQ(r.height, 200u);
}

TEST(PageRenderer, FailuresAreSentences) {
  PageRenderer r(share(text_pdf({{72, 700, 12, "Hello"}})), RenderConfig{});
  auto missing = r.render(pixels_request(4, 1));
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(*missing.error, "page 5 does not exist");
  RenderRequest text;
  text.page = 7;
  text.kind = RequestKind::Text;
  EXPECT_EQ(r.render(text).error.value_or(""), "page 8 does not exist");

  PageRenderer junk(share(quarn_testkit::to_bytes("not a pdf at all")), RenderConfig{});
  EXPECT_EQ(junk.render(pixels_request(0, 1)).error.value_or(""), "the document could not be parsed");
  EXPECT_EQ(junk.filtered_text(0, {}).error(), "the document could not be parsed");
}

TEST(PageRenderer, TextRequestsGivePageText) {
  PageRenderer r(share(text_pdf({{72, 700, 12, "Hello world"}})), RenderConfig{});
  RenderRequest req;
  req.kind = RequestKind::Text;
  const auto page = r.render(req);
  ASSERT_FALSE(page.error) << *page.error;
  ASSERT_TRUE(page.text);
  EXPECT_EQ(page.text->plain_text(), "Hello world");
  EXPECT_EQ(page.width, 0u);
  EXPECT_TRUE(page.pixels.empty());
}

// Every encrypted document is refused, also when /Encrypt is not in the last
// 8 KiB (linearized files) and when the password is empty.
TEST(PageRenderer, EncryptedDocumentsAreRefused) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.encrypted) files.push_back(f.path);
  std::vector<std::uint8_t> padded;
  {
    // A long page so the first-page trailer of a linearized file lies far
    // from the end.
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    for (int i = 0; i < 3; ++i) b.add_page("BT /F1 12 Tf 72 700 Td (page) Tj ET\n" + std::string(20000, ' '));
    padded = b.build();
  }
  const auto plain = write_temp("plain.pdf", padded);
  const auto dir = temp_dir();
  if (run("qpdf --encrypt '' '' 256 -- " + plain.string() + " " + (dir / "enc.pdf").string()) == 0) {
    files.push_back(dir / "enc.pdf");
    if (run("qpdf --encrypt '' '' 256 -- --linearize " + plain.string() + " " + (dir / "enc-lin.pdf").string()) == 0) {
      files.push_back(dir / "enc-lin.pdf");
      // Padding after the end keeps /Encrypt out of the last 8 KiB.
      auto padded_enc = quarn_testkit::read_file(dir / "enc-lin.pdf");
      padded_enc.insert(padded_enc.end(), 9000, ' ');
      write_temp("enc-lin-padded.pdf", padded_enc);
      files.push_back(dir / "enc-lin-padded.pdf");
    }
  }
  ASSERT_GE(files.size(), 2u);
  for (const auto& path : files) {
    PageRenderer r(share(quarn_testkit::read_file(path)), RenderConfig{});
    EXPECT_EQ(r.render(pixels_request(0, 1)).error.value_or(""), "the document could not be parsed") << path;
  }
  PageRenderer ok(share(padded), RenderConfig{});
  EXPECT_FALSE(ok.render(pixels_request(0, 1)).error);
}

// A renderer given back each raster draws the next page over its storage:
// a smaller page after a larger one, and a larger after a smaller, come out
// as a fresh renderer draws them, nothing of the page before left behind.
TEST(PageRenderer, ARecycledRasterDrawsTheNextPageAsAFreshOne) {
  quarn_testkit::PdfBuilder b;
  b.add_page("0 0 0 rg 0 0 300 200 re f", 300, 200);
  b.add_page("", 100, 50);
  b.add_page("1 0 0 rg 10 10 50 50 re f", 300, 200);
  b.add_page("", 300, 200);
  const auto bytes = share(b.build());
  PageRenderer recycling(bytes, RenderConfig{});
  for (std::uint64_t page = 0; page < 4; ++page) {
    auto drawn = recycling.render(pixels_request(page, 1));
    ASSERT_FALSE(drawn.error) << *drawn.error;
    const auto fresh = PageRenderer(bytes, RenderConfig{}).render(pixels_request(page, 1));
    ASSERT_FALSE(fresh.error) << *fresh.error;
    EXPECT_EQ(drawn.width, fresh.width) << "page " << page + 1;
    EXPECT_EQ(drawn.height, fresh.height) << "page " << page + 1;
    const auto a = drawn.pixels.bytes(), f = fresh.pixels.bytes();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), f.begin(), f.end())) << "page " << page + 1;
    recycling.recycle(std::move(drawn.pixels));
  }
}

// A page for a writer of image files is drawn into three bytes a pixel
// only where those are the colours of the RGBA words with the alpha
// dropped: anti-aliased strokes and text, a translucent fill and an opaque
// shading go straight onto the page; a page group, a translucent shading
// and a soft-masked image are composited, and such pages stay in words.
TEST(PageRenderer, RgbPagesHoldTheColoursOfOpaqueWords) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  const std::uint32_t mask_form = b.reserve();
  b.set_stream(mask_form, "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >>",
               "0.6 g 10 10 120 60 re f");
  b.add_resources_entry(
      "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Soft << /SMask << /S /Luminosity /G " + std::to_string(mask_form) +
      " 0 R >> >> >> "
      "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>");
  const std::string drawn =
      "q 0.7 w 0 0.5 0 RG 3 3 m 197 61 l 10 97 l S 1 0 0 1 0 0 cm "
      "q 20 20 80 40 re W n /Sh sh Q "
      "q /Half gs 0 0 1 rg 60 10 70 70 re f Q "
      "BT /F1 13 Tf 0.3 0.2 0.1 rg 1 0 0.3 1 17 71 Tm (Quarn jig) Tj ET Q";
  struct Case {
    std::string content, extra;
    bool rgb;
  };
  const Case cases[] = {
      {drawn, "", true},
      {drawn, "/Group << /S /Transparency /CS /DeviceRGB >>", false},
      {"/Half gs /Sh sh " + drawn, "", false},
      {"/Soft gs 0 0.6 0 rg 0 0 200 100 re f " + drawn, "", false},
  };
  for (const auto& c : cases) b.add_page(c.content, 200, 100, c.extra);
  const auto bytes = share(b.build());
  PageRenderer words(bytes, RenderConfig{}), packed(bytes, RenderConfig{});
  for (std::uint64_t page = 0; page < std::size(cases); ++page) {
    for (float scale : {1.0f, 2.3f}) {
      const auto a = words.render(pixels_request(page, scale));
      auto p = packed.render_rgb(pixels_request(page, scale));
      ASSERT_FALSE(a.error) << *a.error;
      ASSERT_FALSE(p.error) << *p.error;
      ASSERT_EQ(p.pixels.width(), a.pixels.width());
      ASSERT_EQ(p.pixels.height(), a.pixels.height());
      EXPECT_EQ(p.pixels.rgb(), cases[page].rgb) << "page " << page + 1;
      // Packed, the words were opaque (a composited page may come out a
      // shade short of it, which its file then keeps).
      const auto rgba = a.pixels.bytes();
      std::vector<std::uint8_t> expected(rgba.begin(), rgba.end());
      if (p.pixels.rgb()) {
        expected.clear();
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
          ASSERT_EQ(rgba[i + 3], 255) << "page " << page + 1;
          expected.insert(expected.end(), rgba.begin() + i, rgba.begin() + i + 3);
        }
      }
      const auto got = p.pixels.bytes();
      EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end()))
          << "page " << page + 1 << " at scale " << scale;
      // Recycled between layouts, the next page comes out the same.
      packed.recycle(std::move(p.pixels));
    }
  }
}

TEST(PageRenderer, BackgroundsAndHiddenText) {
  const auto bytes = share(text_pdf({{10, 50, 60, "MMMM"}}, 200, 100));
  auto pixel = [](const RenderedPage& p, int x, int y) {
    const auto b = p.pixels.bytes();
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return std::array<int, 4>{b[i], b[i + 1], b[i + 2], b[i + 3]};
  };
  auto dark_pixels = [](const RenderedPage& p) {
    int n = 0;
    const auto b = p.pixels.bytes();
    for (std::size_t i = 0; i < b.size(); i += 4) n += b[i] < 128;
    return n;
  };
  const auto normal = PageRenderer(bytes, RenderConfig{}).render(pixels_request(0, 1));
  EXPECT_EQ(pixel(normal, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_GT(dark_pixels(normal), 100);

  RenderConfig transparent;
  transparent.transparent = true;
  EXPECT_EQ(pixel(PageRenderer(bytes, transparent).render(pixels_request(0, 1)), 0, 0),
            (std::array<int, 4>{0, 0, 0, 0}));

  RenderConfig hidden;
  hidden.hide_text = true;
  EXPECT_EQ(dark_pixels(PageRenderer(bytes, hidden).render(pixels_request(0, 1))), 0);

  RenderConfig reading;
  reading.reading.params = quarn_render::reading::ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true};
  PageRenderer recoloured(bytes, reading);
  const auto dark = recoloured.render(pixels_request(0, 1));
  EXPECT_EQ(pixel(dark, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  int yellow = 0;
  const auto b = dark.pixels.bytes();
  for (std::size_t i = 0; i < b.size(); i += 4) yellow += b[i] > 200 && b[i + 1] > 200 && b[i + 2] < 50;
  EXPECT_GT(yellow, 100);
  // A filled form field: black text on a white box. The box clears to the
  // reading background like the page, so its value still reads in yellow.
  quarn_testkit::PdfBuilder field;
  field.add_font("F1", "Helvetica");
  field.add_page("1 1 1 rg 0 0 200 100 re f BT /F1 60 Tf 0 g 10 20 Td (MMMM) Tj ET", 200, 100);
  const auto filled = PageRenderer(share(field.build()), reading).render(pixels_request(0, 1));
  EXPECT_EQ(pixel(filled, 2, 2), (std::array<int, 4>{0, 0, 0, 255}));
  int on_box = 0;
  const auto fb = filled.pixels.bytes();
  for (std::size_t i = 0; i < fb.size(); i += 4) on_box += fb[i] > 200 && fb[i + 1] > 200 && fb[i + 2] < 50;
  EXPECT_GT(on_box, 100);
  // A plain render ignores the reading colours.
  auto plain = pixels_request(0, 1);
  plain.variant = kPlainRenderBit;
  EXPECT_EQ(pixel(recoloured.render(plain), 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(PageRenderer, OpenErrorSentences) {
  EXPECT_EQ((OpenError{OpenError::Kind::Unreadable, "bad xref"}).message(), "the file is not a readable PDF: bad xref");
  EXPECT_EQ((OpenError{OpenError::Kind::Encrypted, "the document is encrypted"}).message(), "the document is encrypted");
}

TEST(PageRenderer, PanicMessagesNameWhatWasCaught) {
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "out of memory"},
      {std::make_exception_ptr(std::runtime_error("boom")), "boom"},
      {std::make_exception_ptr(std::runtime_error("")), "unknown panic"},
      {std::make_exception_ptr(std::string("text")), "text"},
      {std::make_exception_ptr(42), "unknown panic"},
      {nullptr, "unknown panic"},
  };
  for (const auto& [payload, text] : cases) EXPECT_EQ(panic_message(payload), text);
}

// An encryption check that fails can't show the file is not encrypted: the
// file is refused, the failure is logged, and every request answers that
// the document could not be parsed.
TEST(PageRenderer, EncryptionCheckThatFailsRefusesTheFile) {
  std::vector<std::string> logged;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    if (r.level == quarn_platform::log::Level::Error) logged.emplace_back(r.message);
  });
  quarn_render::raster::testing::set_encryption_check_hook([] { throw std::bad_alloc(); });
  const auto bytes = share(blank_pdf(100, 100));
  PageRenderer renderer(bytes, RenderConfig{});
  auto failed = parse_reporting(bytes);
  quarn_render::raster::testing::set_encryption_check_hook(nullptr);
  quarn_platform::log::set_sink({});

  const std::string sentence = "checking for encryption failed unexpectedly (out of memory)";
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), sentence);
  EXPECT_EQ(renderer.render(pixels_request(0, 1)).error.value_or(""), "the document could not be parsed");
  EXPECT_EQ(renderer.filtered_text(0, {}).error(), "the document could not be parsed");
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find(sentence), std::string::npos) << logged[0];
  // With the check working again the same bytes render.
  EXPECT_FALSE(PageRenderer(bytes, RenderConfig{}).render(pixels_request(0, 1)).error);
}

// A caller's parse of the same bytes stands in for the renderer's own: the
// pages drawn are the same, and the renderer keeps no hold on it.
TEST(PageRenderer, GivenParseDrawsTheSamePages) {
  std::vector<quarn_testkit::Bytes> files{blank_pdf(100, 60), blank_pdf(40, 80, "/Rotate 90")};
  for (const auto& f : quarn_testkit::corpus_files())
    if (!f.encrypted && files.size() < 8) files.push_back(quarn_testkit::read_file(f.path));
  for (const auto& file : files) {
    const auto bytes = share(file);
    auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
    ASSERT_TRUE(doc);
    RenderConfig config;
    config.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*doc));
    std::weak_ptr<const quarn_cos::document::Document> held = config.parsed;
    PageRenderer given(bytes, std::move(config));
    EXPECT_TRUE(held.expired());
    PageRenderer own(bytes, RenderConfig{});
    for (std::uint64_t p = 0; p < 2; ++p) {
      const auto a = given.render(pixels_request(p, 0.5f)), b = own.render(pixels_request(p, 0.5f));
      EXPECT_EQ(a.error, b.error);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_TRUE(std::ranges::equal(a.pixels.bytes(), b.pixels.bytes())) << "page " << p + 1;
    }
  }
}

TEST(PageRenderer, WarningsAreListedOncePerKind) {
  auto sink = std::make_shared<Warnings>();
  const auto settings = warning_settings(RenderConfig{}.settings(), sink);
  for (std::uint8_t code : {0, 1, 3, 2, 3, 7, 2}) (*settings.warning_hook)(code);
  EXPECT_EQ(sink->list, (std::vector<RenderWarning>{RenderWarning::FallbackColour, RenderWarning::ContentSkipped}));
  EXPECT_EQ(warning_sentence(RenderWarning::ContentSkipped), "content past the page's safety budget was skipped");
}

// A set cancel flag stops the interpreter; the outcome is a plain failure,
// not a crash.
TEST(PageRenderer, CancelFlagStopsARender) {
  const auto parsed = parse(share(text_pdf({{72, 700, 12, "Cancelled"}})));
  ASSERT_TRUE(parsed);
  auto pages = open_interpreter(parsed);
  ASSERT_TRUE(pages);
  RenderConfig config;
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  for (auto kind : {RequestKind::Pixels, RequestKind::Text}) {
    auto request = pixels_request(0, 1);
    request.kind = kind;
    const auto outcome = render_page(*pages, config.settings(cancel), config, request);
    const auto* failure = std::get_if<RenderFailure>(&outcome);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->crashed);
  }
  cancel->store(false);
  const auto again = render_page(*pages, config.settings(cancel), config, pixels_request(0, 1));
  const auto* failure = std::get_if<RenderFailure>(&again);
  EXPECT_FALSE(failure) << failure->message;
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// An error the interpreter raises on an existing page is a failure to read or
// draw that page, not a missing page: a widget whose field parents loop
// stops both the drawing and the text walk. The page after it still renders
// from the document opened afresh.
TEST(PageRenderer, InterpreterErrorsNameThePage) {
  quarn_testkit::PdfBuilder b;
  const auto widget = b.reserve();
  const auto field = b.reserve();
  b.set(field, "<< /Kids [" + std::to_string(widget) + " 0 R] /Parent " + std::to_string(widget) + " 0 R >>");
  b.set(widget, "<< /Type /Annot /Subtype /Widget /Rect [0 0 100 100] /Parent " + std::to_string(field) + " 0 R >>");
  b.add_page("", 200, 200, "/Annots [" + std::to_string(widget) + " 0 R]");
  b.add_page("0 0 m 10 10 l S", 200, 200);
  PageRenderer r(share(b.build()), RenderConfig{});

  const auto drawn = r.render(pixels_request(0, 1));
  ASSERT_TRUE(drawn.error);
  EXPECT_TRUE(drawn.error->starts_with("page 1 could not be drawn: ")) << *drawn.error;
  EXPECT_TRUE(drawn.pixels.empty());
  EXPECT_EQ(drawn.width, 0u);

  RenderRequest text;
  text.kind = RequestKind::Text;
  const auto read = r.render(text);
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.error->starts_with("page 1 could not be read: ")) << *read.error;
  EXPECT_FALSE(read.text);

  const auto next = r.render(pixels_request(1, 1));
  EXPECT_FALSE(next.error) << next.error.value_or("");
  EXPECT_EQ(next.width, 200u);
}

}  // namespace QUARN_TEST_FILE
