// Page-image encoders, the resolution and worker rules, and the ordered
// worker loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <map>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "quarn_create/picture.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace exports = quarn_engine::exports;
using exports::Bytes;

namespace {

Bytes raster(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  Bytes out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), px.begin(), px.end());
  return out;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<std::string> png_chunks(const Bytes& png) {
  std::vector<std::string> names;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    names.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
    at += 12 + be32(png, at);
  }
  return names;
}

std::array<int, 4> first_pixel(const Bytes& file) {
  auto back = quarn_create::picture::rgba(file, 1 << 24);
  EXPECT_TRUE(back) << back.error();
  if (!back) return {};
  return {back->pixels[0], back->pixels[1], back->pixels[2], back->pixels[3]};
}

// The little-endian TIFF's first IFD entries as tag -> first value.
std::map<int, std::uint32_t> tiff_tags(const Bytes& t) {
  auto u16 = [&](std::size_t at) { return std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::map<int, std::uint32_t> tags;
  const std::size_t ifd = u32(4);
  for (std::uint32_t k = 0, n = u16(ifd); k < n; ++k) {
    const std::size_t e = ifd + 2 + k * 12;
    const std::uint32_t type = u16(e + 2), count = u32(e + 4);
    std::uint32_t value = type == 3 && count == 1 ? u16(e + 8) : u32(e + 8);
    if (type == 5)  // a rational, kept in thousandths
      value = static_cast<std::uint32_t>(std::lround(u32(value) * 1000.0 / std::max<std::uint32_t>(u32(value + 4), 1)));
    tags[static_cast<int>(u16(e))] = value;
  }
  return tags;
}

// The numerator and denominator of a one-value rational entry, as stored.
std::pair<std::uint32_t, std::uint32_t> tiff_rational(const Bytes& t, int tag) {
  auto u16 = [&](std::size_t at) { return std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t ifd = u32(4);
  for (std::uint32_t k = 0, n = u16(ifd); k < n; ++k) {
    const std::size_t e = ifd + 2 + k * 12;
    if (int(u16(e)) == tag && u16(e + 2) == 5) return {u32(u32(e + 8)), u32(u32(e + 8) + 4)};
  }
  return {0, 0};
}

}  // namespace

TEST(PageEncoders, RasterCheckNamesWhatIsWrong) {
  struct Case {
    std::uint32_t w, h;
    std::size_t length;
    std::string message;
  } cases[] = {
      {0, 5, 0, "a 0×5 raster has no pixels"},
      {100, 100, 39'996, "a 100×100 raster is 40000 bytes of RGBA, got 39996"},
      {0x80000000u, 0x80000000u, 16, "a 2147483648×2147483648 raster is too large"},
  };
  for (const auto& c : cases) {
    Bytes px(std::min<std::size_t>(c.length, 40'000));
    EXPECT_EQ(exports::check_raster(c.w, c.h, c.length).error(), c.message);
    for (auto format : {exports::ImageFormat::Png, exports::ImageFormat::Jpeg, exports::ImageFormat::Tiff})
      if (c.length == px.size()) {
        EXPECT_EQ(exports::encode_image(format, c.w, c.h, px, 85, 72).error(), c.message);
      }
  }
}

TEST(PageEncoders, PngKeepsAlphaOnlyWhereNeededAndUndoesPremultiplication) {
  struct Case {
    std::array<std::uint8_t, 4> px;
    std::uint8_t colour_type;  // IHDR: 2 RGB, 6 RGBA
    std::array<int, 4> back;
  } cases[] = {
      {{10, 20, 30, 255}, 2, {10, 20, 30, 255}},
      {{64, 0, 0, 128}, 6, {128, 0, 0, 128}},
      {{0, 0, 0, 0}, 6, {0, 0, 0, 0}},
      {{254, 254, 254, 254}, 6, {255, 255, 255, 254}},
  };
  for (const auto& c : cases) {
    auto png = exports::encode_png(7, 5, raster(7, 5, c.px));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ((*png)[25], c.colour_type) << int(c.px[3]);
    EXPECT_EQ(first_pixel(*png), c.back) << int(c.px[3]);
    // No resolution, gamma, colour-space or text chunk: the file has no dpi.
    EXPECT_EQ(png_chunks(*png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
  // One translucent pixel keeps the alpha of the whole image.
  auto mixed = raster(4, 4, {1, 2, 3, 255});
  mixed[4 * 9 + 3] = 254;
  EXPECT_EQ((*exports::encode_png(4, 4, mixed))[25], 6);
}

TEST(PageEncoders, JpegAndTiffAreFlattenedOntoWhite) {
  struct Case {
    std::array<std::uint8_t, 4> px;
    std::array<int, 3> rgb;
  } cases[] = {{{64, 0, 0, 128}, {191, 127, 127}}, {{0, 0, 0, 0}, {255, 255, 255}}, {{9, 99, 199, 255}, {9, 99, 199}}};
  for (const auto& c : cases) {
    const auto px = raster(16, 16, c.px);
    auto tif = exports::encode_tiff(16, 16, px, 300);
    ASSERT_TRUE(tif) << tif.error();
    EXPECT_EQ(first_pixel(*tif), (std::array<int, 4>{c.rgb[0], c.rgb[1], c.rgb[2], 255}));
    auto jpg = exports::encode_jpeg(16, 16, px, 100, 300);
    ASSERT_TRUE(jpg) << jpg.error();
    const auto got = first_pixel(*jpg);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.rgb[k], 3) << k;
  }
}

TEST(PageEncoders, JpegQualityAndDensityAreHeldToTheirRanges) {
  const auto px = raster(8, 8, {200, 100, 50, 255});
  EXPECT_EQ(*exports::encode_jpeg(8, 8, px, 0, 72), *exports::encode_jpeg(8, 8, px, 1, 72));
  EXPECT_EQ(*exports::encode_jpeg(8, 8, px, 250, 72), *exports::encode_jpeg(8, 8, px, 100, 72));
  EXPECT_NE(*exports::encode_jpeg(8, 8, px, 10, 72), *exports::encode_jpeg(8, 8, px, 100, 72));
  auto jpg = *exports::encode_jpeg(8, 8, px, 85, 299.99999);
  ASSERT_EQ(std::string(jpg.begin() + 6, jpg.begin() + 10), "JFIF");
  EXPECT_EQ(jpg[13], 1);  // dots per inch
  EXPECT_EQ(jpg[14] * 256 + jpg[15], 300);
  EXPECT_EQ(jpg[16] * 256 + jpg[17], 300);
}

TEST(PageEncoders, TiffIsLzwRgbInMillionByteStrips) {
  struct Case {
    std::uint32_t w, h;
    std::uint32_t rows;
  } cases[] = {{1, 3, 333'334}, {1000, 2, 334}};
  for (const auto& c : cases) {
    auto tif = exports::encode_tiff(c.w, c.h, raster(c.w, c.h, {1, 2, 3, 255}), 299.99999);
    ASSERT_TRUE(tif) << tif.error();
    ASSERT_EQ(std::string(tif->begin(), tif->begin() + 2), "II");
    auto tags = tiff_tags(*tif);
    EXPECT_EQ(tags[259], 5u);  // LZW
    EXPECT_EQ(tags[277], 3u);  // samples per pixel
    EXPECT_EQ(tags[262], 2u);  // RGB
    EXPECT_EQ(tags[278], c.rows);
    EXPECT_EQ(tags[296], 2u);          // inch
    EXPECT_EQ(tags[282], 300'000u);    // 300 dpi, in thousandths
    EXPECT_EQ(tags.count(317) ? tags[317] : 1u, 1u);  // no predictor
  }
  // Both resolutions are kept to hundredths of a dot per inch, written as
  // such: 300 dpi as 30000/100, and a resolution no float holds exactly
  // keeps its hundredths.
  const std::pair<double, std::uint32_t> resolutions[] = {{299.99999, 30000}, {72.33, 7233}, {1199.99, 119999}};
  for (const auto& [dpi, hundredths] : resolutions) {
    auto tif = exports::encode_tiff(4, 4, raster(4, 4, {1, 2, 3, 255}), dpi);
    ASSERT_TRUE(tif) << tif.error();
    for (int tag : {282, 283})
      EXPECT_EQ(tiff_rational(*tif, tag), std::make_pair(hundredths, 100u)) << dpi << " " << tag;
  }
}

// A raster the caller lets go is un-premultiplied or flattened where it
// lies: every format's file is the one made from a copy, for rasters
// opaque, translucent, clear and mixed, small and large enough to be
// compressed in blocks on several threads; a raster that is not RGBA of
// its size is refused with the same sentence.
TEST(PageEncoders, EncodingOverTheRasterWritesTheSameFile) {
  auto varied = [](std::uint32_t w, std::uint32_t h) {
    Bytes px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      const auto k = static_cast<std::uint32_t>(i / 4);
      const std::uint8_t a = static_cast<std::uint8_t>(k % 7 == 0 ? 0 : k % 5 == 0 ? 255 : 40 + k % 200);
      for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint8_t>((k * (c + 3) + k / w) % (a + 1u));
      px[i + 3] = a;
    }
    return px;
  };
  struct Case {
    const char* name;
    std::uint32_t w, h;
    Bytes px;
  } cases[] = {
      {"opaque", 9, 4, raster(9, 4, {10, 20, 30, 255})},
      {"translucent", 9, 4, raster(9, 4, {64, 0, 0, 128})},
      {"clear", 3, 3, raster(3, 3, {0, 0, 0, 0})},
      {"mixed", 31, 17, varied(31, 17)},
      {"mixed, in blocks", 700, 900, varied(700, 900)},
  };
  for (auto& c : cases) {
    for (auto format : {exports::ImageFormat::Png, exports::ImageFormat::Jpeg, exports::ImageFormat::Tiff}) {
      for (unsigned threads : {1u, 3u, exports::kEncodeHereInBlocks}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << exports::extension_of(format) << ", " << threads);
        auto copied = exports::encode_image(format, c.w, c.h, c.px, 90, 150, threads);
        ASSERT_TRUE(copied) << copied.error();
        Bytes mine = c.px;
        auto over = exports::encode_image_over(format, c.w, c.h, mine, 90, 150, threads);
        ASSERT_TRUE(over) << over.error();
        EXPECT_TRUE(*over == *copied);
      }
    }
  }
  Bytes short_raster(4 * 4 * 4 - 1);
  for (auto format : {exports::ImageFormat::Png, exports::ImageFormat::Jpeg, exports::ImageFormat::Tiff})
    EXPECT_EQ(exports::encode_image_over(format, 4, 4, short_raster, 85, 72).error(),
              exports::encode_image(format, 4, 4, short_raster, 85, 72).error());
}

// An opaque page's three colour bytes a pixel make the file its RGBA words
// make, in every format and on any count of threads; a buffer that is not
// width x height x 3 bytes is refused.
TEST(PageEncoders, ThreeBytesAPixelWriteTheOpaqueRastersFile) {
  auto opaque = [](std::uint32_t w, std::uint32_t h) {
    Bytes px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      const auto k = static_cast<std::uint32_t>(i / 4);
      for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint8_t>((k * (c + 3) + k / w) % 251);
      px[i + 3] = 255;
    }
    return px;
  };
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{9, 4}, {700, 900}};
  for (const auto& [w, h] : sizes) {
    const Bytes rgba = opaque(w, h);
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    for (auto format : {exports::ImageFormat::Png, exports::ImageFormat::Jpeg, exports::ImageFormat::Tiff}) {
      for (unsigned threads : {1u, 3u, exports::kEncodeHereInBlocks}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << ", " << exports::extension_of(format) << ", " << threads);
        auto words = exports::encode_image(format, w, h, rgba, 90, 150, threads);
        ASSERT_TRUE(words) << words.error();
        auto packed = exports::encode_rgb(format, w, h, rgb, 90, 150, threads);
        ASSERT_TRUE(packed) << packed.error();
        EXPECT_TRUE(*packed == *words);
      }
    }
  }
  const Bytes short_rgb(4 * 4 * 3 - 1);
  EXPECT_EQ(exports::encode_rgb(exports::ImageFormat::Png, 4, 4, short_rgb, 85, 72).error(),
            "a 4×4 raster is 48 bytes of RGB, got 47");
  EXPECT_EQ(exports::encode_rgb(exports::ImageFormat::Png, 0, 4, {}, 85, 72).error(), "a 0×4 raster has no pixels");
}

// An image encoded on its worker alone is the file several threads make,
// whether it is large enough to be cut in blocks or not; one thread of
// libpng's makes another file of the same pixels.
TEST(PageEncoders, EncodingHereInBlocksWritesTheFileOfSeveralThreads) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    bool blocks;
  } cases[] = {{"small", 40, 30, false}, {"in blocks", 1240, 1754, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes px(std::size_t(c.w) * c.h * 4, 255);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = static_cast<std::uint8_t>((i / 4) % c.w * 7 + (i / 4) / c.w);
    auto here = exports::encode_png(c.w, c.h, px, exports::kEncodeHereInBlocks);
    auto several = exports::encode_png(c.w, c.h, px, 4);
    auto alone = exports::encode_png(c.w, c.h, px, 1);
    ASSERT_TRUE(here && several && alone);
    EXPECT_TRUE(*here == *several);
    EXPECT_EQ(*here == *alone, !c.blocks);
    auto back = quarn_create::picture::rgba(*here, 1 << 26);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->pixels[4 * (c.w + 3)], px[4 * (c.w + 3)]);
  }
}

TEST(PageResolution, LimitsOfSideAreaAndRequest) {
  exports::ExportSource source;
  source.sizes = {{612, 792}, {1000, 1000}, {612, 14'400}};
  struct Case {
    std::size_t page;
    double dpi, used;
  } cases[] = {
      {0, 300, 300},          {0, 1200, 8192.0 / 792 * 72}, {1, 1200, 576},  {2, 72, 40.96},
      {0, 5, 18},             {0, 5000, 8192.0 / 792 * 72}, {7, 5000, 1200}, {7, 5, 18},
      {0, std::nan(""), 18},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(exports::dpi_used(source, c.page, c.dpi), c.used, 0.01) << c.page << " " << c.dpi;
  // The drawn size at 300 dpi: 2550 x 3300.
  const double s = exports::dpi_used(source, 0, 300) / 72;
  EXPECT_EQ(std::ceil(float(612 * s) - 1e-3f), 2550);
}

TEST(PageResolution, WorkersFitTheProcessorsAndOneGigabyte) {
  exports::ExportSource source;
  source.sizes.assign(20, {595.28f, 841.89f});
  const std::size_t one[] = {0};
  EXPECT_EQ(exports::image_workers(source, one, 600), 1u);
  std::vector<std::size_t> all(20);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  // One processor stays with the caller; never fewer than one worker.
  const std::size_t spare = std::max<std::size_t>(quarn_platform::thread::usable_cpus(), 1) - 1;
  auto expected = [&](std::size_t most) { return std::max<std::size_t>(1, std::min({spare, std::size_t{8}, most})); };
  // 4961 x 7016 pixels a page at 600 dpi: three fit in 1 GiB at 8 bytes.
  EXPECT_EQ(exports::image_workers(source, all, 600), expected(3));
  EXPECT_EQ(exports::image_workers(source, all, 72), expected(20));
  const std::size_t two[] = {0, 1};
  EXPECT_EQ(exports::image_workers(source, two, 72), expected(2));
}

// ---- the ordered worker loop ----

struct Run {
  std::vector<std::size_t> written;
  std::expected<void, std::string> outcome;
};

Run run(std::vector<std::size_t> pages, std::size_t workers, const exports::DrawImage& draw) {
  Run r;
  r.outcome = exports::run_ordered(pages, workers, draw, [&](std::size_t page, const Bytes& bytes) {
    EXPECT_EQ(bytes, Bytes{static_cast<std::uint8_t>(page)});
    r.written.push_back(page);
    return std::expected<void, std::string>{};
  });
  return r;
}

TEST(OrderedImages, WritesInListOrderWhateverOrderPagesFinish) {
  const std::vector<std::size_t> pages = {5, 3, 3, 0, 9, 1, 2, 8};
  auto draw = [&](std::size_t, std::size_t i) -> std::expected<Bytes, std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(pages[i] % 3 * 5));
    return Bytes{static_cast<std::uint8_t>(pages[i])};
  };
  for (std::size_t workers : {1, 2, 4}) {
    auto r = run(pages, workers, draw);
    ASSERT_TRUE(r.outcome) << r.outcome.error();
    EXPECT_EQ(r.written, pages) << workers;  // the page listed twice is written twice
  }
}

TEST(OrderedImages, OneWorkerDrawsOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  auto r = run({0, 1, 2}, 1, [&](std::size_t worker, std::size_t i) -> std::expected<Bytes, std::string> {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(worker, 0u);
    return Bytes{static_cast<std::uint8_t>(i)};
  });
  EXPECT_TRUE(r.outcome);
}

TEST(OrderedImages, ASlowFirstPageHoldsTheWindowAtTheWorkerCount) {
  std::atomic<std::size_t> highest{0};
  std::atomic<std::size_t> seen_while_slow{0};
  std::vector<std::size_t> pages(12);
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
  auto r = run(pages, 4, [&](std::size_t, std::size_t i) -> std::expected<Bytes, std::string> {
    std::size_t h = highest.load();
    while (i > h && !highest.compare_exchange_weak(h, i)) {
    }
    if (i == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      seen_while_slow = highest.load();
    }
    return Bytes{static_cast<std::uint8_t>(i)};
  });
  ASSERT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_EQ(seen_while_slow.load(), 3u);  // positions 0-3 only; 4 waited for 0 to be written
  EXPECT_EQ(r.written, pages);
}

// Bounded by memory, the pages after a slow first one go on while what they
// hold (10 bytes each while drawn, then their images) fits in the budget;
// the next page to write starts whatever it costs.
TEST(OrderedImages, ASlowFirstPageHoldsThePagesInFlightByTheirMemory) {
  struct Case {
    std::uint64_t cost, image, budget;
    std::size_t begun_while_slow;  // pages begun by the time the first one is drawn
  } cases[] = {
      {10, 1, 35, 12},  // small images: every page goes on
      {10, 10, 35, 3},  // the first page drawing and two images leave no room
      {100, 1, 35, 1},  // no page fits: each starts as the next to write
  };
  for (const auto& c : cases) {
    std::atomic<std::size_t> begun{0};
    std::atomic<std::size_t> seen_while_slow{0};
    std::vector<std::size_t> pages(12);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    exports::InFlight bound{[&](std::size_t) { return c.cost; }, c.budget};
    std::vector<std::size_t> written;
    auto outcome = exports::run_ordered(
        pages, 4,
        [&](std::size_t, std::size_t i) -> std::expected<Bytes, std::string> {
          ++begun;
          if (i == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            seen_while_slow = begun.load();
          }
          return Bytes(static_cast<std::size_t>(c.image), static_cast<std::uint8_t>(i));
        },
        [&](std::size_t page, const Bytes& bytes) -> std::expected<void, std::string> {
          EXPECT_EQ(bytes, Bytes(static_cast<std::size_t>(c.image), static_cast<std::uint8_t>(page)));
          written.push_back(page);
          return {};
        },
        &bound);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(seen_while_slow.load(), c.begun_while_slow) << c.cost << " " << c.image;
    EXPECT_EQ(written, pages);
  }
}

TEST(OrderedImages, TheFirstFailureInListOrderEndsTheRun) {
  struct Case {
    std::size_t workers;
    std::size_t failing;  // position
    bool crash;
    std::string error;
  } cases[] = {
      {4, 3, false, "page 4 does not exist"},
      {1, 3, false, "page 4 does not exist"},
      {3, 2, true, "page 3: the export crashed"},
      {1, 0, true, "page 1: the export crashed"},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> pages(10);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    auto r = run(pages, c.workers, [&](std::size_t, std::size_t i) -> std::expected<Bytes, std::string> {
      // Later pages fail too, and faster: the earliest failure still wins.
      if (i >= c.failing) {
        if (i == c.failing) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (c.crash) throw std::runtime_error("boom");
        return std::unexpected("page " + std::to_string(i + 1) + " does not exist");
      }
      return Bytes{static_cast<std::uint8_t>(i)};
    });
    ASSERT_FALSE(r.outcome);
    EXPECT_EQ(r.outcome.error(), c.error) << c.workers;
    EXPECT_EQ(r.written, std::vector<std::size_t>(pages.begin(), pages.begin() + c.failing)) << c.workers;
  }
}

TEST(OrderedImages, AWriterErrorStopsTheWorkers) {
  std::atomic<std::size_t> drawn{0};
  std::vector<std::size_t> pages(40, 0);
  auto outcome = exports::run_ordered(
      pages, 3,
      [&](std::size_t, std::size_t) -> std::expected<Bytes, std::string> {
        ++drawn;
        return Bytes{0};
      },
      [&](std::size_t, const Bytes&) -> std::expected<void, std::string> { return std::unexpected("disk full"); });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "disk full");
  EXPECT_LE(drawn.load(), 3u);  // only the window was drawn
}

// Page 31 of GeoTopo comes out otherwise at some anti-aliased edges of its
// strokes when the interpreter draws it directly than when it draws a
// recording of it. A page drawn alone, one drawn while another view of the
// parse is open (as the desktop's pool and the export's workers draw) and
// the exported file for any count of workers are the same image.
TEST(OrderedImages, APageIsTheSameImageAloneBesideOtherViewsAndForAnyWorkerCount) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file not present";
  quarn_engine::session::Session s;
  auto id = s.open("geotopo.pdf", std::nullopt, engine_test::shared(quarn_testkit::read_file(path)));
  ASSERT_TRUE(id.has_value());
  const auto source = exports::export_source(*s.get(*id));
  ASSERT_TRUE(source.parsed);
  constexpr std::size_t kPage = 30;
  namespace raster = quarn_render::raster;
  raster::RenderRequest request;
  request.page = kPage;
  request.scale = 150.0f / 72.0f;
  auto encoded = [&](raster::RenderedPage page) {
    EXPECT_FALSE(page.error) << *page.error;
    return exports::encode_png(page.pixels.width(), page.pixels.height(), page.pixels.bytes(), 2).value_or(Bytes{});
  };
  auto drawn = [&](bool beside) {
    const auto other = raster::open_interpreter(beside ? source.parsed : nullptr);
    raster::PageRenderer renderer(source.bytes, source.parsed, source.config);
    return encoded(renderer.render(request));
  };
  const Bytes listed = drawn(true), alone = drawn(false);
  ASSERT_FALSE(listed.empty());
  EXPECT_TRUE(alone == listed) << "a view alone draws otherwise than beside another";
  // A renderer of its own parse, as the one-page render command's fallback.
  raster::PageRenderer own(source.bytes, source.config);
  EXPECT_TRUE(encoded(own.render(request)) == listed) << "a parse of its own draws otherwise";
  const auto exporter = exports::Exporter::from_source(source);
  auto single = exporter.image(kPage, 150, exports::ImageFormat::Png, 90);
  ASSERT_TRUE(single) << single.error();
  struct Case {
    std::vector<std::size_t> pages;
    std::size_t workers;
  } cases[] = {{{29, kPage, 31}, 2}, {{kPage, 29}, 8}, {{29, kPage}, 1}, {{kPage}, 1}};
  for (const auto& c : cases) {
    Bytes got;
    auto run = exporter.images_on(c.pages, 150, exports::ImageFormat::Png, 90, c.workers,
                                  [&](std::size_t page, const Bytes& file) -> std::expected<void, std::string> {
                                    if (page == kPage) got = file;
                                    return {};
                                  });
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(got == *single) << c.workers << " workers, " << c.pages.size() << " pages";
  }
}

// However many workers draw them, the pages of a list come back in its
// order, a page listed twice twice, each the same file for every count of
// workers above one.
TEST(OrderedImages, TheFilesAreTheSameInTheSameOrderForAnyWorkerCount) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file not present";
  quarn_engine::session::Session s;
  auto id = s.open("geotopo.pdf", std::nullopt, engine_test::shared(quarn_testkit::read_file(path)));
  ASSERT_TRUE(id.has_value());
  const auto exporter = exports::Exporter::from_source(exports::export_source(*s.get(*id)));
  const std::vector<std::size_t> pages = {30, 0, 9, 30, 2, 7, 1};
  auto export_on = [&](std::size_t workers) {
    std::vector<std::pair<std::size_t, Bytes>> out;
    // 100 dpi: large enough for the rows to be compressed in blocks.
    auto run = exporter.images_on(pages, 100, exports::ImageFormat::Png, 90, workers,
                                  [&](std::size_t page, const Bytes& file) -> std::expected<void, std::string> {
                                    out.emplace_back(page, file);
                                    return {};
                                  });
    EXPECT_TRUE(run) << run.error();
    return out;
  };
  const auto two = export_on(2);
  ASSERT_EQ(two.size(), pages.size());
  for (std::size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(two[k].first, pages[k]) << k;
  EXPECT_TRUE(two[0].second == two[3].second);
  EXPECT_FALSE(two[0].second == two[1].second);
  for (std::size_t workers : {3, 8}) {
    const auto got = export_on(workers);
    ASSERT_EQ(got.size(), pages.size()) << workers;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      EXPECT_EQ(got[k].first, pages[k]) << workers << " workers, position " << k;
      EXPECT_TRUE(got[k].second == two[k].second) << workers << " workers, position " << k;
    }
  }
}

// Drawn on a render pool of one worker and encoded on the calling thread,
// the pages come in list order, a page listed twice twice, each the file
// images_on writes for the same count of workers allowed. A failed write ends the run
// with its own sentence, and the pool is left wanting nothing.
TEST(OrderedImages, APoolOfOneWorkerDrawsTheFilesOfTheOrderedRun) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file not present";
  namespace pool = quarn_render::raster::pool;
  quarn_engine::session::Session s;
  auto id = s.open("geotopo.pdf", std::nullopt, engine_test::shared(quarn_testkit::read_file(path)));
  ASSERT_TRUE(id.has_value());
  const auto source = exports::export_source(*s.get(*id));
  ASSERT_TRUE(source.parsed);
  const auto exporter = exports::Exporter::from_source(source);
  auto one = pool::RenderPool::with_parsed(source.bytes, source.parsed, "", 1, source.config);
  ASSERT_EQ(one.threads(), 1u);
  // Page 31 is drawn otherwise directly than from a recording.
  const std::vector<std::size_t> pages = {30, 0, 30, 2, 1};
  using Files = std::vector<std::pair<std::size_t, Bytes>>;
  auto collect = [](Files& out) {
    return [&out](std::size_t page, const Bytes& file) -> std::expected<void, std::string> {
      out.emplace_back(page, file);
      return {};
    };
  };
  for (std::size_t workers : {1, 2}) {
    Files ordered, pooled;
    auto run = exporter.images_on(pages, 100, exports::ImageFormat::Png, 90, workers, collect(ordered));
    ASSERT_TRUE(run) << run.error();
    auto drawn = exporter.images_on_pool(one, pages, 100, exports::ImageFormat::Png, 90, workers, collect(pooled));
    ASSERT_TRUE(drawn) << drawn.error();
    ASSERT_EQ(pooled.size(), pages.size()) << workers;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      EXPECT_EQ(pooled[k].first, pages[k]) << workers << " workers, position " << k;
      EXPECT_TRUE(pooled[k].second == ordered[k].second) << workers << " workers, position " << k;
    }
    EXPECT_FALSE(one.try_recv()) << workers;
  }
  std::size_t written = 0;
  auto refused = exporter.images_on_pool(one, pages, 100, exports::ImageFormat::Png, 90, 1,
                                         [&](std::size_t, const Bytes&) -> std::expected<void, std::string> {
                                           if (++written == 2) return std::unexpected(std::string("disk full"));
                                           return {};
                                         });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "disk full");
  EXPECT_EQ(written, 2u);
  EXPECT_FALSE(one.try_recv());
}

// An exporter made for a document holds the snapshot export_source takes
// of it: the same bytes and page sizes, and the document's own parse.
TEST(OrderedImages, AnExporterOfADocumentHoldsTheSnapshotOfItsSource) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_page("");
  quarn_engine::session::Session s;
  auto id = s.open("two.pdf", std::nullopt, engine_test::shared(b.build()));
  ASSERT_TRUE(id.has_value());
  const auto& doc = *s.get(*id);
  const auto source = exports::export_source(doc);
  const exports::Exporter exporter(doc);
  EXPECT_EQ(exporter.source().bytes, source.bytes);
  EXPECT_EQ(exporter.source().sizes, source.sizes);
  ASSERT_TRUE(source.parsed) << source.failure;
  EXPECT_EQ(exporter.source().parsed, source.parsed);
}

TEST(ImageFiles, NamesPadThePageToThePageCount) {
  struct Case {
    std::uint32_t page;
    std::size_t number, count, number_digits;
    std::string name;
  } cases[] = {{2, 7, 250, 4, "scan_Page_003_Image_0007.jpg"},
               {2, 7, 9, 4, "scan_Page_3_Image_0007.jpg"},
               {6, 3, 120, 4, "scan_Page_007_Image_0003.jpg"},
               {0, 12345, 0, 4, "scan_Page_1_Image_12345.jpg"},
               // The running number unpadded, as the automation tool names it.
               {6, 1, 120, 1, "scan_Page_007_Image_1.jpg"},
               {6, 12, 120, 0, "scan_Page_007_Image_12.jpg"}};
  for (const auto& c : cases) {
    quarn_create::extract::ExtractedImage image;
    image.page = c.page;
    image.extension = "jpg";
    EXPECT_EQ(exports::image_file_name("scan", image, c.number, c.count, c.number_digits), c.name);
  }
}

}  // namespace QUARN_TEST_FILE
