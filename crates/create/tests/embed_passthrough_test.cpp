/*
 * Checks how JPEG and JPEG 2000 files are taken into a document from their headers alone, and when
 * a JPEG is turned upright instead of being kept byte for byte. Small builders assemble files by
 * hand: skeleton for a JPEG without pixel data, jp2 and ihdr for the boxes of a JPEG 2000 file.
 * Where the pixels must decode, the tests use the fixture's jpeg, which writes a file, while
 * quarn_create::jpeg reads one. The results are compared by data, size, resolution and dictionary
 * entries, and the failures by their full message.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "../src/decoders.hpp"
#include "create_fixtures.hpp"
#include "quarn_create/embed.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace create_fixtures;
using namespace quarn_cos::object;
using quarn_create::Embedded;
using quarn_create::IccChunk;

// Both densities are stored high byte first, so 300 becomes 0x01 0x2C. The closing zeros say that
// there is no thumbnail.
Bytes app0_jfif(std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
  return {'J', 'F', 'I', 'F', 0, 1, 2, unit, std::uint8_t(x >> 8), std::uint8_t(x), std::uint8_t(y >> 8), std::uint8_t(y), 0, 0};
}

// A JPEG with only the given segments and a frame header; enough for the
// header walk, which reads nothing after the start of scan.
Bytes skeleton(std::uint16_t w, std::uint16_t h, std::uint8_t components, const std::vector<std::pair<std::uint8_t, Bytes>>& segments = {}) {
  Bytes out = {0xFF, 0xD8};
  for (const auto& [marker, payload] : segments) {
    // A segment's length counts its own two bytes but not the marker: the 14 bytes of app0_jfif
    // give 0x00 0x10.
    out.insert(out.end(), {0xFF, marker, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2)});
    out.insert(out.end(), payload.begin(), payload.end());
  }
  // The frame header holds the height before the width. With three components it is 6 + 9 bytes,
  // which makes the stored length 17.
  Bytes sof = {8, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w), components};
  for (int c = 0; c < components; ++c) sof.insert(sof.end(), {std::uint8_t(c + 1), 0x11, 0});
  out.insert(out.end(), {0xFF, 0xC0, 0, std::uint8_t(sof.size() + 2)});
  out.insert(out.end(), sof.begin(), sof.end());
  // The scan header is empty and no scan data follows, so a file built here can be measured but
  // not decoded. UprightingFailuresKeepTheFile depends on that.
  out.insert(out.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
  return out;
}

std::string jpeg_error(const Bytes& data) {
  auto r = quarn_create::jpeg("p.jpg", data);
  return r ? "(none)" : r.error().message();
}

TEST(Jpeg, HeaderWalkGivesSizeSpaceAndResolution) {
  Bytes file = skeleton(40, 30, 3, {{0xE0, app0_jfif(1, 300, 200)}});
  auto e = quarn_create::jpeg("p.jpg", file);
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_TRUE(e->encoded);
  EXPECT_EQ(e->data, file);
  EXPECT_EQ(e->width, 40u);
  EXPECT_EQ(e->height, 30u);
  EXPECT_EQ(e->dpi_x, 300);
  EXPECT_EQ(e->dpi_y, 200);
  ASSERT_EQ(e->dict.entries().size(), 3u);
  EXPECT_EQ(e->dict.name("ColorSpace"), "DeviceRGB");
  EXPECT_EQ(e->dict.name("Filter"), "DCTDecode");

  // Unit 2 counts dots per centimetre: 118 × 2.54 = 299.72. Unit 0 gives only the ratio of the
  // axes, so the resolution falls back to 72.
  EXPECT_NEAR(quarn_create::jpeg("p", skeleton(4, 4, 1, {{0xE0, app0_jfif(2, 118, 118)}}))->dpi_x, 299.72, 1e-9);
  EXPECT_EQ(quarn_create::jpeg("p", skeleton(4, 4, 1, {{0xE0, app0_jfif(0, 118, 118)}}))->dpi_x, 72);

  // The APP14 segment, here with colour transform 2, is what adds the Decode entry to a
  // four-component file. The same frame without the segment gets none.
  auto cmyk = quarn_create::jpeg("p", skeleton(4, 4, 4, {{0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2}}}));
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->dict.entries()[0].first, "Decode");
  EXPECT_EQ(cmyk->dict.name("ColorSpace"), "DeviceCMYK");
  EXPECT_FALSE(quarn_create::jpeg("p", skeleton(4, 4, 4))->dict.contains("Decode"));
}

TEST(Jpeg, DamagedHeadersFailWithTheirMessages) {
  Bytes base = skeleton(4, 4, 3);
  // The cases stop at different points of the walk. A length of 1 is below the two bytes it has to
  // count, 0x10 promises 14 bytes where one follows, and a frame header of length 5 ends before
  // the width.
  struct Case {
    Bytes data;
    std::string message;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF}, "p.jpg: not a JPEG file"},
      {{0xFF, 0xD8, 0x00, 0xFF}, "p.jpg: truncated JPEG marker"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, "p.jpg: truncated JPEG segment length"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, "p.jpg: invalid JPEG segment length"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1}, "p.jpg: truncated JPEG segment"},
      {{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 8, 0, 1}, "p.jpg: bad frame header"},
      {skeleton(0, 0, 3), "p.jpg: no image size"},
      {skeleton(4, 4, 2), "p.jpg: 2 colour components are not supported"},
      {{0xFF, 0xD8, 0xFF, 0xD9}, "p.jpg: no image size"},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_error(c.data), c.message);
}

TEST(Jpeg, IccChunksAreJoinedOnlyWhenComplete) {
  auto chunk = [](std::uint8_t seq, std::uint8_t count, Bytes b) { return IccChunk{seq, count, std::move(b)}; };
  // Chunks may come in any order and are joined by sequence number. The set is refused when a
  // number is missing, when it is empty, or when two chunks disagree on the count.
  EXPECT_EQ(quarn_create::jpeg_icc({chunk(2, 3, {2}), chunk(1, 3, {1}), chunk(3, 3, {3})}), (Bytes{1, 2, 3}));
  EXPECT_FALSE(quarn_create::jpeg_icc({chunk(1, 3, {1}), chunk(3, 3, {3})}));
  EXPECT_FALSE(quarn_create::jpeg_icc({}));
  EXPECT_FALSE(quarn_create::jpeg_icc({chunk(1, 2, {1}), chunk(2, 3, {2})}));

  // Twelve bytes of signature, then sequence 1 of 1; only the last three bytes are profile.
  Bytes app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9, 8, 7};
  auto e = quarn_create::jpeg("p", skeleton(4, 4, 3, {{0xE2, app2}}));
  ASSERT_TRUE(e && e->icc_profile);
  EXPECT_EQ(*e->icc_profile, (Bytes{9, 8, 7}));
}

TEST(Jpeg, ExifOrientationTurnsThePhotographUpright) {
  // Turning needs real pixels, so this file comes from the encoder and not from skeleton.
  Bytes upright_file = jpeg(40, 30, 3, 128, {1, 300, 200});
  Bytes rotated = with_segment(upright_file, 0xE1, exif_orientation(6));
  auto e = quarn_create::jpeg("r.jpg", rotated);
  ASSERT_TRUE(e);
  EXPECT_NE(e->data, rotated);
  // Orientation 6 is a quarter turn: 40 × 30 becomes 30 × 40, and the two resolutions change
  // places with the sides.
  EXPECT_EQ(e->width, 30u);
  EXPECT_EQ(e->height, 40u);
  EXPECT_EQ(e->dpi_x, 200);
  EXPECT_EQ(e->dpi_y, 300);

  // 1 stands for a tag that says upright, 0 for a file with no such tag; neither may cause a new
  // encoding.
  for (int orientation : {1, 0}) {
    Bytes same = orientation ? with_segment(upright_file, 0xE1, exif_orientation(1)) : upright_file;
    auto kept = quarn_create::jpeg("k.jpg", same);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, same);
    EXPECT_EQ(kept->width, 40u);
  }
}

TEST(Jpeg, UprightingFailuresKeepTheFile) {
  // Too many pixels to turn, and a file whose scan cannot be decoded: both
  // stay as they are, lying on their side.
  for (auto [w, h] : {std::pair<std::uint16_t, std::uint16_t>{10000, 7000}, {40, 30}}) {
    // Only the header claims 10000 × 7000, so the test handles 70 million pixels without storing
    // them.
    Bytes file = with_segment(skeleton(w, h, 3), 0xE1, exif_orientation(6));
    auto e = quarn_create::jpeg("big.jpg", file);
    ASSERT_TRUE(e) << e.error().message();
    EXPECT_EQ(e->data, file);
    EXPECT_EQ(e->width, w);
  }
}

TEST(Jpeg, ManyExtendedXmpSegmentsKeepTheFile) {
  Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o',
               'm', '/', 'x', 'm', 'p', '/', 'e', 'x', 't', 'e', 'n', 's', 'i', 'o', 'n', '/', 0, 1};
  // 1024 such segments still let the 16 × 8 picture be turned, which makes it 8 wide. One more and
  // the file stays as it is, 16 wide.
  for (int count : {1024, 1025}) {
    Bytes file = jpeg(16, 8, 3);
    for (int i = 0; i < count; ++i) file = with_segment(std::move(file), 0xE1, xmp);
    file = with_segment(std::move(file), 0xE1, exif_orientation(6));
    auto e = quarn_create::jpeg("x.jpg", file);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->width, count > 1024 ? 16u : 8u) << count;
  }
}

// Each box length includes its own 8-byte header, and the resolution sits in a box inside a box.
// Ten bytes of content therefore give an inner length of 18 and an outer one of 26. An empty res
// leaves both boxes out.
Bytes jp2(const Bytes& ihdr, const Bytes& res = {}) {
  Bytes out = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  Bytes header;
  be32(header, static_cast<std::uint32_t>(ihdr.size() + 8));
  header.insert(header.end(), {'i', 'h', 'd', 'r'});
  header.insert(header.end(), ihdr.begin(), ihdr.end());
  if (!res.empty()) {
    be32(header, static_cast<std::uint32_t>(res.size() + 16));
    header.insert(header.end(), {'r', 'e', 's', ' '});
    be32(header, static_cast<std::uint32_t>(res.size() + 8));
    header.insert(header.end(), {'r', 'e', 's', 'c'});
    header.insert(header.end(), res.begin(), res.end());
  }
  be32(out, static_cast<std::uint32_t>(header.size() + 8));
  out.insert(out.end(), {'j', 'p', '2', 'h'});
  out.insert(out.end(), header.begin(), header.end());
  // The codestream box runs to the end of the file.
  out.insert(out.end(), {0, 0, 0, 0, 'j', 'p', '2', 'c', 0xFF, 0x4F});
  return out;
}

// The height comes first here too, though the arguments are in the usual order.
Bytes ihdr(std::uint32_t w, std::uint32_t h) {
  Bytes b;
  be32(b, h);
  be32(b, w);
  b.insert(b.end(), {0, 3, 7, 7, 0, 0});
  return b;
}

TEST(Jpx, HeaderBoxesGiveSizeAndResolution) {
  Bytes res = {0x2E, 0x23, 0, 1, 0x2E, 0x23, 0, 1, 0, 0};  // 11811 / 1 × 10^0 on both axes
  auto e = quarn_create::jpx("a.jp2", jp2(ihdr(640, 480), res));
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_EQ(e->width, 640u);
  EXPECT_EQ(e->height, 480u);
  // 11811 dots per metre × 0.0254 is 299.9994, hence the tolerance.
  EXPECT_NEAR(e->dpi_x, 300, 0.01);
  EXPECT_TRUE(e->encoded);
  ASSERT_EQ(e->dict.entries().size(), 1u);
  EXPECT_EQ(e->dict.name("Filter"), "JPXDecode");

  // A zero denominator must not be divided by; the resolution becomes 72.
  Bytes zero_den = {0x2E, 0x23, 0, 0, 0x2E, 0x23, 0, 0, 0, 0};
  EXPECT_EQ(quarn_create::jpx("a", jp2(ihdr(10, 10), zero_den))->dpi_x, 72);

  auto boxes = quarn_create::jp2_boxes(jp2(ihdr(1, 1)));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].type, "jp2c");
  // The last box has length 0, so its content is whatever remains: the two bytes 0xFF 0x4F.
  EXPECT_EQ(boxes[2].content.size(), 2u);
}

TEST(Jpx, FailuresNameTheProblem) {
  Bytes codestream = {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0};
  Bytes bare = codestream;
  be32(bare, 1000);  // Xsiz
  be32(bare, 800);   // Ysiz
  be32(bare, 1000);  // XOsiz
  be32(bare, 0);     // YOsiz
  Bytes fine = codestream;
  be32(fine, 1000);
  be32(fine, 800);
  be32(fine, 10);
  be32(fine, 0);
  // The width is Xsiz less XOsiz, 1000 − 10. In `bare` the offset equals the size, which leaves no
  // width and counts as damage.
  EXPECT_EQ(quarn_create::jpx("c", fine)->width, 990u);
  struct Case {
    Bytes data;
    std::string message;
  } cases[] = {
      {bare, "c: a damaged JPEG 2000 codestream"},
      {codestream, "c: a damaged JPEG 2000 codestream"},
      {Bytes{0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, "c: a JPEG 2000 file without a header"},
      {jp2(Bytes{0, 0, 0, 1}), "c: bad image header"},
      {jp2(ihdr(0, 5)), "c: unusual JPEG 2000 image size"},
      {jp2(ihdr(100001, 5)), "c: unusual JPEG 2000 image size"},
  };
  for (const auto& c : cases) {
    auto r = quarn_create::jpx("c", c.data);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
