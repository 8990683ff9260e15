// EXIF orientation: the tag read from both byte orders, handed out by the
// JPEG and PNG headers, and the eight ways of turning samples upright.

#include "quarn_filters/codec/exif.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace codec = quarn_filters::codec;
using Bytes = std::vector<std::uint8_t>;

// A TIFF block with one entry: the tag, its type and a value.
Bytes block(bool little, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
  auto u16 = [&](Bytes& b, std::uint32_t v) {
    if (little)
      b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    else
      b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  };
  auto u32 = [&](Bytes& b, std::uint32_t v) {
    if (little) {
      u16(b, v & 0xFFFF);
      u16(b, v >> 16);
    } else {
      u16(b, v >> 16);
      u16(b, v & 0xFFFF);
    }
  };
  // Offsets in the block: byte order at 0, the number 42 at 2, the directory's offset (8) at 4,
  // the entry count at 8, the entry itself from 10 to 21 and the zero link to a next directory at
  // 22, 26 bytes in all.
  Bytes b = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  u16(b, 42);
  u32(b, 8);
  u16(b, 1);
  u16(b, tag);
  u16(b, type);
  u32(b, 1);
  // A 16-bit value (type 3) sits in the first two bytes of the four-byte value field, whatever the
  // byte order. Written with u32 in big-endian order, a 6 would land in the last two bytes and
  // read back as 0, hence the value first and then two bytes of padding.
  if (type == 3) {
    u16(b, value);
    u16(b, 0);
  } else
    u32(b, value);
  u32(b, 0);
  return b;
}

TEST(Exif, OrientationTag) {
  for (bool little : {true, false}) {
    EXPECT_EQ(codec::exif::orientation(block(little, 0x0112, 3, 6)), 6);
    // Type 4 is a 32-bit value; the reader has to take it as well as the usual 16-bit one.
    EXPECT_EQ(codec::exif::orientation(block(little, 0x0112, 4, 8)), 8);
    // Orientations run from 1 to 8, so 9 counts as no orientation, just like a block holding some
    // other tag.
    EXPECT_EQ(codec::exif::orientation(block(little, 0x0112, 3, 9)), std::nullopt);
    EXPECT_EQ(codec::exif::orientation(block(little, 0x0110, 3, 6)), std::nullopt);
    Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
    const auto b = block(little, 0x0112, 3, 3);
    prefixed.insert(prefixed.end(), b.begin(), b.end());
    EXPECT_EQ(codec::exif::orientation(prefixed), 3);
    // 14 bytes keep the entry's tag and type but lose its count and value, so the tag is found and
    // yet there is nothing to read.
    EXPECT_EQ(codec::exif::orientation(std::span(b).first(14)), std::nullopt);  // entry cut short
  }
  EXPECT_EQ(codec::exif::orientation(Bytes{'X', 'X', 0, 42, 0, 0, 0, 8}), std::nullopt);
  EXPECT_EQ(codec::exif::orientation(Bytes{}), std::nullopt);
}

TEST(Exif, UprightTurnsAndMirrors) {
  // 3 x 2, one grey sample a pixel:  1 2 3 / 4 5 6
  const codec::Pixels in{3, 2, 1, {1, 2, 3, 4, 5, 6}};
  const struct {
    int orientation;
    std::uint32_t width;
    Bytes data;
  } cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
      {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
      {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
  };
  // Orientations 5 to 8 swap the sides, so the 3 x 2 input comes out 2 wide. Orientation 6 is a
  // quarter turn clockwise: the left column read upwards, 4 1, becomes the top row, giving 4 1 / 5
  // 2 / 6 3. Orientation 8 turns the other way, and 5 swaps rows and columns.
  for (const auto& c : cases) {
    auto out = codec::exif::upright(in, c.orientation, 1 << 20);
    ASSERT_TRUE(out) << c.orientation;
    EXPECT_EQ(out->width, c.width) << c.orientation;
    EXPECT_EQ(out->data, c.data) << c.orientation;
  }
  // Six samples are needed and five bytes allowed.
  EXPECT_FALSE(codec::exif::upright(in, 6, 5));  // the copy passes the limit
}

TEST(Exif, JpegHeaderCarriesTheOrientation) {
  const Bytes grey(16 * 8, 100);
  auto file = codec::jpeg::encode(16, 8, 1, grey, {}).value();
  EXPECT_EQ(codec::jpeg::header(file)->orientation, std::nullopt);
  Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  const auto b = block(false, 0x0112, 3, 6);
  app1.insert(app1.end(), b.begin(), b.end());
  // The segment length counts its own two bytes but not the marker: 6 of prefix and 26 of block
  // make 32, stored as 34. The high byte is a fixed 0, so this form holds only while the total
  // stays below 256.
  Bytes segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(app1.size() + 2)};
  segment.insert(segment.end(), app1.begin(), app1.end());
  // Offset 2 is just behind the start-of-image marker, ahead of every other segment of the file.
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  auto header = codec::jpeg::header(file);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->orientation, 6);
  EXPECT_EQ(header->width, 16u);
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  out.insert(out.end(),
             {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length has been written.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  out.insert(out.end(),
             {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
}

TEST(Exif, PngHeaderCarriesTheOrientation) {
  const auto plain = codec::png::encode(5, 3, 1, Bytes(15, 7)).value();
  auto header = codec::png::header(plain);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 5u);
  EXPECT_EQ(header->height, 3u);
  EXPECT_EQ(header->orientation, std::nullopt);

  // The eXIf chunk goes right after the header chunk (8 + 25 bytes in).
  Bytes with(plain.begin(), plain.begin() + 33);
  // The new chunk carries a valid checksum, and the rest of the file follows unchanged, so the
  // full decode below must still succeed with it in place.
  chunk(with, "eXIf", block(true, 0x0112, 3, 8));
  with.insert(with.end(), plain.begin() + 33, plain.end());
  header = codec::png::header(with);
  ASSERT_TRUE(header) << header.error().message();
  EXPECT_EQ(header->orientation, 8);
  EXPECT_TRUE(codec::png::decode(with, 1 << 20));

  EXPECT_FALSE(codec::png::header(Bytes{0x89, 'P', 'N', 'G'}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
