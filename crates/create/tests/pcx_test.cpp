/*
 * Checks PCX reading in layers: run-length scanlines, the choice of palette, then whole files
 * decoded to RGB and damaged files refused. The files are built in memory from bit depth, plane
 * count, the inclusive corner coordinates, bytes per line and body bytes.
 */
#include <gtest/gtest.h>

#include "create_fixtures.hpp"
#include "quarn_create/pcx.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace create_fixtures;
using quarn_create::PcxLayout;

// A success comes back as "(none)", so a damaged file that is wrongly accepted shows up as a plain
// text mismatch.
std::string error_of(const Bytes& data) {
  auto r = quarn_create::pcx("scan.pcx", data);
  return r ? "(none)" : r.error().message();
}

// A byte with its top two bits set is a run whose low six bits are the count, so C3 41 gives three
// 41s. A run of zero still uses up its value byte. A run may not cross a scanline: after 01, C2 09
// would need three places in a line of two. Body bytes after the last scanline are ignored.
TEST(PcxScanlines, RunsStayWithinTheirScanline) {
  struct Case {
    Bytes body;
    std::uint32_t height;
    std::size_t scanline;
    std::optional<Bytes> out;
  } cases[] = {
      {{0xC3, 0x41}, 1, 3, Bytes{0x41, 0x41, 0x41}},
      {{0xC0, 0x07, 0x01, 0x02}, 1, 2, Bytes{0x01, 0x02}},
      {{0x01, 0x09, 0xC2, 0x05}, 2, 2, Bytes{0x01, 0x09, 0x05, 0x05}},
      {{0x01, 0xC2, 0x09, 0xC1, 0x05}, 2, 2, std::nullopt},
      {{0x01, 0xC5, 0x09}, 1, 4, std::nullopt},
      {{0xC2}, 1, 2, std::nullopt},
      {{0x01}, 1, 2, std::nullopt},
      {{0x01, 0x02, 0x03}, 1, 2, Bytes{0x01, 0x02}},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_create::pcx_scanlines(c.body, c.height, c.scanline), c.out);
}

TEST(PcxPalette, TrailingPaletteOnlyPastEightHundredNinetySixBytes) {
  // A trailing palette takes 769 bytes with its 0C marker. In a file of 896 bytes that marker
  // would fall at offset 127, inside the 128-byte header, so a grey ramp is used and entry 200 is
  // 200, 200, 200.
  Bytes exact(896, 0);
  exact[127] = 0x0C;
  auto ramp = quarn_create::pcx_palette(exact, exact.size(), PcxLayout::Palette8, 1);
  EXPECT_EQ(ramp.body_end, 896u);
  EXPECT_EQ(ramp.rgb[3 * 200], 200);

  // One byte more puts the marker at 128, just past the header. The body then ends there and the
  // colours start at 129.
  Bytes longer(897, 0);
  longer[128] = 0x0C;
  longer[129] = 77;
  auto trailing = quarn_create::pcx_palette(longer, longer.size(), PcxLayout::Palette8, 1);
  EXPECT_EQ(trailing.body_end, 128u);
  EXPECT_EQ(trailing.rgb.size(), 768u);
  EXPECT_EQ(trailing.rgb[0], 77);
}

TEST(Pcx, LayoutsDecodeToRgb) {
  // Direct colour: one scanline holding the red, green and blue planes.
  auto direct = quarn_create::pcx("d.pcx", pcx(8, 3, 0, 1, 0, 0, 2, {1, 2, 3, 4, 5, 6}, 300, 150));
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(direct->data, (Bytes{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(direct->dpi_x, 300);
  EXPECT_EQ(direct->dpi_y, 150);
  ASSERT_EQ(direct->dict.entries().size(), 2u);
  EXPECT_EQ(direct->dict.name("ColorSpace"), "DeviceRGB");

  // One bit, one plane, width 9 over two bytes: pixel 8 is the top bit of byte 2.
  auto mono = quarn_create::pcx("m.pcx", pcx(1, 1, 0, 8, 0, 0, 2, {0x80, 0x7F}));
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->width, 9u);
  EXPECT_EQ(mono->dpi_x, 72);
  // Nine pixels of three bytes. Only the first is white, since pixel 8 is the clear top bit of 7F
  // and the seven bits after it are padding.
  Bytes expect(27, 0);
  expect[0] = expect[1] = expect[2] = 255;
  EXPECT_EQ(mono->data, expect);

  // Four planes with every bit set use palette entry 15 (header bytes 61–63).
  Bytes planes = pcx(1, 4, 0, 0, 0, 0, 1, {0x80, 0x80, 0x80, 0x80});
  // One bit from each plane gives 1 + 2 + 4 + 8 = 15. The header palette starts at byte 16, so
  // entry 15 is at 16 + 15 * 3 = 61.
  planes[61] = 11, planes[62] = 22, planes[63] = 33;
  auto sixteen = quarn_create::pcx("p.pcx", planes);
  ASSERT_TRUE(sixteen);
  EXPECT_EQ(sixteen->data, (Bytes{11, 22, 33}));

  // 256 colours with the palette at the end.
  Bytes indexed = pcx(8, 1, 0, 0, 0, 0, 1, {5});
  // With a 128-byte header and one body byte this pads the file to 800 bytes before the marker.
  // The pixel value 5 selects palette bytes 15 to 17.
  indexed.resize(indexed.size() + 800 - 129, 0);
  indexed.push_back(0x0C);
  Bytes palette(768, 0);
  palette[15] = 90, palette[16] = 91, palette[17] = 92;
  indexed.insert(indexed.end(), palette.begin(), palette.end());
  auto colours = quarn_create::pcx("i.pcx", indexed);
  ASSERT_TRUE(colours) << colours.error().message();
  EXPECT_EQ(colours->data, (Bytes{90, 91, 92}));
}

TEST(Pcx, DamageIsReported) {
  // The right edge lies left of the left edge, so there is no valid width.
  Bytes bad_x = pcx(8, 1, 10, 9, 0, 0, 1, {0});
  // Nine one-bit pixels need two bytes a line, but the header declares one.
  Bytes wide = pcx(1, 1, 0, 8, 0, 0, 1, {0, 0});
  struct Case {
    Bytes data;
    std::string message;
  } cases[] = {
      {Bytes(100, 0), "scan.pcx: a damaged PCX header"},
      {bad_x, "scan.pcx: a damaged PCX header"},
      {pcx(8, 0, 0, 0, 0, 0, 1, {0}), "scan.pcx: a damaged PCX header"},
      {wide, "scan.pcx: a damaged PCX header"},
      {pcx(1, 5, 0, 0, 0, 0, 1, {0}), "scan.pcx: this PCX plane layout is not supported"},
      {pcx(8, 2, 0, 0, 0, 0, 1, {0}), "scan.pcx: this PCX plane layout is not supported"},
      {pcx(8, 3, 0, 0xFFFE, 0, 0xFFFF, 0xFFFF, {0}), "scan.pcx: unusual PCX image size"},
      {pcx(8, 1, 0, 3, 0, 3, 4, {0xC4, 1}), "scan.pcx: a damaged PCX body"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.data), c.message);
  EXPECT_EQ(quarn_create::pcx("x", pcx(8, 1, 0, 0, 0, 0, 1, {3}))->width, 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
