/*
 * Checks what codec::sniff and codec::header report for short byte strings built in memory, with
 * no files read. Small builders assemble the input, and two table-driven tests run it through the
 * functions, one for the format alone and one for the sides, components, Adobe flag and
 * orientation. A last test encodes tiny pictures with the PNG, JPEG and TIFF encoders and reads
 * their headers back. The tests share no state, so they can run in any order.
 */
#include "quarn_filters/codec/sniff.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace codec = quarn_filters::codec;
using codec::Format;
using Bytes = std::vector<std::uint8_t>;

// Takes ints so that character literals, hex values and computed numbers mix in one list; the cast
// keeps just the low eight bits of each.
Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int v : list) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A literal passed here ends at its first NUL, because the string_view is built from a plain char
// pointer. Zero bytes at the end have to come from padded().
Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Fills with zeros up to `size` and never shortens a longer input.
Bytes padded(Bytes b, std::size_t size) {
  b.resize(std::max(b.size(), size));
  return b;
}

// A JPEG header: SOI, the given segments, then a baseline frame.
Bytes jpeg(std::vector<Bytes> segments, int width, int height, int components) {
  Bytes out{0xFF, 0xD8};
  for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  // The length counts its own two bytes, the precision, both sides, the component count and three
  // bytes per component: 8 + 3 * 3 = 17 for three. Its high byte is fixed at 0, so components must
  // stay at 82 or below. Height comes before width, and 640 is written as 2, 128.
  const Bytes frame = bytes(
      {0xFF, 0xC0, 0, 8 + 3 * components, 8, height >> 8, height & 255, width >> 8, width & 255, components});
  out.insert(out.end(), frame.begin(), frame.end());
  for (int c = 0; c < components; ++c) out.insert(out.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
  return out;
}

// One APP1 segment with a big-endian TIFF block holding a single entry, tag 0x0112. Length 34 is 2
// for itself, 6 for the Exif prefix and 26 for the TIFF block; adding an entry means raising it.
// The orientation is a 16-bit value, so it sits in the first half of the four-byte value field.
Bytes exif(int orientation) {
  return bytes({0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M',         0, 42, 0, 0, 0, 8,
                0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   orientation, 0, 0,  0, 0, 0, 0});
}

TEST(PictureSniff, SignaturesTellTheFormat) {
  struct Case {
    const char* what;
    Bytes in;
    std::optional<Format> want;
  };
  // The BMP rows are padded to 18 bytes so that the four-byte header size at offset 14 is
  // complete. "BM is not a bitmap" is also 18 bytes long, but has "tmap" there, so the first two
  // letters alone don't make a BMP.
  const Case cases[] = {
      {"jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0}), Format::Jpeg},
      {"soi alone", bytes({0xFF, 0xD8}), Format::Jpeg},
      {"one byte", bytes({0xFF}), std::nullopt},
      {"png", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), Format::Png},
      {"png cut short", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), std::nullopt},
      {"gif87a", text("GIF87a"), Format::Gif},
      {"gif89a", text("GIF89a..."), Format::Gif},
      {"gif other", text("GIF90a"), std::nullopt},
      {"bmp", padded(bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40}), 18), Format::Bmp},
      {"bmp core header", padded(bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}), 18), Format::Bmp},
      {"bmp os/2 v2 header", padded(bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64}), 18),
       std::nullopt},
      {"BM text", text("BM is not a bitmap"), std::nullopt},
      {"tiff le", bytes({'I', 'I', 42, 0}), Format::Tiff},
      {"tiff be", bytes({'M', 'M', 0, 42}), Format::Tiff},
      {"bigtiff", bytes({'I', 'I', 43, 0}), Format::Tiff},
      {"jp2", bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}), Format::Jp2},
      {"j2k", bytes({0xFF, 0x4F, 0xFF, 0x51}), Format::J2k},
      {"pcx", bytes({0x0A, 5, 1, 8}), Format::Pcx},
      {"pcx bad version", bytes({0x0A, 1, 1, 8}), std::nullopt},
      {"pdf", text("%PDF-1.7"), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(codec::sniff(c.in), c.want) << c.what;
}

TEST(PictureSniff, HeadersGiveSidesComponentsAndOrientation) {
  const Bytes adobe = bytes({0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
  // Two extra 0xFF bytes precede the marker. 0xC4 lies among the frame markers' numbers but is a
  // Huffman table, so the walk must skip it.
  const Bytes fill_and_dht = bytes({0xFF, 0xFF, 0xFF, 0xC4, 0, 4, 0, 0});
  // `segments` empty APP0 segments and then `fill` bytes that are no marker:
  // one step of the walk each.
  const auto steps = [](int segments, int fill) {
    Bytes out;
    // Length 2 covers just the length field itself, so the segment has no payload.
    for (int i = 0; i < segments; ++i) out.insert(out.end(), {0xFF, 0xE0, 0, 2});
    out.insert(out.end(), static_cast<std::size_t>(fill), 0);
    return out;
  };
  struct Case {
    const char* what;
    Bytes in;
    // An empty width marks a row for which header() must give nothing; empty components with a
    // width mean that 0 is expected.
    std::optional<std::uint32_t> width, height, components;
    bool adobe = false;
    std::optional<int> orientation;
  };
  // The step rows pin the walk's limit: after 4000 + 5998 = 9998 steps the frame is still found,
  // one filler byte more and it isn't. In the GIF row the literal stops before its last zero,
  // which padding restores: 0x20 + 256 * 1 = 288 wide, 16 high.
  const Case cases[] = {
      {"jpeg", jpeg({}, 640, 480, 3), 640, 480, 3},
      {"jpeg after fill bytes and a table", jpeg({fill_and_dht}, 7, 5, 1), 7, 5, 1},
      {"jpeg adobe cmyk turned", jpeg({exif(6), adobe}, 8, 9, 4), 8, 9, 4, true, 6},
      {"jpeg zero width", jpeg({}, 0, 480, 3), std::nullopt, std::nullopt, std::nullopt},
      {"jpeg segment past the end", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x7F, 0xFF, 0, 0}), std::nullopt,
       std::nullopt, std::nullopt},
      {"jpeg segment length 1 skips as 2", jpeg({bytes({0xFF, 0xE0, 0, 1})}, 8, 8, 3), 8, 8, 3},
      {"jpeg segment length 0 skips as 2", jpeg({bytes({0xFF, 0xE0, 0, 0})}, 8, 8, 3), 8, 8, 3},
      {"jpeg frame length below 8", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 2, 8, 0, 5, 0, 7, 1}), 7, 5, 1},
      {"jpeg frame length past the end", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0xFF, 0xFF, 8, 0, 5, 0, 7, 1}), 7, 5,
       1},
      {"jpeg frame fields cut short", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 5, 0, 7}), std::nullopt,
       std::nullopt, std::nullopt},
      {"jpeg frame after 9998 steps", jpeg({steps(4000, 5998)}, 6, 4, 1), 6, 4, 1},
      {"jpeg no frame in 9999 steps", jpeg({steps(4000, 5999)}, 6, 4, 1), std::nullopt, std::nullopt,
       std::nullopt},
      {"png rgba", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,    0,    13, 'I',
                          'H',  'D', 'R', 0,   0,    0x0F, 0xA0, 0,    0, 0x0B, 0xB8, 8,  6}),
       4000, 3000, 4},
      {"png without IHDR", padded(bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), 30), std::nullopt,
       std::nullopt, std::nullopt},
      {"gif", padded(text("GIF89a\x20\x01\x10\x00"), 13), 288, 16, std::nullopt},
      {"text", text("not a picture at all"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = codec::header(c.in);
    if (!c.width) {
      EXPECT_FALSE(got.has_value()) << c.what;
      continue;
    }
    // Stops the whole test, later rows included, since the lines below dereference the result.
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(got->width, *c.width) << c.what;
    EXPECT_EQ(got->height, *c.height) << c.what;
    EXPECT_EQ(got->components, c.components.value_or(0)) << c.what;
    EXPECT_EQ(got->adobe, c.adobe) << c.what;
    EXPECT_EQ(got->orientation, c.orientation) << c.what;
  }
}

TEST(PictureSniff, HeadersOfEncodedFilesMatchTheirDecoders) {
  const Bytes rgba(5 * 3 * 4, 200);
  const Bytes rgb(5 * 3 * 3, 100);
  auto png = codec::png::encode(5, 3, 4, rgba);
  auto jpg = codec::jpeg::encode(5, 3, 3, rgb, {});
  auto tif = codec::tiff::encode_rgba(5, 3, rgba, 72);
  // The loop below dereferences all three results, so a failed encode has to end the test here.
  ASSERT_TRUE(png && jpg && tif);
  // The first element spells out std::pair so that the list's type can be deduced; the others may
  // then be plain braces.
  for (const auto& [file, format] :
       {std::pair{*png, Format::Png}, {*jpg, Format::Jpeg}, {*tif, Format::Tiff}}) {
    const auto h = codec::header(file);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->format, format);
    // The sides differ, so a reader that swapped them would fail.
    EXPECT_EQ(h->width, 5u);
    EXPECT_EQ(h->height, 3u);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
