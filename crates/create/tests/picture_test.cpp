/*
 * Covers the common entry points for pictures of any supported format: probe reads the format and
 * size from the header, and rgba decodes to four bytes per pixel under a memory limit. Each format
 * gets a tiny file built in memory, and the refusal cases use unknown, truncated or oversized
 * input.
 */
#include <cstring>

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include "create_fixtures.hpp"
#include "quarn_create/picture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace create_fixtures;
using quarn_create::picture::Format;

// Passed to rgba as its limit in bytes, and large enough that these small pictures never reach it.
constexpr std::uint64_t kLimit = 256000000;

// A lossless RGB JPEG 2000 file (JP2 or bare codestream) of one colour.
Bytes jpeg2000(std::uint32_t w, std::uint32_t h, const std::uint8_t rgb[3], bool jp2) {
  Bytes px;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) px.insert(px.end(), rgb, rgb + 3);
  return jpeg2000_of(w, h, 3, px, jp2, false, OPJ_CLRSPC_SRGB);
}

TEST(Picture, ProbeNamesFormatAndSize) {
  Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  // Only the start of a JPEG 2000 size segment, 30 by 20 with zero offsets. Probing must succeed
  // without any pixel data.
  Bytes codestream = {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0};
  be32(codestream, 30);
  be32(codestream, 20);
  be32(codestream, 0);
  be32(codestream, 0);
  struct Case {
    Bytes data;
    Format format;
    std::uint32_t w, h;
  } cases[] = {
      {png(3, 2, 0, Bytes(6, 0)), Format::Png, 3, 2},
      {jpeg(5, 4, 3), Format::Jpeg, 5, 4},
      {gif(3, 1, {0, 1, 2}, palette), Format::Gif, 3, 1},
      {bmp24(2, 3, Bytes(18, 0)), Format::Bmp, 2, 3},
      {tiff({TiffPage{4, 2, 1, 1, 8, Bytes(8, 0)}}), Format::Tiff, 4, 2},
      {pcx(8, 1, 0, 6, 0, 1, 7, {0}), Format::Pcx, 7, 2},
      {codestream, Format::Jpeg2000, 30, 20},
  };
  for (const auto& c : cases) {
    auto p = quarn_create::picture::probe(c.data);
    ASSERT_TRUE(p) << int(c.format);
    EXPECT_EQ(p->format, c.format);
    EXPECT_EQ(p->width, c.w);
    EXPECT_EQ(p->height, c.h);
  }
  EXPECT_FALSE(quarn_create::picture::probe(Bytes{'h', 'e', 'l', 'l', 'o'}));
  // A PNG signature alone names the format but gives no size, so probing must fail.
  EXPECT_FALSE(quarn_create::picture::probe(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
}

TEST(Picture, DecodesEveryFormatToRgba) {
  Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  struct Case {
    const char* what;
    Bytes data;
    Bytes first_pixel;
  } cases[] = {
      {"png grey", png(2, 1, 0, {9, 10}), {9, 9, 9, 255}},
      {"png rgba", png(1, 1, 6, {1, 2, 3, 4}), {1, 2, 3, 4}},
      {"gif", gif(3, 1, {1, 2, 3}, palette, 3), {255, 0, 0, 255}},
      {"bmp", bmp24(1, 1, {7, 8, 9}), {7, 8, 9, 255}},
      {"tiff", tiff({TiffPage{1, 1, 2, 3, 8, {4, 5, 6}}}), {4, 5, 6, 255}},
      {"pcx", pcx(8, 3, 0, 0, 0, 0, 1, {1, 2, 3}), {1, 2, 3, 255}},
      {"jpeg", jpeg(8, 8, 1, 200), {200, 200, 200, 255}},
  };
  for (const auto& c : cases) {
    auto r = quarn_create::picture::rgba(c.data, kLimit);
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->pixels.size(), std::size_t(r->width) * r->height * 4) << c.what;
    Bytes first(r->pixels.begin(), r->pixels.begin() + 4);
    // JPEG is lossy, so its colour may be off by 2 and alpha is not compared. The branch is chosen
    // by the "jpeg" label, so renaming that row would put it under the exact comparison.
    if (std::string(c.what) == "jpeg") {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(first[k], 200, 2);
    } else {
      EXPECT_EQ(first, c.first_pixel) << c.what;
    }
  }
}

TEST(Picture, JpegTwoThousandFilesProbeAndDecode) {
  const std::uint8_t colour[3] = {10, 200, 30};
  for (bool jp2 : {true, false}) {
    Bytes file = jpeg2000(6, 5, colour, jp2);
    auto p = quarn_create::picture::probe(file);
    ASSERT_TRUE(p) << jp2;
    EXPECT_EQ(p->format, Format::Jpeg2000);
    EXPECT_EQ(p->width, 6u);
    EXPECT_EQ(p->height, 5u);
    auto r = quarn_create::picture::rgba(file, kLimit);
    ASSERT_TRUE(r) << r.error();
    // The first and last pixels are both compared, so a decoder that stops early would not pass.
    EXPECT_EQ(Bytes(r->pixels.begin(), r->pixels.begin() + 4), (Bytes{10, 200, 30, 255}));
    EXPECT_EQ(Bytes(r->pixels.end() - 4, r->pixels.end()), (Bytes{10, 200, 30, 255}));
  }
  Bytes cut = jpeg2000(6, 5, colour, false);
  // Half a codestream must give an error and not a partly filled picture.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(quarn_create::picture::rgba(cut, kLimit));
}

TEST(Picture, RefusesUnknownDataAndOversizedOutput) {
  auto unknown = quarn_create::picture::rgba(Bytes{1, 2, 3, 4}, kLimit);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown picture format");
  // 100 * 100 pixels at four bytes are 40000, one more than the limit of 39999.
  auto big = quarn_create::picture::rgba(png(100, 100, 0, Bytes(10000, 0)), 39999);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "not enough memory for this image");
  // A header claiming a huge BMP fails without allocating it.
  Bytes huge = bmp24(1, 1, {0, 0, 0});
  // Width and height are little-endian at offsets 18 and 22. These bytes make the width 0x0FFFFFFF
  // and the height 0xFFFF, far more than the limit allows.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x0F;
  huge[22] = 0xFF, huge[23] = 0xFF;
  EXPECT_FALSE(quarn_create::picture::rgba(huge, kLimit));
  // Wide PCX scanlines count against the limit too.
  auto wide = quarn_create::picture::rgba(pcx(8, 3, 0, 0, 0, 99, 0xFFFF, {0}), 1000000);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(), "not enough memory for this image");
  Bytes truncated = png(4, 4, 0, Bytes(16, 0));
  // 45 bytes keep the 8-byte signature and the 25-byte header chunk but cut the file off soon
  // after, so the size is readable and the pixels are not.
  truncated.resize(45);
  EXPECT_FALSE(quarn_create::picture::rgba(truncated, kLimit));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
