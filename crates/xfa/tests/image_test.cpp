/*
 * Checks how picture bytes are recognised, measured and decoded by quarn_xfa::image. Small BMP,
 * PNG and TIFF files are built in memory, and truncated headers are written out by hand; the tests
 * then compare the kind, the header size, the decoded samples or the exact refusal text. The
 * hand-written files carry no usable pixel data, so their size must come from the header alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_xfa/image.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace image = quarn_xfa::image;
using Bytes = std::vector<std::uint8_t>;

// Writes `v` little-endian, lowest byte first: 1078 (0x436) becomes 36 04 00 00. The buffer must
// already reach to at + 3, as nothing is resized.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bottom-up BMP with an info header, `bpp` 24 or 8, and a stored pixel
// offset that may be wrong.
Bytes bmp(std::uint32_t w, std::uint32_t h, int bpp, std::uint32_t stored_offset, std::uint8_t grey = 0) {
  // An 8-bit picture needs 256 palette entries of 4 bytes, which stand between the headers and the
  // pixels.
  const std::uint32_t palette = bpp == 8 ? 1024 : 0;
  // BMP rows are padded to a multiple of 4 bytes. For w = 3 at 24 bits: (72 + 31) / 32 = 3, times
  // 4 is 12 bytes for 9 bytes of pixels.
  const std::uint32_t stride = ((bpp * w + 31) / 32) * 4;
  // 54 is the 14-byte file header plus the 40-byte info header.
  Bytes b(54 + palette + stride * h, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  // Written as passed, so a test can store 0 while the pixels really start at 54 + palette.
  put32(b, 10, stored_offset);
  put32(b, 14, 40);
  put32(b, 18, w);
  put32(b, 22, h);
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bpp);
  // Entry i is the grey (i, i, i), so an 8-bit pixel's index equals its grey level.
  for (std::uint32_t i = 0; i < palette / 4; ++i) b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = static_cast<std::uint8_t>(i);
  // Fills whole rows, padding included. At 24 bits the three channels become equal, which makes
  // each pixel grey.
  for (std::size_t i = 54 + palette; i < b.size(); ++i) b[i] = grey;
  return b;
}

// `samples` must hold w × h × channels bytes, since the encoder's result is dereferenced at once.
// The option is turned off so that four opaque channels are not written as three.
Bytes png(std::uint32_t w, std::uint32_t h, std::uint32_t channels, const Bytes& samples) {
  quarn_filters::codec::png::EncodeOptions options;
  options.opaque_as_rgb = false;
  return *quarn_filters::codec::png::encode(w, h, channels, samples, options);
}

TEST(XfaImage, Kinds) {
  const Bytes bm = bmp(1, 1, 24, 54);
  Bytes odd_bmp = bm;
  // Offset 14 holds the size of the BMP's second header, which tells its versions apart: 40 and
  // the OS/2 size 64 are accepted, 41 is not.
  put32(odd_bmp, 14, 41);
  Bytes os2_bmp = bm;
  put32(os2_bmp, 14, 64);
  struct Case {
    Bytes bytes;
    std::optional<image::Kind> kind;
  };
  // Signatures decide, not file names. Two bytes are enough for a JPEG, while a GIF needs a known
  // version, so "GIF88a" is refused. A TIFF is known by the number 42 in either byte order.
  const std::vector<Case> cases{
      {{0xFF}, std::nullopt},
      {{0xFF, 0xD8}, image::Kind::Jpeg},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, image::Kind::Png},
      {{'G', 'I', 'F', '8', '9', 'a'}, image::Kind::Gif},
      {{'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
      {bm, image::Kind::Bmp},
      {odd_bmp, std::nullopt},
      {{'I', 'I', 42, 0}, image::Kind::Tiff},
      {{'M', 'M', 0, 42}, image::Kind::Tiff},
      {os2_bmp, image::Kind::Bmp},
      {{'I', 'I', 43, 0, 8, 0, 0, 0}, std::nullopt},  // BigTIFF
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(image::kind(cases[i].bytes), cases[i].kind) << i;
}

TEST(XfaImage, BmpOffsetsAreRepaired) {
  auto offset = [](const Bytes& b) { return std::uint32_t(b[10] | b[11] << 8 | b[12] << 16 | b[13] << 24); };
  // The right offset follows from the headers: 14 + 40 = 54 without a palette, and 54 + 1024 =
  // 1078 with one.
  EXPECT_EQ(offset(image::bmp_with_pixel_offset(bmp(2, 2, 24, 0))), 54u);
  EXPECT_EQ(offset(image::bmp_with_pixel_offset(bmp(2, 2, 8, 0))), 1078u);
  // An offset of 60 lies past the headers and inside the 70-byte file, so it is kept although
  // these pixels begin at 54.
  const Bytes beyond = bmp(2, 2, 24, 60);
  EXPECT_EQ(image::bmp_with_pixel_offset(beyond), beyond);
  // Only a repair copies the file.
  EXPECT_FALSE(quarn_filters::codec::bmp::repaired_pixel_offset(beyond));
  EXPECT_TRUE(quarn_filters::codec::bmp::repaired_pixel_offset(bmp(2, 2, 24, 0)));
  // The size is read without repairing the offset first.
  EXPECT_EQ(image::header_size(bmp(3, 2, 24, 0)), (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
}

TEST(XfaImage, HeaderSizes) {
  Bytes ihdr{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
             0, 0, 0x0F, 0xA0, 0, 0, 0x13, 0x89, 8, 0, 0, 0, 0};  // 4000 × 5001
  // 4000 × 5001 is 20,004,000 pixels, just over the limit. There is no pixel data behind the
  // header, so getting the size message shows that the limit is checked before decoding starts.
  EXPECT_EQ(image::header_size(ihdr), (std::pair<std::uint32_t, std::uint32_t>{4000, 5001}));
  auto refused = image::decode(ihdr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "an image has more than 20 million pixels and is left out");

  // GIF sizes are little-endian: 0x90 0x01 is 400, and 65535 × 400 is about 26.2 million pixels.
  const Bytes wide_gif{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x90, 0x01, 0, 0, 0};  // 65535 × 400
  EXPECT_EQ(image::decode(wide_gif).error(), "an image has more than 20 million pixels and is left out");
  const Bytes zero_gif{'G', 'I', 'F', '8', '9', 'a', 0, 0, 1, 0};
  // A zero width counts as no readable size.
  EXPECT_FALSE(image::header_size(zero_gif));

  // The frame header stores the height before the width, so 10 and then 20 must come out as {20,
  // 10}. A JPEG can be measured but not decoded here.
  const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 10, 0, 20, 3, 0, 0, 0, 0, 0xFF, 0xD9, 0, 0, 0, 0};
  EXPECT_EQ(image::header_size(jpeg), (std::pair<std::uint32_t, std::uint32_t>{20, 10}));
  EXPECT_EQ(image::decode(jpeg).error(), "an image could not be decoded and is left out: not a PNG, GIF, BMP or TIFF");
  EXPECT_EQ(image::decode(Bytes{'x', 'y', 'z'}).error(),
            "an image could not be decoded and is left out: unreadable header");
}

TEST(XfaImage, DecodedSamples) {
  // A colour BMP whose pixels are all grey comes out grey.
  auto grey_bmp = image::decode(bmp(2, 2, 24, 54, 0x80));
  ASSERT_TRUE(grey_bmp) << grey_bmp.error();
  EXPECT_EQ(grey_bmp->color_space, "DeviceGray");
  // One byte per pixel remains; the row padding (6 bytes of pixels in rows of 8) is gone too.
  EXPECT_EQ(grey_bmp->samples, (Bytes{0x80, 0x80, 0x80, 0x80}));
  EXPECT_FALSE(grey_bmp->alpha);
  // One whose stored pixel offset points into its header is decoded after the repair.
  auto repaired = image::decode(bmp(2, 2, 24, 0, 0x80));
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(repaired->samples, grey_bmp->samples);

  // A PNG stored as colour stays colour even when its pixels are grey.
  auto rgb = image::decode(png(2, 1, 3, {9, 9, 9, 7, 7, 7}));
  ASSERT_TRUE(rgb) << rgb.error();
  EXPECT_EQ(rgb->color_space, "DeviceRGB");
  EXPECT_EQ(rgb->samples.size(), 6u);

  // An alpha channel that is 255 throughout is dropped.
  auto opaque = image::decode(png(2, 1, 4, {1, 2, 3, 255, 4, 5, 6, 255}));
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->alpha);
  auto holed = image::decode(png(2, 1, 4, {1, 2, 3, 255, 4, 5, 6, 0}));
  ASSERT_TRUE(holed);
  // One transparent pixel is enough to keep alpha. It comes as its own plane with one byte per
  // pixel, and the hidden pixel keeps its colour 4, 5, 6.
  EXPECT_EQ(holed->alpha, (Bytes{255, 0}));
  EXPECT_EQ(holed->samples, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(XfaImage, TiffOrientationTurnsThePicture) {
  // 100 × 50 stored pixels, left half red, right half blue.
  Bytes rgba(100 * 50 * 4);
  for (std::size_t y = 0; y < 50; ++y)
    for (std::size_t x = 0; x < 100; ++x) {
      std::uint8_t* p = rgba.data() + (y * 100 + x) * 4;
      p[0] = x < 50 ? 255 : 0, p[1] = 0, p[2] = x < 50 ? 0 : 255, p[3] = 255;
    }
  Bytes tiff = *quarn_filters::codec::tiff::encode_rgba(100, 50, rgba, 72);
  // "I" marks little-endian order, on which the byte arithmetic below depends.
  ASSERT_EQ(tiff[0], 'I');
  // Find the orientation entry of the first directory and make it 6.
  std::uint32_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | tiff[7] << 24;
  const std::uint16_t entries = tiff[ifd] | tiff[ifd + 1] << 8;
  bool patched = false;
  for (std::uint16_t i = 0; i < entries; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries: tag in bytes 0 and 1, value from
    // byte 8.
    const std::size_t e = ifd + 2 + i * 12;
    if ((tiff[e] | tiff[e + 1] << 8) == 0x0112) tiff[e + 8] = 6, patched = true;
  }
  // Without an orientation entry to change, the checks below would run on an unturned picture.
  ASSERT_TRUE(patched);
  // The header size is already the turned one, so layout and decoded picture agree.
  EXPECT_EQ(image::header_size(tiff), (std::pair<std::uint32_t, std::uint32_t>{50, 100}));
  auto turned = image::decode(tiff);
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_EQ(std::pair(turned->width, turned->height), (std::pair<std::uint32_t, std::uint32_t>{50, 100}));
  // Turned a quarter clockwise: the stored left (red) half is now on top.
  EXPECT_EQ(turned->samples[0], 255);
  EXPECT_EQ(turned->samples[2], 0);
  // First pixel of the last row: row 99 of 50 pixels at 3 bytes starts at 14850. Its blue byte is
  // 255, so the stored right half is at the bottom.
  const std::size_t last = (std::size_t(99) * 50) * 3;
  EXPECT_EQ(turned->samples[last + 2], 255);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
