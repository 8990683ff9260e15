/*
 * Feeds small images of known pixels to embed, which chooses a reader from the data and not from
 * the file name, and checks the samples, colour space, soft mask and resolution that come back.
 * The fixtures encode each format in memory; one, error_of and space reduce a result to the part
 * under test. Further tests cover rgba_image, which turns plain RGBA pixels into the same kind of
 * result, and a final sweep sends cut and altered files through embed and the picture functions.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "create_fixtures.hpp"
#include "quarn_create/embed.hpp"
#include "quarn_create/picture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace create_fixtures;
using namespace quarn_cos::object;
using quarn_create::Embedded;

// For input that must give exactly one image. A fatal assertion can't be used in a function that
// returns a value, so a failure is recorded and an empty Embedded returned, and the caller's own
// checks then fail too.
Embedded one(const std::string& name, const Bytes& data) {
  auto r = quarn_create::embed(name, data);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  if (!r || r->empty()) return {};
  EXPECT_EQ(r->size(), 1u);
  return std::move(r->front());
}

// A success gives the text (none), so a test that expects a message shows the mismatch instead of
// reading an error that isn't there.
std::string error_of(const std::string& name, const Bytes& data, std::uint32_t max_pages = quarn_create::kAllPages) {
  auto r = quarn_create::embed(name, data, max_pages);
  return r ? std::string("(none)") : r.error().message();
}

// A missing entry reads as an empty string, which no test expects.
std::string space(const Embedded& e) { return std::string(e.dict.name("ColorSpace").value_or("")); }

TEST(Embed, UnknownDataIsRefusedWhateverTheName) {
  EXPECT_EQ(error_of("photo.png", Bytes{'h', 'e', 'l', 'l', 'o'}),
            "photo.png: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
  // The first byte of a JPEG alone is not enough to be taken for one.
  EXPECT_EQ(error_of("x", Bytes{0xFF}), "x: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
  // A PNG is read as one whatever it is called.
  EXPECT_EQ(space(one("photo.jpg", png(1, 1, 0, {7}))), "DeviceGray");
}

TEST(Embed, PngColourTypesAlphaAndDepth) {
  // PNG stores 16-bit samples high byte first, and the high byte is what is kept: 0x1234 gives
  // 0x12 and 0xABCD gives 0xAB.
  Embedded grey16 = one("a.png", png(2, 1, 0, {0x12, 0x34, 0xAB, 0xCD}, 16));
  EXPECT_EQ(space(grey16), "DeviceGray");
  EXPECT_EQ(grey16.data, (Bytes{0x12, 0xAB}));
  EXPECT_EQ(grey16.dict.integer("BitsPerComponent"), 8);

  // Alpha that is 255 throughout carries no information, so no mask is made. In the next image a
  // single 0 is enough to keep the whole plane.
  Embedded opaque = one("a.png", png(2, 1, 6, {1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(space(opaque), "DeviceRGB");
  EXPECT_EQ(opaque.data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(opaque.soft_mask);

  Embedded clear = one("a.png", png(2, 1, 6, {1, 2, 3, 255, 4, 5, 6, 0}));
  ASSERT_TRUE(clear.soft_mask);
  EXPECT_EQ(clear.soft_mask->second, (Bytes{255, 0}));
  EXPECT_EQ(clear.soft_mask->first.name("ColorSpace"), "DeviceGray");
  EXPECT_EQ(clear.soft_mask->first.integer("Width"), 2);

  // A palette with a transparency chunk becomes RGB with a mask.
  Embedded indexed = one("a.png", png(2, 1, 3, {0, 1}, 8, {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {0}}}));
  EXPECT_EQ(space(indexed), "DeviceRGB");
  EXPECT_EQ(indexed.data, (Bytes{10, 20, 30, 40, 50, 60}));
  ASSERT_TRUE(indexed.soft_mask);
  // The transparency chunk has one entry for two colours. Colours without an entry are opaque,
  // which gives 0 and then 255.
  EXPECT_EQ(indexed.soft_mask->second, (Bytes{0, 255}));
  EXPECT_FALSE(indexed.encoded);
}

TEST(Embed, PngResolutionAndProfile) {
  Bytes phys;
  // 3780 dots per metre × 0.0254 = 96.012.
  be32(phys, 3780);
  be32(phys, 3780);
  phys.push_back(1);
  Embedded metric = one("a.png", png(1, 1, 0, {0}, 8, {{"pHYs", phys}}));
  EXPECT_NEAR(metric.dpi_x, 96.012, 1e-9);
  EXPECT_NEAR(metric.dpi_y, 96.012, 1e-9);
  // Unit 0 means that the unit is unknown, so the same numbers no longer give a resolution.
  phys.back() = 0;
  EXPECT_EQ(one("a.png", png(1, 1, 0, {0}, 8, {{"pHYs", phys}})).dpi_x, 72.0);

  // A profile with a header libpng accepts, padded with noise so that its
  // compressed form is not tiny.
  Bytes profile(400, 0);
  profile[3] = 0x90, profile[2] = 0x01;  // 400 bytes
  // The profile's colour space has to agree with the PNG's colour type, hence RGB here and colour
  // type 2 below.
  std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
  std::memcpy(profile.data() + 36, "acsp", 4);
  profile[8] = 2, profile[9] = 0x10;
  const std::uint8_t d50[] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  std::memcpy(profile.data() + 68, d50, 12);
  std::uint32_t seed = 7;
  // The noise starts behind the tag count at bytes 128 to 131, which stays 0. The fixed seed makes
  // the profile the same on each run.
  for (std::size_t i = 132; i < profile.size(); ++i) profile[i] = std::uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  // The chunk begins with a profile name, its closing zero and the compression method 0; the
  // compressed profile follows.
  Bytes iccp = {'I', 'C', 'C', 0, 0};
  auto z = quarn_filters::flate::encode(profile);
  iccp.insert(iccp.end(), z.begin(), z.end());
  Embedded with_icc = one("a.png", png(1, 1, 2, {1, 2, 3}, 8, {{"iCCP", iccp}}));
  ASSERT_TRUE(with_icc.icc_profile);
  EXPECT_EQ(*with_icc.icc_profile, profile);

}

TEST(Embed, DamagedPngGivesTheDecodersMessage) {
  Bytes broken = png(4, 4, 0, Bytes(16, 0));
  // The signature and IHDR take 33 bytes, so the file ends 7 bytes into the chunk after them.
  broken.resize(40);
  std::string message = error_of("b.png", broken);
  EXPECT_EQ(message.rfind("b.png: ", 0), 0u);
  // The prefix is 7 characters long, so anything beyond it is the decoder's own text, whose
  // wording is not fixed here.
  EXPECT_GT(message.size(), 7u);
}

TEST(Embed, TiffPagesTypesAndLimits) {
  // The fields are width, height, photometric value, samples per pixel, bits per sample and the
  // stored data. Photometric 0 is min-is-white, 1 min-is-black, 2 RGB and 3 a palette.
  TiffPage rgb{2, 1, 2, 3, 8, {1, 2, 3, 4, 5, 6}};
  TiffPage grey16{1, 1, 1, 1, 16, {0x00, 0xAB}};  // little-endian 0xAB00
  TiffPage bilevel{9, 1, 0, 1, 1, {0x00, 0x7F}};   // min-is-white
  auto all = quarn_create::embed("scan.tif", tiff({rgb, grey16, bilevel}));
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(space((*all)[0]), "DeviceRGB");
  EXPECT_EQ((*all)[1].data, (Bytes{0xAB}));
  EXPECT_EQ((*all)[2].dict.integer("BitsPerComponent"), 1);
  // Nine pixels take two bytes. Min-is-white is turned round by inverting them, so 0x00 0x7F
  // becomes 0xFF 0x80.
  EXPECT_EQ((*all)[2].data, (Bytes{0xFF, 0x80}));
  // The page limit ends the reading early and is not an error.
  EXPECT_EQ(quarn_create::embed("scan.tif", tiff({rgb, grey16, bilevel}), 1)->size(), 1u);

  // The second sample of the pixel is alpha: grey 9 with alpha 0.
  TiffPage alpha{1, 1, 1, 2, 8, {9, 0}, true};
  auto masked = one("a.tif", tiff({alpha}));
  EXPECT_EQ(space(masked), "DeviceGray");
  ASSERT_TRUE(masked.soft_mask);
  EXPECT_EQ(masked.soft_mask->second, (Bytes{0}));

  // A further directory that cannot be read fails the file rather than
  // ending it early.
  Bytes cut = tiff({rgb, grey16});
  // The last four bytes are the offset of the next directory, low byte first. They now point far
  // past the end of the file.
  for (std::size_t k = 0; k < 4; ++k) cut[cut.size() - 4 + k] = std::uint8_t(0x00FFFFF0u >> (8 * k));
  const std::string damaged = error_of("cut.tif", cut);
  EXPECT_EQ(damaged.rfind("cut.tif: the TIFF file could not be read", 0), 0u) << damaged;
  // With a limit of one page the bad offset does no harm, and the first page is returned.
  EXPECT_EQ(quarn_create::embed("cut.tif", cut, 1)->size(), 1u);

  TiffPage palette{1, 1, 3, 1, 8, {0}};
  EXPECT_EQ(error_of("p.tif", tiff({palette})), "p.tif: Palette(8) TIFF images aren't supported yet");
  TiffPage four_bit{2, 1, 1, 1, 4, {0x12}};
  EXPECT_EQ(error_of("g.tif", tiff({four_bit})), "g.tif: Gray(4) TIFF images aren't supported yet");
  TiffPage wide{1, 1, 2, 3, 32, Bytes(12, 0)};
  EXPECT_EQ(error_of("w.tif", tiff({wide})), "w.tif: this TIFF sample format isn't supported");
}

TEST(Embed, TiffResolution) {
  // type 0: no resolution tags when num and den are 0, else RATIONAL; other
  // types as stored (a SHORT or LONG holds num, a DOUBLE num/den). Only a
  // RATIONAL with a non-zero denominator or a DOUBLE counts; anything else
  // is 72 per unit, so 72 × 2.54 per centimetre.
  struct Case {
    // 300 per centimetre is 300 × 2.54 = 762. A stored 0/1 gives plain 72 even with unit 3, while
    // missing tags with unit 3 give 182.88.
    std::uint32_t num, den;
    std::uint16_t unit;
    double dpi;
    std::uint16_t type = 0;
  } cases[] = {{300, 1, 3, 762},           {0, 0, 2, 72},          {0, 0, 3, 182.88},
               {300, 1, 2, 300},           {0, 1, 3, 72},          {0, 0, 2, 72, 5},
               {0, 0, 3, 182.88, 5},       {300, 0, 2, 72, 3},     {300, 0, 3, 182.88, 3},
               {300, 0, 2, 72, 4},         {150, 1, 2, 150, 12},   {300, 1, 3, 762, 12}};
  for (const auto& c : cases) {
    TiffPage page{1, 1, 1, 1, 8, {0}, false, c.num, c.den, c.unit, c.type};
    Embedded e = one("r.tif", tiff({page}));
    EXPECT_NEAR(e.dpi_x, c.dpi, 1e-3) << c.num << "/" << c.den << " unit " << c.unit << " type " << c.type;
    EXPECT_NEAR(e.dpi_y, c.dpi, 1e-3);
  }
}

TEST(Embed, GifFirstFrameWithTransparencyAndScreenLimit) {
  // Four colours: black, red, green and white.
  Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  Embedded e = one("a.gif", gif(3, 1, {1, 2, 3}, palette, 3));
  EXPECT_EQ(space(e), "DeviceRGB");
  // Index 3 is white in the palette but is named as transparent, so its pixel comes out as 0, 0, 0
  // with mask 0.
  EXPECT_EQ(e.data, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 0}));
  ASSERT_TRUE(e.soft_mask);
  EXPECT_EQ(e.soft_mask->second, (Bytes{255, 255, 0}));
  EXPECT_EQ(e.dpi_x, 72.0);

  // A frame reaching past the screen is clipped to it.
  Embedded clipped = one("c.gif", gif(3, 1, {1, 2, 3}, palette, -1, 2, 1));
  EXPECT_EQ(clipped.width, 2u);
  EXPECT_EQ(clipped.data, (Bytes{255, 0, 0, 0, 255, 0}));

  // The frame is a single pixel; it is the screen, one column over the limit, that is refused.
  Bytes big = gif(1, 1, {0}, palette, -1, 4097, 4096);
  EXPECT_EQ(error_of("big.gif", big), "big.gif: the GIF's screen is larger than 4096×4096 pixels");
  Bytes edge = gif(1, 1, {0}, palette, -1, 4096, 4096);
  // 4096 × 4096 is the largest screen allowed. Only this one message is ruled out, whatever else
  // becomes of the file.
  EXPECT_NE(error_of("edge.gif", edge), "edge.gif: the GIF's screen is larger than 4096×4096 pixels");
}

TEST(Embed, BmpDecodesAndRepairsItsPixelOffset) {
  Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 1, 1};
  // The two headers take 14 + 40 bytes, so neither 0 nor 20 can be where the pixels start. The
  // reader has to work out the place itself.
  for (std::uint32_t offset : {0u, 20u}) {
    Embedded e = one("a.bmp", bmp24(2, 2, rgb, offset));
    EXPECT_EQ(space(e), "DeviceRGB");
    EXPECT_EQ(e.data, (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 1, 1})) << offset;
    EXPECT_FALSE(e.soft_mask);
  }
  // A header claiming more rows than the file holds fails before decoding.
  Bytes claims = bmp24(2, 2, rgb);
  // The height is stored low byte first at byte 22: 0x7530 is 30000.
  claims[22] = 0x30, claims[23] = 0x75;  // 30000 rows
  EXPECT_EQ(error_of("t.bmp", claims), "t.bmp: the BMP file is truncated");

  // "BM" alone makes a BMP: however short or odd the rest, the decoder says
  // why it can't read it, not the list of formats.
  const Bytes whole = bmp24(2, 2, rgb);
  Bytes odd_header = whole;
  // Byte 14 is the low byte of the info header's size, normally 40.
  odd_header[14] = 16;
  struct Case {
    const char* what;
    Bytes in;
    const char* message;
  };
  // The size field covers bytes 14 to 17, so 17 bytes end inside it and 18 just behind it. Losing
  // only the last byte of the rows is called truncated, not damaged, because the headers can still
  // be read.
  const Case cases[] = {
      {"the signature alone", Bytes{'B', 'M'}, "the BMP file is damaged"},
      {"text after the signature", Bytes{'B', 'M', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
       "the BMP file is damaged"},
      {"cut inside the header size", Bytes(whole.begin(), whole.begin() + 17), "the BMP file is damaged"},
      {"cut after the file header", Bytes(whole.begin(), whole.begin() + 18), "the BMP file is damaged"},
      {"an info header of 16 bytes", odd_header, "the BMP file is damaged"},
      {"cut inside the rows", Bytes(whole.begin(), whole.end() - 1), "the BMP file is truncated"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of("b.bmp", c.in), std::string("b.bmp: ") + c.message) << c.what;
  EXPECT_EQ(error_of("x", Bytes{'B'}), "x: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");

  // All pixels grey: one byte each.
  Embedded grey = one("g.bmp", bmp24(2, 1, {5, 5, 5, 9, 9, 9}));
  EXPECT_EQ(space(grey), "DeviceGray");
  EXPECT_EQ(grey.data, (Bytes{5, 9}));
}

TEST(RgbaImage, GreyOpaqueAndMaskedPixels) {
  Embedded grey = quarn_create::rgba_image(Bytes{7, 7, 7, 255, 9, 9, 9, 255}, 2, 1, 100, 50);
  EXPECT_EQ(space(grey), "DeviceGray");
  EXPECT_EQ(grey.data, (Bytes{7, 9}));
  EXPECT_FALSE(grey.soft_mask);
  EXPECT_EQ(grey.dpi_x, 100);
  EXPECT_EQ(grey.dpi_y, 50);
  ASSERT_EQ(grey.dict.entries().size(), 2u);
  EXPECT_EQ(grey.dict.entries()[0].first, "ColorSpace");
  // With no pixels nothing contradicts grey, so an empty image is grey and needs no special case
  // from the caller.
  Embedded none = quarn_create::rgba_image(Bytes{}, 0, 0, 72, 72);
  EXPECT_EQ(space(none), "DeviceGray");
}

}  // namespace


namespace {

// Every prefix and a spread of single-byte changes of each kind of file
// either reads or fails with a message naming the file; none may crash.
TEST(Embed, CutAndChangedFilesFailCleanly) {
  Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  // One valid file of each kind. PCX is not among the formats that embed lists in its refusal, but
  // its bytes go through the same three calls as the rest.
  std::vector<Bytes> files = {
      png(3, 2, 6, Bytes(24, 90)),
      jpeg(9, 7, 3, 40),
      gif(3, 2, {1, 2, 3, 0, 1, 2}, palette, 1),
      bmp24(3, 2, Bytes(18, 5)),
      tiff({TiffPage{3, 2, 2, 3, 8, Bytes(18, 6)}, TiffPage{2, 2, 1, 1, 16, Bytes(8, 1)}}),
      pcx(8, 1, 0, 2, 0, 1, 4, {0xC4, 1, 0xC4, 2}),
  };
  for (const Bytes& file : files) {
    std::vector<Bytes> variants;
    // The step keeps the count to at most 60 prefixes a file: 600 bytes are cut at every 11th,
    // which makes 55. Files under 60 bytes are cut at each length, the empty one included.
    for (std::size_t cut = 0; cut < file.size(); cut += 1 + file.size() / 60)
      variants.emplace_back(file.begin(), file.begin() + cut);
    for (std::size_t at = 0; at < file.size(); at += 1 + file.size() / 40)
      for (std::uint8_t v : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(file[at] ^ 0x41)}) {
        // 0x00 and 0xFF may equal the byte that is there already; flipping bits with 0x41 changes
        // it in each case.
        Bytes changed = file;
        changed[at] = v;
        variants.push_back(std::move(changed));
      }
    for (const Bytes& v : variants) {
      auto r = quarn_create::embed("f.img", v);
      if (!r) {
        // Success is allowed too, since some changes only touch pixels. What counts is that an
        // error begins with the file's name.
        EXPECT_EQ(r.error().message().rfind("f.img: ", 0), 0u);
      }
      auto pixels = quarn_create::picture::rgba(v, 1 << 24);
      if (pixels) {
        // The buffer has to match the stated size, four bytes a pixel, or a caller would read past
        // its end.
        EXPECT_EQ(pixels->pixels.size(), std::size_t(pixels->width) * pixels->height * 4);
      }
      // The result doesn't matter; the call only has to return.
      quarn_create::picture::probe(v);
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
