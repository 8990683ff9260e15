// JPEG 2000 images in extraction: decoding, alpha, size and colour checks,
// the budget, and the repair of JP2 colour boxes.

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../src/extract_util.hpp"
#include "create_fixtures.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_create::extract;
using quarn_testkit::PdfBuilder;

namespace {

using Buf = std::vector<std::uint8_t>;

std::string encode(std::uint32_t w, std::uint32_t h, std::uint32_t comps, const Buf& px, bool jp2, bool alpha,
                   OPJ_COLOR_SPACE space) {
  auto bytes = create_fixtures::jpeg2000_of(w, h, comps, px, jp2, alpha, space);
  return std::string(bytes.begin(), bytes.end());
}

// The values run 11, 48, 85 and so on, modulo 256. 37 is odd, so no value comes twice within 256
// bytes, and a swapped channel or shifted pixel shows up.
Buf pattern(std::size_t n) {
  Buf px(n);
  for (std::size_t i = 0; i < n; ++i) px[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return px;
}

// Puts the data in a document as its single image and extracts it. The filter is already in the
// dictionary, so `dict` gives only the size and colour entries. With a budget the call goes
// through image_file_within, which lets the test see what was refused.
std::expected<ImageFile, std::string> run(const std::string& dict, const std::string& data,
                                          quarn_cos::budget::ImageBudget* budget = nullptr) {
  PdfBuilder b;
  const auto n = b.add_stream("/Type /XObject /Subtype /Image /Filter /JPXDecode " + dict, data);
  b.add_page("");
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(doc.has_value());
  if (budget) return image_file_within(*doc, ObjRef{n, 0}, *budget);
  return image_file(*doc, ObjRef{n, 0});
}

Buf rgba_of(const Buf& file, bool* has_alpha) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, file.data(), file.size()));
  *has_alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // The flag above describes the file and has to be read before this. Once RGBA is asked for,
  // libpng fills in opaque alpha for a file that has none.
  img.format = PNG_FORMAT_RGBA;
  Buf out(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.data(), 0, nullptr));
  return out;
}

}  // namespace

TEST(ExtractJpx, DecodesWithItsOwnOrTheDictionarysColourSpace) {
  const Buf px = pattern(4 * 3 * 3);
  const std::string jp2 = encode(4, 3, 3, px, true, false, OPJ_CLRSPC_SRGB);
  // Without a colour space in the dictionary the JP2's own sRGB is used; naming DeviceRGB must
  // give the same pixels.
  for (const std::string extra : {"", "/ColorSpace /DeviceRGB"}) {
    SCOPED_TRACE(extra);
    auto r = run("/Width 4 /Height 3 " + extra, jp2);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->extension, "png");
    // Starts as the wrong answer, so the check shows that rgba_of really set it.
    bool alpha = true;
    const Buf rgba = rgba_of(r->bytes, &alpha);
    EXPECT_FALSE(alpha);
    // Samples are compared exactly over the 4 × 3 pixels, so neither the decoding nor the PNG may
    // lose anything.
    for (std::size_t i = 0; i < 12; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rgba[i * 4 + k], px[i * 3 + k]);
  }
}

TEST(ExtractJpx, AlphaChannelBecomesPngAlpha) {
  const Buf px = pattern(3 * 2 * 4);
  // DeviceRGB names three components and the image has four. The fourth is marked as alpha and so
  // doesn't count as a mismatch.
  auto r = run("/Width 3 /Height 2 /ColorSpace /DeviceRGB", encode(3, 2, 4, px, true, true, OPJ_CLRSPC_SRGB));
  ASSERT_TRUE(r.has_value()) << r.error();
  bool alpha = false;
  const Buf rgba = rgba_of(r->bytes, &alpha);
  EXPECT_TRUE(alpha);
  EXPECT_EQ(rgba, px);
}

TEST(ExtractJpx, FailuresSaySo) {
  const std::string rgb = encode(4, 3, 3, pattern(36), true, false, OPJ_CLRSPC_SRGB);
  // A bare codestream, without the boxes that would state a colour space.
  const std::string raw = encode(4, 3, 3, pattern(36), false, false, OPJ_CLRSPC_UNSPECIFIED);
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    std::string message;
  };
  // The damaged codestream is given with its length, 10, because it contains a zero byte that
  // would otherwise end the string.
  const std::vector<Case> cases = {
      {"size", "/Width 5 /Height 3", rgb, "the JPEG 2000 image isn't its dictionary's size"},
      {"colour space", "/Width 4 /Height 3 /ColorSpace /DeviceCMYK", rgb,
       "the JPEG 2000 image doesn't match its dictionary's size or colour space"},
      {"codestream without colour space", "/Width 4 /Height 3", raw, "the image has no colour space"},
      {"damaged codestream", "/Width 4 /Height 3", std::string("\xFF\x4F\xFF\x51\x00\x02junk", 10),
       "the JPEG 2000 image can't be decoded"},
      {"not JPEG 2000", "/Width 4 /Height 3", "hello, world", "the JPEG 2000 image can't be decoded"},
      {"unsupported dictionary space, none of its own", "/Width 4 /Height 3 /ColorSpace /Lab", raw,
       "Lab images can't be exported yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.dict, c.data);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.message);
  }
  // The codestream decodes once the dictionary names its colours; a JP2
  // file falls back on its own colours when the dictionary's are unusable.
  EXPECT_TRUE(run("/Width 4 /Height 3 /ColorSpace /DeviceRGB", raw).has_value());
  EXPECT_TRUE(run("/Width 4 /Height 3 /ColorSpace /Lab", rgb).has_value());
}

TEST(ExtractJpx, SizeAndBudgetAreCheckedBeforeDecoding) {
  // Eleven channels at 10,000 × 10,000 exceed 1 GiB: the codestream's size
  // fields are rewritten so that only its header claims that size.
  std::string big = encode(2, 2, 11, pattern(44), false, false, OPJ_CLRSPC_UNSPECIFIED);
  // The offsets in the loop below count from the start of the codestream, so the size segment has
  // to follow the two-byte start marker directly.
  ASSERT_EQ(static_cast<unsigned char>(big[2]), 0xFF);
  ASSERT_EQ(static_cast<unsigned char>(big[3]), 0x51);
  // Width and height are at 8 and 12, the tile's width and height at 24 and 28. Changing all four
  // keeps the image a single tile. 11 × 10,000 × 10,000 is 1.1 billion bytes, just over 1 GiB.
  for (int field : {8, 12, 24, 28}) {
    const std::uint32_t v = 10000;
    big[field] = char(v >> 24), big[field + 1] = char(v >> 16), big[field + 2] = char(v >> 8), big[field + 3] = char(v);
  }
  auto r = run("/Width 10000 /Height 10000 /ColorSpace /DeviceGray", big);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "10000 × 10000 is too large to export");

  quarn_cos::budget::ImageBudget budget;
  budget.remaining = 35;  // one byte short of 4 × 3 × 3
  auto refused = run("/Width 4 /Height 3", encode(4, 3, 3, pattern(36), true, false, OPJ_CLRSPC_SRGB), &budget);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "more image decoding than one operation may do");
  // The refusal is also counted in the budget, so a caller can tell it from damaged data without
  // reading the message.
  EXPECT_EQ(budget.refused, 1u);
}

namespace {

std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// The length covers the 8 bytes of length and type as well as the contents.
std::string box(const std::string& type, const std::string& contents) {
  return be32(static_cast<std::uint32_t>(8 + contents.size())) + type + contents;
}
// A JP2 header box with an image header of `comps` components and the
// given colour boxes.
std::string jp2(std::uint16_t comps, const std::vector<std::string>& colr) {
  std::string ihdr = be32(4) + be32(4) + std::string{char(comps >> 8), char(comps)} + "\x07\x07\x00\x00";
  std::string inner = box("ihdr", ihdr);
  for (const auto& c : colr) inner += box("colr", c);
  return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + be32(0) + "jp2 ") + box("jp2h", inner) + box("jp2c", "xx");
}
// Method 1, then precedence and approximation, both 0, then the value. The length 3 is needed
// because the literal contains zero bytes.
std::string enumerated(std::uint32_t cs) { return std::string("\x01\x00\x00", 3) + be32(cs); }

// Gives the first colour box's value after the repair, or nothing when there was no repair.
std::optional<std::uint32_t> repaired_space(const std::string& file) {
  const Buf data(file.begin(), file.end());
  auto fixed = util::jp2_repaired(data);
  if (!fixed) return std::nullopt;
  // The value is overwritten in place. A change of size would make the lengths of the enclosing
  // boxes wrong.
  EXPECT_EQ(fixed->size(), data.size());
  // The first colour box's value, read back.
  const std::string s(fixed->begin(), fixed->end());
  // Skips the four letters of the type and the three bytes in front of the value.
  const auto at = s.find("colr") + 4 + 3;
  // The casts to an unsigned byte matter where char is signed: from 0x80 up it would fill the
  // higher bits.
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

}  // namespace

TEST(ExtractJpx, ColourBoxRepair) {
  // The new value follows the number of components: 16 (sRGB) for three, 17 (grey) for one and 12
  // (CMYK) for four. Two components have no such match, so nothing is repaired.
  EXPECT_EQ(repaired_space(jp2(3, {enumerated(19)})), 16u);
  EXPECT_EQ(repaired_space(jp2(1, {enumerated(19)})), 17u);
  EXPECT_EQ(repaired_space(jp2(4, {enumerated(99)})), 12u);
  EXPECT_EQ(repaired_space(jp2(2, {enumerated(19)})), std::nullopt);
  // Known values need no repair; ICC boxes (method 2) are not touched.
  EXPECT_EQ(repaired_space(jp2(3, {enumerated(16)})), std::nullopt);
  EXPECT_EQ(repaired_space(jp2(3, {std::string("\x02\x00\x00profile", 10)})), std::nullopt);
  // A method-1 box too short to hold a value ends the repair.
  EXPECT_EQ(repaired_space(jp2(3, {std::string("\x01\x00\x00", 3)})), std::nullopt);
  // A raw codestream has no boxes to repair.
  EXPECT_EQ(repaired_space("\xFF\x4F\xFF\x51"), std::nullopt);
  // Every noted box is rewritten.
  const std::string two = jp2(3, {std::string("\x02\x00\x00p", 4), enumerated(19), enumerated(30)});
  const Buf data(two.begin(), two.end());
  auto fixed = util::jp2_repaired(data);
  ASSERT_TRUE(fixed.has_value());
  const std::string s(fixed->begin(), fixed->end());
  // The search runs over the whole file, lengths included. It works because no box here is 19 or
  // 30 bytes long; a colour box with a value takes 15.
  EXPECT_EQ(s.find(be32(19)), std::string::npos);
  EXPECT_EQ(s.find(be32(30)), std::string::npos);
}

}  // namespace QUARN_TEST_FILE
