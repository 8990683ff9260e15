// Image extraction: which images are found, JPEG pass-through against
// decoding, colour spaces and samples, masks and Matte, and the PNG files.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_create::extract;
using quarn_testkit::PdfBuilder;

namespace {

using Buf = std::vector<std::uint8_t>;

// Builds the document from what the builder holds at this moment. The bytes are copied into a
// shared Contents, so the local buffer may go when the function returns.
Document open(PdfBuilder& b) {
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

std::string str(const Buf& b) { return std::string(b.begin(), b.end()); }

// A baseline JPEG of the given pixels; 1, 3 or 4 components (4 written as
// CMYK, or YCCK when asked).
std::string jpeg(std::uint32_t w, std::uint32_t h, int comps, const Buf& pixels, bool ycck = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on an error, which is acceptable only because the tests
  // choose the input.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long len = 0;
  // libjpeg allocates the output itself and may replace the buffer as it grows, so `out` and `len`
  // hold their final values only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &len);
  c.image_width = w;
  c.image_height = h;
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : comps == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  // This has to follow jpeg_set_defaults, which picks a stored colour space of its own and would
  // undo the choice.
  if (comps == 4) jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
  // Quality 100 keeps the samples within the few units that the tests below allow.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < h) {
    // The row type isn't const, but compression only reads from it. Rows lie one after another
    // without padding.
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) + std::size_t{c.next_scanline} * w * comps;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string s(reinterpret_cast<char*>(out), len);
  // The buffer came from the C allocator and is ours to free; the string above already holds a
  // copy.
  std::free(out);
  jpeg_destroy_compress(&c);
  return s;
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  // Whether the file itself stores alpha. The pixels can't tell, as an opaque file also gets a
  // fourth byte of 255.
  bool alpha = false;
  Buf rgba;  // always four bytes a pixel
};

Decoded read_png(const Buf& file) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, file.data(), file.size()));
  Decoded d;
  d.width = img.width;
  d.height = img.height;
  d.alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Replaces the format that the file declared, so the alpha flag has to be taken first.
  img.format = PNG_FORMAT_RGBA;
  d.rgba.resize(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, d.rgba.data(), 0, nullptr));
  return d;
}

// One image stream (dictionary entries and raw data) in a document with
// optional objects added first; returns the image's file.
struct Fixture {
  // Open to the tests, so that a mask, profile or table can be added first and its object number
  // written into the image's dictionary.
  PdfBuilder b;
  // Builds the document as well, so an object added after this call would not be in it. The tests
  // use a new Fixture for each image.
  std::expected<ImageFile, std::string> run(const std::string& dict, const std::string& data) {
    const auto n = b.add_stream("/Type /XObject /Subtype /Image " + dict, data);
    b.add_page("", 10, 10);
    auto doc = open(b);
    return image_file(doc, ObjRef{n, 0});
  }
};

Buf rgb_of(const Decoded& d) {
  Buf out;
  // Drops the fourth byte of each pixel. The condition keeps the three-byte copy inside the
  // buffer.
  for (std::size_t i = 0; i + 3 < d.rgba.size(); i += 4) out.insert(out.end(), d.rgba.begin() + i, d.rgba.begin() + i + 3);
  return out;
}

Buf alpha_of(const Decoded& d) {
  Buf out;
  // Starts at the first pixel's alpha and takes every fourth byte.
  for (std::size_t i = 3; i < d.rgba.size(); i += 4) out.push_back(d.rgba[i]);
  return out;
}

}  // namespace

// ---- PNG writer ----

TEST(ExtractPng, WritesHeaderAndOnlyImageChunks) {
  const Buf rgb = {255, 0, 0, 0, 255, 0};
  auto file = png(2, 1, rgb, std::nullopt);
  ASSERT_TRUE(file.has_value());
  const Buf& f = *file;
  // 8 bytes of signature and 25 of IHDR; the offsets used below rely on them.
  ASSERT_GE(f.size(), 33u);
  EXPECT_EQ(0, std::memcmp(f.data(), "\x89PNG\r\n\x1a\n", 8));
  // IHDR: width 2, height 1, depth 8, colour type 2, methods 0 0 0.
  const Buf ihdr(f.begin() + 16, f.begin() + 29);
  EXPECT_EQ(ihdr, (Buf{0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  std::vector<std::string> types;
  Buf idat;
  // A chunk is its data and 12 bytes more: length, type and checksum. The condition stops the walk
  // when not even an empty chunk would fit.
  for (std::size_t at = 8; at + 12 <= f.size();) {
    const std::size_t len = (std::size_t{f[at]} << 24) | (f[at + 1] << 16) | (f[at + 2] << 8) | f[at + 3];
    const std::string type(f.begin() + at + 4, f.begin() + at + 8);
    types.push_back(type);
    if (type == "IDAT") idat.insert(idat.end(), f.begin() + at + 8, f.begin() + at + 8 + len);
    at += 12 + len;
  }
  // The exact list also rules out text, time and colour chunks.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // One row: a filter byte and 2 × 3 samples.
  Buf raw(7);
  uLongf raw_len = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(raw_len, 7u);
  EXPECT_GE(raw[0], 1);  // never the None filter
  EXPECT_LE(raw[0], 4);
  EXPECT_EQ(rgb_of(read_png(f)), rgb);
}

TEST(ExtractPng, AlphaIsInterleavedCutAndChecked) {
  const Buf rgb = {255, 0, 0, 0, 255, 0};
  auto with = png(2, 1, rgb, Buf{255, 0});
  ASSERT_TRUE(with.has_value());
  // 8 bytes of signature, 8 of chunk length and type, 8 of width and height and one of depth come
  // first. Type 6 is RGB with alpha.
  EXPECT_EQ((*with)[25], 6);  // colour type
  // The clear pixel keeps its green: alpha is stored beside the colour and not multiplied into it.
  EXPECT_EQ(read_png(*with).rgba, (Buf{255, 0, 0, 255, 0, 255, 0, 0}));
  // Longer alpha is cut to the pixels; shorter alpha cannot fill the image.
  auto longer = png(2, 1, rgb, Buf{1, 2, 3});
  ASSERT_TRUE(longer.has_value());
  EXPECT_EQ(alpha_of(read_png(*longer)), (Buf{1, 2}));
  auto shorter = png(2, 1, rgb, Buf{1});
  ASSERT_FALSE(shorter.has_value());
  EXPECT_FALSE(shorter.error().empty());
  // 2 × 2 pixels need 12 bytes of colour and only 6 are given.
  EXPECT_FALSE(png(2, 2, rgb, std::nullopt).has_value());
}

TEST(ExtractPng, EveryRowIsFilteredAndRoundTrips) {
  const std::uint32_t w = 37, h = 23;
  Buf rgb(w * h * 3);
  // 111 is the length of a row, 37 × 3, so the row number is mixed in and neighbouring rows
  // differ.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7919) ^ (i / 111));
  auto file = png(w, h, rgb, std::nullopt);
  ASSERT_TRUE(file.has_value());
  // Only one IDAT here: inflate it and check the filter byte of every row.
  const Buf& f = *file;
  // The IDAT chunk starts at 33, directly behind IHDR, and its data at 41 after the length and
  // type.
  const std::size_t len = (std::size_t{f[33]} << 24) | (f[34] << 16) | (f[35] << 8) | f[36];
  // Each of the 23 rows is 111 samples with its filter byte in front, 2576 bytes in all.
  Buf raw(h * (w * 3 + 1));
  uLongf raw_len = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_len, f.data() + 41, len), Z_OK);
  for (std::uint32_t y = 0; y < h; ++y) {
    EXPECT_GE(raw[y * (w * 3 + 1)], 1);
    EXPECT_LE(raw[y * (w * 3 + 1)], 4);
  }
  EXPECT_EQ(rgb_of(read_png(f)), rgb);
}

// Each row takes the one of Up, Sub, Average and Paeth, tried in that order,
// whose bytes read as signed numbers sum least: a later one takes a tie, a
// sum of 0 ends the trial. The pixels read back as they were given.
TEST(ExtractPng, EachRowTakesTheFilterThatSumsLeast) {
  // The dark row worked out, for samples of 10 under 200. Sub has no pixel to its left and keeps
  // 10, a sum of 30. Up and Paeth both give 10 − 200, which is 66 as a signed byte, a sum of 198.
  // Average gives 10 − 100 = −90, a sum of 270. Sub wins with 30.
  struct Case {
    const char* name;
    std::uint32_t width;
    std::vector<Buf> rows;  // RGB
    std::optional<Buf> alpha;
    // One entry per row. In a first row of one pixel the predictors are all 0, which is why so
    // many cases begin with 4.
    Buf filters;  // 1 Sub, 2 Up, 3 Average, 4 Paeth
  } cases[] = {
      {"a row of zeros: Up sums 0 and ends the trial", 1, {{0, 0, 0}}, {}, {2}},
      {"all four tie: the last, Paeth", 1, {{5, 5, 5}}, {}, {4}},
      {"a row just above its neighbour: Paeth ties Up", 1, {{100, 100, 100}, {101, 101, 101}}, {}, {4, 4}},
      {"a dark row under a light one: Sub sums least", 1, {{200, 200, 200}, {10, 10, 10}}, {}, {4, 1}},
      {"half the row above: Average sums 0", 1, {{254, 254, 254}, {127, 127, 127}}, {}, {4, 3}},
      {"a repeated row: Up's 0 ends the trial before Paeth could tie it", 1, {{9, 9, 9}, {9, 9, 9}}, {}, {4, 2}},
      {"a first row rising to the right: Paeth ties Sub", 2, {{10, 20, 30, 11, 21, 31}}, {}, {4}},
      {"with alpha the same trial: all four tie", 1, {{5, 5, 5}}, Buf{5}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buf rgb;
    for (const auto& row : c.rows) rgb.insert(rgb.end(), row.begin(), row.end());
    const auto height = static_cast<std::uint32_t>(c.rows.size());
    auto file = c.alpha ? png(c.width, height, rgb, std::span<const std::uint8_t>(*c.alpha))
                        : png(c.width, height, rgb, std::nullopt);
    ASSERT_TRUE(file) << file.error();
    const Buf& f = *file;
    Buf idat;
    for (std::size_t at = 8; at + 12 <= f.size();) {
      const std::size_t len = (std::size_t{f[at]} << 24) | (f[at + 1] << 16) | (f[at + 2] << 8) | f[at + 3];
      if (std::string(f.begin() + at + 4, f.begin() + at + 8) == "IDAT")
        idat.insert(idat.end(), f.begin() + at + 8, f.begin() + at + 8 + len);
      at += 12 + len;
    }
    // A filter byte and three or four bytes a pixel; with alpha the trial runs over the alpha
    // bytes as well.
    const std::size_t line = std::size_t{c.width} * (c.alpha ? 4 : 3) + 1;
    Buf raw(line * height);
    uLongf raw_len = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(raw_len, raw.size());
    Buf chosen;
    for (std::uint32_t y = 0; y < height; ++y) chosen.push_back(raw[y * line]);
    EXPECT_EQ(chosen, c.filters);
    // The choice of filter affects only the size of the file. Reading back shows that the filtered
    // bytes match the filter named for the row.
    const auto back = read_png(f);
    EXPECT_EQ(rgb_of(back), rgb);
    if (c.alpha) {
      EXPECT_EQ(alpha_of(back), *c.alpha);
    }
  }
}

// ---- Colour spaces and samples ----

struct PixelCase {
  const char* name;
  std::string dict;
  std::string data;
  // Three bytes for each pixel, also for grey, since the exported pixels are RGB throughout.
  Buf rgb;
};

TEST(ExtractColour, SamplesBecomeRgb) {
  // Samples are stretched to 0 to 255: 0x1B holds 0, 1, 2, 3 in two bits each, times 85; four-bit
  // samples are times 17. An index above hival is cut to hival. One within hival but past the
  // table reads zeros, which is black for grey and white for CMYK. Without BitsPerComponent 8 is
  // assumed. Data with zero bytes is given with its length, or the string would end at the first.
  const std::vector<PixelCase> cases = {
      {"indexed rgb 1 bit", "/Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]",
       "\x40", {255, 0, 0, 0, 255, 0}},
      {"index above hival", "/Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace [/I /RGB 0 <FF000000FF00>]", "\x40",
       {255, 0, 0, 255, 0, 0}},
      {"indexed grey past table", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 5 <80>]",
       std::string("\x00\x03", 2), {128, 128, 128, 0, 0, 0}},
      {"indexed cmyk past table", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceCMYK 5 <000000FF>]",
       std::string("\x00\x02", 2), {0, 0, 0, 255, 255, 255}},
      {"grey 2 bit", "/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray", "\x1B", {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"grey 4 bit", "/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /G", "\x1F", {17, 17, 17, 255, 255, 255}},
      {"grey 16 bit keeps high byte", "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray",
       std::string("\x12\xFF\xAB\x00", 4), {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
      {"grey decode inverts", "/Width 2 /Height 1 /ColorSpace /DeviceGray /Decode [1 0]", std::string("\x00\xFF", 2),
       {255, 255, 255, 0, 0, 0}},
      {"decode of wrong shape ignored", "/Width 2 /Height 1 /ColorSpace /DeviceGray /Decode [1 0 1]",
       std::string("\x00\xFF", 2), {0, 0, 0, 255, 255, 255}},
      {"cmyk", "/Width 3 /Height 1 /ColorSpace /DeviceCMYK",
       std::string("\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\x00\x00\x00", 12), {255, 255, 255, 0, 0, 0, 0, 255, 255}},
      {"rows start on byte boundaries", "/Width 3 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray",
       std::string("\xA0\x40", 2), {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
      {"trailing bytes ignored", "/Width 1 /Height 1 /ColorSpace /CalRGB", "\x01\x02\x03\x04\x05", {1, 2, 3}},
      {"stencil paints white", "/Width 2 /Height 1 /ImageMask true", "\x40", {255, 255, 255, 0, 0, 0}},
      {"stencil decode 1 0", "/Width 2 /Height 1 /ImageMask true /Decode [1 0]", "\x40", {0, 0, 0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto r = f.run(c.dict, c.data);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->extension, "png");
    const auto d = read_png(r->bytes);
    // A stencil exported by itself is an opaque black and white picture, not one with alpha.
    EXPECT_FALSE(d.alpha);
    EXPECT_EQ(rgb_of(d), c.rgb);
  }
}

TEST(ExtractColour, IccSpaceGoesByItsComponentCount) {
  Fixture f;
  // The stream is not a real profile, yet the image comes out: the 3 in its dictionary is enough
  // to treat the samples as RGB, and they pass unchanged.
  const auto icc = f.b.add_stream("/N 3", "not a profile");
  auto r = f.run("/Width 1 /Height 1 /ColorSpace [/ICCBased " + std::to_string(icc) + " 0 R]", "\x10\x20\x30");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(rgb_of(read_png(r->bytes)), (Buf{0x10, 0x20, 0x30}));

  Fixture g;
  // Two components match none of grey, RGB and CMYK, so there is no space to fall back on.
  const auto bad = g.b.add_stream("/N 2", "x");
  auto e = g.run("/Width 1 /Height 1 /ColorSpace [/ICCBased " + std::to_string(bad) + " 0 R]", "\x10\x20");
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), "an ICC colour space with an unusual number of components");
}

TEST(ExtractColour, LookupTableFromStream) {
  Fixture f;
  // The table is compressed, so it has to be decoded before use; read raw it would not give 0, 0,
  // 255 for index 0.
  const auto table = f.b.add_flate_stream("", std::string("\x00\x00\xFF", 3));
  auto r = f.run("/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 0 " + std::to_string(table) + " 0 R]",
                 std::string("\x00", 1));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(rgb_of(read_png(r->bytes)), (Buf{0, 0, 255}));
}

TEST(ExtractColour, FailuresSaySo) {
  // The cases share three bytes of data. That fills a 1 × 1 image but not a 2 × 2 one, which needs
  // four. It is also far too little for 12000 × 9000, so the message there shows that the pixel
  // limit is checked before the data's length. The byte 0xFF in a name isn't valid UTF-8 and
  // becomes the replacement character in the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 300 <FF0000>]", "an indexed colour space with an invalid hival"},
      {"/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1.5 <FF0000>]", "an indexed colour space with an invalid hival"},
      {"/Width 1 /Height 1 /ColorSpace [/Indexed [/Indexed /DeviceGray 1 <00FF>] 1 <0001>]",
       "nested indexed colour spaces aren't valid"},
      {"/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceGray 3]", "an indexed colour space without a lookup table"},
      {"/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceGray 3 7]", "an indexed colour space without a lookup table"},
      {"/Width 1 /Height 1 /ColorSpace [/Indexed /Lab 3 <00>]", "Lab images can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace [/ICCBased]", "a damaged ICC colour space"},
      {"/Width 1 /Height 1 /ColorSpace [/ICCBased 5]", "a damaged ICC colour space"},
      {"/Width 1 /Height 1 /ColorSpace /Pattern", "Pattern images can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace [/DeviceRGB]", "DeviceRGB images can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceGray 5 0 R]", "DeviceN images can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace /Bad#FFName", "Bad\xEF\xBF\xBDName images can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace []", "a damaged colour space"},
      {"/Width 1 /Height 1 /ColorSpace [1 2]", "a damaged colour space"},
      {"/Width 1 /Height 1 /ColorSpace 7", "a damaged colour space"},
      {"/Width 1 /Height 1", "the image has no colour space"},
      {"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", "3 bits per component isn't supported"},
      {"/Width 2 /Height 2 /ColorSpace /DeviceGray", "the image data is shorter than its size says"},
      {"/Height 2 /ColorSpace /DeviceGray", "the image has no size"},
      {"/Width 0 /Height 2 /ColorSpace /DeviceGray", "the image has no size"},
      {"/Width 12000 /Height 9000 /ColorSpace /DeviceGray", "12000 × 9000 is too large to export"},
      {"/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]",
       "JPEG images inside other filters can't be exported yet"},
      {"/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/AHx /JPXDecode]",
       "JPEG 2000 images inside other filters can't be exported yet"},
  };
  for (const auto& [dict, message] : cases) {
    SCOPED_TRACE(dict);
    Fixture f;
    auto r = f.run(dict, std::string("\x01\x02\x03", 3));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), message);
  }
}

TEST(ExtractColour, ColourKeyMakesMatchingPixelsClear) {
  // `alpha` is empty where the key should have no effect.
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    std::optional<Buf> alpha;
  };
  // 0x40 holds the bits 0, 1, 0, and the key [0 0] clears the zeros. With 16 bits the bounds 0 and
  // 255 both have the high byte 0, so 0x00FF is cleared and 0x0100 is not. An RGB key needs six
  // numbers, so the one with four is ignored and the image stays opaque.
  const std::vector<Case> cases = {
      {"1-bit key", "/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Mask [0 0]", "\x40", Buf{0, 255, 0}},
      {"16-bit key compares high bytes", "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray /Mask [0 255]",
       std::string("\x00\xFF\x01\x00", 4), Buf{0, 255}},
      {"key of another count gives none", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /Mask [0 0 0 0]", std::string(3, 0),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto r = f.run(c.dict, c.data);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto d = read_png(r->bytes);
    // Checked in both directions: an ignored key must not leave an alpha channel of 255s behind.
    EXPECT_EQ(d.alpha, c.alpha.has_value());
    if (c.alpha) {
      EXPECT_EQ(alpha_of(d), *c.alpha);
    }
  }
}

// ---- Masks and Matte ----

TEST(ExtractMask, SoftMaskPlanes) {
  // `mask` is the dictionary of the mask stream; the image that carries it is the same grey one
  // each time.
  struct Case {
    const char* name;
    std::string mask;
    std::string data;
    Buf alpha;
  };
  // The mask's own depth and Decode apply: 0x40 is 0, 1 and inverts to 255, 0, while 0xF1 is 15
  // and 1, which give 255 and 17. Of 16 bits the high byte is kept, so 0x0010 becomes 0.
  const std::vector<Case> cases = {
      {"1 bit with decode 1 0", "/Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]", "\x40",
       {255, 0}},
      {"4 bit", "/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", "\xF1", {255, 17}},
      {"16 bit", "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray", std::string("\x7F\xFF\x00\x10", 4),
       {0x7F, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The mask goes in first, because the image's dictionary has to name its object number.
    const auto m = f.b.add_stream("/Type /XObject /Subtype /Image " + c.mask, c.data);
    auto r = f.run("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask " + std::to_string(m) + " 0 R",
                   std::string("\x10\x20", 2));
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto d = read_png(r->bytes);
    ASSERT_TRUE(d.alpha);
    EXPECT_EQ(alpha_of(d), c.alpha);
  }
}

TEST(ExtractMask, SoftMaskWinsOverStencilAndStencilIsInverted) {
  Fixture f;
  const auto soft = f.b.add_stream("/Width 2 /Height 1 /ColorSpace /DeviceGray", std::string("\x11\x22", 2));
  // By itself this stencil gives 255, 0, as the second half shows, so the values of the soft mask
  // can't be mistaken for it.
  const auto stencil = f.b.add_stream("/Width 2 /Height 1 /ImageMask true", "\x40");
  auto both = f.run("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask " + std::to_string(soft) + " 0 R /Mask " +
                        std::to_string(stencil) + " 0 R",
                    std::string("\x00\x00", 2));
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(alpha_of(read_png(both->bytes)), (Buf{0x11, 0x22}));

  Fixture g;
  const auto st = g.b.add_stream("/Width 2 /Height 1 /ImageMask true", "\x40");
  auto only = g.run("/Width 2 /Height 1 /ColorSpace /DeviceGray /Mask " + std::to_string(st) + " 0 R",
                    std::string("\x00\x00", 2));
  ASSERT_TRUE(only.has_value()) << only.error();
  // A stencil sample of 1 hides the pixel.
  EXPECT_EQ(alpha_of(read_png(only->bytes)), (Buf{255, 0}));
}

TEST(ExtractMask, UnreadableMaskIsLeftOut) {
  Fixture f;
  // The mask claims to be JPEG 2000 and can't be decoded. The image is still worth having, so it
  // comes out opaque instead of failing; only a refusal by the budget is treated otherwise, in
  // BudgetRefusalWhileReadingMaskFails.
  const auto m = f.b.add_stream("/Width 2 /Height 1 /ColorSpace /DeviceGray /Filter /JPXDecode", "junk");
  auto r = f.run("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask " + std::to_string(m) + " 0 R",
                 std::string("\x10\x20", 2));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(read_png(r->bytes).alpha);
}

TEST(ExtractMask, MaskOfOtherSizeIsResampled) {
  PdfBuilder b;
  // Every sample is 200, so the enlarged plane has to be 200 too, whichever way it is
  // interpolated.
  const auto m = b.add_stream("/Width 100 /Height 50 /ColorSpace /DeviceGray", std::string(5000, '\xC8'));
  // Already of the size asked for, so its samples must come back as they are.
  const auto same = b.add_stream("/Width 200 /Height 100 /ColorSpace /DeviceGray", std::string(20000, '\x07'));
  b.add_page("");
  auto doc = open(b);
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  auto plane = gray_plane(doc, *doc.get(ObjRef{m, 0})->as_stream(), 200, 100, budget);
  ASSERT_TRUE(plane.has_value());
  // The plane has the size asked for, 200 × 100, and not that of the mask. Alpha has to match the
  // image pixel for pixel.
  ASSERT_EQ(plane->size(), 20000u);
  EXPECT_EQ((*plane)[0], 200);
  EXPECT_EQ((*plane)[12345], 200);
  auto unchanged = gray_plane(doc, *doc.get(ObjRef{same, 0})->as_stream(), 200, 100, budget);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(*unchanged, Buf(20000, 7));
}

TEST(ExtractMask, ResamplingSplitsOnlyWhenItSaves) {
  // Only the first of the three changes is split into two calls. The same change mirrored, and a
  // shrink on both sides, are done in one.
  EXPECT_EQ(scaled_calls(1000, 100, 100, 1000), 2);
  EXPECT_EQ(scaled_calls(100, 1000, 1000, 100), 1);
  EXPECT_EQ(scaled_calls(1000, 1000, 10, 10), 1);
  // A ramp keeps its ends and stays monotonic through both directions.
  GrayImage ramp{256, 1, {}};
  for (int i = 0; i < 256; ++i) ramp.plane.push_back(static_cast<std::uint8_t>(i));
  const auto down = scaled(ramp, 16, 3);
  ASSERT_EQ(down.plane.size(), 48u);
  for (int i = 1; i < 16; ++i) EXPECT_GE(down.plane[i], down.plane[i - 1]);
  // Sixteen source samples go into one result. The first covers 0 to 15 and the last 240 to 255,
  // so the bounds hold for any weighting within these groups.
  EXPECT_LT(down.plane[0], 16);
  EXPECT_GT(down.plane[15], 239);
  // The source has one row, so the three result rows are equal. 16 + 5 is column 5 of the second
  // row.
  EXPECT_EQ(down.plane[16 + 5], down.plane[5]);
  const auto up = scaled(GrayImage{2, 1, {0, 255}}, 8, 1);
  for (int i = 1; i < 8; ++i) EXPECT_GE(up.plane[i], up.plane[i - 1]);
  // Enlarging must not blend the ends: the outermost samples keep the full 0 and 255.
  EXPECT_EQ(up.plane[0], 0);
  EXPECT_EQ(up.plane[7], 255);
}

TEST(ExtractMask, Unpremultiply) {
  // The colour is matte + (stored − matte) × 255 / alpha: 255 + (191 − 255) × 255 / 128 = 127.5,
  // rounded to 128. With alpha 0 nothing can be recovered and there would be a division by zero,
  // so the pixel stays. With 255 the formula changes nothing.
  Buf rgb = {191, 191, 191, 10, 20, 30, 40, 50, 60};
  const Buf alpha = {128, 0, 255};
  unpremultiply(rgb, alpha, Buf{255, 255, 255});
  EXPECT_EQ(rgb, (Buf{128, 128, 128, 10, 20, 30, 40, 50, 60}));
  // Results are clamped; a shorter Matte touches only its channels.
  Buf dark = {0, 100, 100};
  // 255 + (0 − 255) × 255 / 10 is far below 0 and is held at 0. The Matte has one entry, so the
  // two channels of 100 are not touched.
  unpremultiply(dark, Buf{10}, Buf{255});
  EXPECT_EQ(dark, (Buf{0, 100, 100}));
}

TEST(ExtractMask, MatteOnGreyButNotOnCmyk) {
  Fixture f;
  const auto m = f.b.add_stream("/Width 2 /Height 1 /ColorSpace /DeviceGray /Matte [1]", std::string("\x80\x00", 2));
  auto r = f.run("/Width 2 /Height 1 /ColorSpace /DeviceGray /SMask " + std::to_string(m) + " 0 R",
                 std::string("\xBF\xBF", 2));
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto d = read_png(r->bytes);
  // A Matte of 1 means 255, and for a grey image its one value serves all three channels: 0xBF at
  // alpha 0x80 becomes 128. The second pixel has alpha 0 and keeps 191.
  EXPECT_EQ(rgb_of(d), (Buf{128, 128, 128, 191, 191, 191}));

  Fixture g;
  const auto mc = g.b.add_stream("/Width 1 /Height 1 /ColorSpace /DeviceGray /Matte [1 1 1 1]", std::string("\x80", 1));
  auto c = g.run("/Width 1 /Height 1 /ColorSpace /DeviceCMYK /SMask " + std::to_string(mc) + " 0 R",
                 std::string("\x00\x00\x00\x40", 4));
  ASSERT_TRUE(c.has_value()) << c.error();
  // 255 − 0x40 = 191, the plain conversion. Had the Matte been applied, the pixel would be 128 as
  // in the grey image above.
  EXPECT_EQ(rgb_of(read_png(c->bytes)), (Buf{191, 191, 191}));
}

TEST(ExtractMask, BudgetRefusalWhileReadingMaskFails) {
  PdfBuilder b;
  // The mask is compressed while the image's own data is not, so it is the mask whose decoding
  // needs the budget.
  const auto m = b.add_flate_stream("/Width 2 /Height 1 /ColorSpace /DeviceGray", std::string("\x11\x22", 2));
  const auto im = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /SMask " +
                                   std::to_string(m) + " 0 R",
                               std::string("\x00\x00", 2));
  b.add_page("");
  auto doc = open(b);
  quarn_cos::budget::ImageBudget budget;  // nothing allowed
  auto r = image_file_within(doc, ObjRef{im, 0}, budget);
  ASSERT_FALSE(r.has_value());
  // Unlike a damaged mask, a refused one fails the image. Leaving it out would give an opaque
  // picture although the mask may be perfectly readable.
  EXPECT_EQ(r.error(), "more image decoding than one operation may do");
  // How often the budget is asked is left open, so the count has only a lower bound.
  EXPECT_GE(budget.refused, 1u);
}

// ---- JPEG images ----

namespace {

// Each pixel has the same colour, 40, 90, 140 and 190 by component, so no channel equals another.
Buf gradient(std::uint32_t w, std::uint32_t h, int comps) {
  Buf px(std::size_t{w} * h * comps);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(40 + (i % comps) * 50);
  return px;
}

}  // namespace

TEST(ExtractJpeg, PassesThroughWhenNothingIsComputed) {
  const std::string rgb = jpeg(8, 8, 3, gradient(8, 8, 3));
  const std::string cmyk = jpeg(8, 8, 4, gradient(8, 8, 4));
  struct Case {
    const char* name;
    std::string dict;
    // A pointer, because many cases share the same two files.
    const std::string* data;
  };
  // These images need nothing that JPEG data can't carry, so the dictionary's oddities are let
  // through. The pixel limit applies to decoding, hence 12000 × 9000 passes. A colour key with the
  // wrong count is no key. CMYK is normally decoded, but not when its Decode is descending or its
  // size differs from the dictionary's.
  const std::vector<Case> cases = {
      {"plain rgb", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8", &rgb},
      {"over the pixel cap", "/Width 12000 /Height 9000 /ColorSpace /DeviceRGB", &rgb},
      {"no size", "/ColorSpace /DeviceRGB", &rgb},
      {"devicen without masks", "/Width 8 /Height 8 /ColorSpace [/DeviceN [/A /B /C] /DeviceRGB 1 0 R]", &rgb},
      {"colour key of another count", "/Width 8 /Height 8 /ColorSpace /DeviceRGB /Mask [0 0 0 0]", &rgb},
      {"cmyk with descending decode", "/Width 8 /Height 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", &cmyk},
      {"cmyk of another size", "/Width 9 /Height 8 /ColorSpace /DeviceCMYK", &cmyk},
      {"indexed", "/Width 8 /Height 8 /ColorSpace [/Indexed /DeviceRGB 0 <000000>]", &rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto r = f.run(c.dict + " /Filter /DCTDecode", *c.data);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->extension, "jpg");
    // Byte for byte the embedded stream, not a new encoding of it.
    EXPECT_EQ(str(r->bytes), *c.data);
  }
}

TEST(ExtractJpeg, CmykIsDecodedToRgb) {
  for (bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "ycck" : "cmyk");
    Buf px;
    // No cyan or black, full magenta and yellow. Without a Decode entry 0 means no ink; if the
    // samples were taken as inverted, the result would not be red.
    for (int i = 0; i < 64; ++i) px.insert(px.end(), {0, 255, 255, 0});  // red
    Fixture f;
    auto r = f.run("/Width 8 /Height 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode", jpeg(8, 8, 4, px, ycck));
    ASSERT_TRUE(r.has_value()) << r.error();
    // CMYK is the case where a readable JPEG still comes out as PNG.
    ASSERT_EQ(r->extension, "png");
    const auto rgb = rgb_of(read_png(r->bytes));
    // The bounds leave room for JPEG losses and for the rounding of the YCCK conversion.
    EXPECT_GT(rgb[0], 240);
    EXPECT_LT(rgb[1], 15);
    EXPECT_LT(rgb[2], 15);
  }
}

TEST(ExtractJpeg, GreyAndRgbWithADescendingDecodeAreInverted) {
  // Stored samples of 200 (grey) and 200, 50, 10 (RGB): the page shows
  // 255 minus each, and so must the file.
  const struct Case {
    // `stored` and `shown` are single pixels. The file repeats the stored one 64 times, as a flat
    // picture survives JPEG almost unchanged.
    const char* space;
    int comps;
    const char* decode;
    Buf stored, shown;
  } cases[] = {
      {"/DeviceGray", 1, "[1 0]", {200}, {55, 55, 55}},
      {"/DeviceRGB", 3, "[1 0 1 0 1 0]", {200, 50, 10}, {55, 205, 245}},
      {"/DeviceRGB", 3, "[1.0 0.0 0 1 0 1]", {200, 50, 10}, {55, 205, 245}},  // the first pair decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.space) + " " + c.decode);
    Buf px;
    for (int i = 0; i < 64; ++i) px.insert(px.end(), c.stored.begin(), c.stored.end());
    Fixture f;
    // A JPEG has no place for a Decode array, so passing the file through would show the negative.
    // The image is decoded and written as PNG instead.
    auto r = f.run(std::string("/Width 8 /Height 8 /ColorSpace ") + c.space + " /Decode " + c.decode +
                       " /Filter /DCTDecode",
                   jpeg(8, 8, c.comps, px));
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->extension, "png");
    const auto d = read_png(r->bytes);
    EXPECT_FALSE(d.alpha);
    const auto rgb = rgb_of(d);
    // Grey too is compared in three channels. The tolerance of 3 covers the JPEG losses.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.shown[k], 3) << k;
  }
}

TEST(ExtractJpeg, SoftMaskMakesPngWithAlpha) {
  Fixture f;
  // JPEG can't hold alpha, so a mask alone is enough to force decoding, even for a grey image that
  // would otherwise pass through.
  const auto m = f.b.add_stream("/Width 8 /Height 8 /ColorSpace /DeviceGray", std::string(64, '\x40'));
  auto r = f.run("/Width 8 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode /SMask " + std::to_string(m) + " 0 R",
                 jpeg(8, 8, 1, Buf(64, 200)));
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->extension, "png");
  const auto d = read_png(r->bytes);
  // The mask is raw and must be exact; the colour went through JPEG and may be off by a little.
  EXPECT_EQ(alpha_of(d), Buf(64, 0x40));
  EXPECT_NEAR(d.rgba[0], 200, 2);

  Fixture g;
  const auto mg = g.b.add_stream("/Width 8 /Height 8 /ColorSpace /DeviceGray", std::string(64, '\x40'));
  // A DeviceN image without a mask is passed through, as shown above. Here the mask calls for
  // pixels, and the colour space can't be converted, so the image fails. The short filter name DCT
  // is accepted as well.
  auto e = g.run("/Width 8 /Height 8 /ColorSpace [/DeviceN [/A] /DeviceGray 1 0 R] /Filter /DCT /SMask " +
                     std::to_string(mg) + " 0 R",
                 jpeg(8, 8, 1, Buf(64, 200)));
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), "DeviceN images can't be exported yet");
}

TEST(ExtractJpeg, MaskJpegMustHaveItsStatedSize) {
  PdfBuilder b;
  const auto ok = b.add_stream("/Width 16 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode", jpeg(16, 8, 1, Buf(128, 255)));
  // The dictionary says 16 across and the JPEG has 15. Using it would shift the alpha row by row,
  // so no plane is given.
  const auto off = b.add_stream("/Width 16 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode", jpeg(15, 8, 1, Buf(120, 255)));
  const auto wrapped = b.add_stream("/Width 16 /Height 8 /Filter [/AHx /DCTDecode]", "00>");
  b.add_page("");
  auto doc = open(b);
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  auto plane = gray_plane(doc, *doc.get(ObjRef{ok, 0})->as_stream(), 16, 8, budget);
  ASSERT_TRUE(plane.has_value());
  EXPECT_NEAR((*plane)[5], 255, 1);
  EXPECT_FALSE(gray_plane(doc, *doc.get(ObjRef{off, 0})->as_stream(), 16, 8, budget).has_value());
  EXPECT_FALSE(gray_plane(doc, *doc.get(ObjRef{wrapped, 0})->as_stream(), 16, 8, budget).has_value());
  // Neither failure is a matter of budget, and a caller has to be able to tell: a plane that can't
  // be read is left out, a refused one fails the image.
  EXPECT_EQ(budget.refused, 0u);
  // Empty input has to be turned down before it reaches the JPEG decoder.
  EXPECT_FALSE(jpeg_of_size(std::span<const std::uint8_t>(), 1, 1).has_value());
}

TEST(ExtractJpeg, DecodingIsChargedFirst) {
  PdfBuilder b;
  const auto m = b.add_stream("/Width 8 /Height 8 /ColorSpace /DeviceGray", std::string(64, '\x40'));
  const auto im = b.add_stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /Filter "
                               "/DCTDecode /SMask " + std::to_string(m) + " 0 R",
                               jpeg(8, 8, 1, Buf(64, 9)));
  b.add_page("");
  auto doc = open(b);
  // Enough for the raw mask, not for the JPEG's 4 × raw + 2 × pixels.
  quarn_cos::budget::ImageBudget budget;
  // The mask needs 64. The JPEG is charged 4 × 64 + 2 × 64 = 384, which is more than the whole
  // 200.
  budget.remaining = 200;
  auto r = image_file_within(doc, ObjRef{im, 0}, budget);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "more image decoding than one operation may do");
  // A refused charge uses up what was left, so a smaller image can't slip through afterwards in
  // the same operation.
  EXPECT_EQ(budget.remaining, 0u);
  EXPECT_EQ(budget.refused, 1u);
}

// ---- Finding images ----

TEST(ExtractFind, NotAnImage) {
  PdfBuilder b;
  const auto dict = b.add("<< /Subtype /Image >>");
  const auto form = b.add_stream("/Subtype /Form", "");
  b.add_page("");
  auto doc = open(b);
  // A dictionary without a stream, a stream of another subtype and a number that doesn't exist all
  // give the same answer.
  for (auto n : {dict, form, 999u}) {
    auto r = image_file(doc, ObjRef{n, 0});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "not an image");
  }
}

TEST(ExtractFind, FiltersAreDirectNamesOnly) {
  Dict d;
  // The name is returned as it is written; abbreviations such as DCT are not expanded.
  d.set("Filter", Object::name("DCTDecode"));
  EXPECT_EQ(filters(d), (std::vector<std::string>{"DCTDecode"}));
  // Entries that aren't names, here the 3, are skipped and the order of the others is kept.
  d.set("Filter", Object(quarn_cos::object::Array{Object::name("A85"), Object(3), Object::name("DCT")}));
  EXPECT_EQ(filters(d), (std::vector<std::string>{"A85", "DCT"}));
  // The function is given only the dictionary and no document, so it has no means of following a
  // reference.
  d.set("Filter", Object(ObjRef{4, 0}));
  EXPECT_TRUE(filters(d).empty());
}

TEST(ExtractFind, ImagesOfPagesOncePerCall) {
  PdfBuilder b;
  const std::string gray = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray ";
  const auto shared = b.add_stream(gray + "/Width 10 /Height 10", std::string(100, '\x01'));
  const auto thin = b.add_stream(gray + "/Width 20 /Height 5", std::string(100, '\x01'));
  const auto nosize = b.add_stream(gray + "/Height 10", std::string(100, '\x01'));
  const auto broken = b.add_stream(gray + "/Width 10 /Height 10 /BitsPerComponent 3", "");
  // An image written straight into the resources has no object number by which it could be
  // reported or fetched.
  const auto direct = std::string("/Direct << /Subtype /Image >>");
  auto res = [&](std::string entries) { return "/Resources << /XObject << " + entries + " >> >>"; };
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  // The second page has no resources at all, and the third uses the shared image again.
  b.add_page("", 10, 10, res("/A " + ref(shared) + " /T " + ref(thin) + " /N " + ref(nosize) + " " + direct));
  b.add_page("", 10, 10);
  b.add_page("", 10, 10, res("/A " + ref(shared) + " /B " + ref(broken)));
  auto doc = open(b);
  // Page numbers count from 0. There is no page 7, and that must be passed over without harm.
  const std::vector<std::uint32_t> pages = {0, 2, 7};
  const auto out = extract_images(doc, pages, 8);
  // The minimum side of 8 drops the thin image, which is 5 high. It and the one without a width
  // are left out quietly, without appearing among the failures.
  ASSERT_EQ(out.images.size(), 1u);
  EXPECT_EQ(out.images[0].object, (ObjRef{shared, 0}));
  // The shared image is on two of the pages asked for and is reported for the first one only.
  EXPECT_EQ(out.images[0].page, 0u);
  EXPECT_EQ(out.images[0].extension, "png");
  EXPECT_EQ(out.images[0].width, 10u);
  EXPECT_EQ(out.images[0].height, 10u);
  // An image that can't be exported does not stop the rest; it is listed with its page, object and
  // reason.
  ASSERT_EQ(out.failed.size(), 1u);
  EXPECT_EQ(out.failed[0].page, 2u);
  EXPECT_EQ(out.failed[0].object, (ObjRef{broken, 0}));
  EXPECT_EQ(out.failed[0].message, "3 bits per component isn't supported");
  // Without a minimum side the thin image comes too.
  EXPECT_EQ(extract_images(doc, pages, 0).images.size(), 2u);
}

TEST(ExtractFind, FormsAreSearchedOncePerPageAndNotTooDeep) {
  PdfBuilder b;
  const auto img = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray", "\x01");
  // The number is reserved before the stream is written, because the form has to name itself in
  // its own resources.
  const auto self = b.reserve();
  b.set_stream(self, "/Subtype /Form /Resources << /XObject << /Me " + std::to_string(self) + " 0 R /I " +
                         std::to_string(img) + " 0 R >> >>",
               "");
  // A chain of forms: the image sits in the form `levels` below the page.
  auto chain = [&](int levels) {
    const auto deep = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray", "1234");
    // Each turn wraps the previous object in a form. After `levels` turns `inner` is the outermost
    // form, and the image lies that many forms below it.
    std::uint32_t inner = deep;
    for (int i = 0; i < levels; ++i)
      inner = b.add_stream("/Subtype /Form /Resources << /XObject << /X " + std::to_string(inner) + " 0 R >> >>", "");
    return std::pair{deep, inner};
  };
  // Twelve forms are the deepest chain still searched to its end; with thirteen the image is no
  // longer found.
  const auto [found_img, top12] = chain(12);
  const auto [lost_img, top13] = chain(13);
  Dict res;
  Dict xo;
  // The entries are followed in the order they are set here, so the self-naming form comes first
  // in the result.
  xo.set("S", Object(ObjRef{self, 0}));
  xo.set("F", Object(ObjRef{top12, 0}));
  xo.set("G", Object(ObjRef{top13, 0}));
  res.set("XObject", Object(std::move(xo)));
  b.add_page("");
  auto doc = open(b);
  // Remembers the forms already entered. That is what ends the search in the form that contains
  // itself, and its image is found once.
  std::unordered_set<ObjRef> forms;
  std::vector<ObjRef> found;
  collect(doc, res, 0, forms, found);
  // The image below thirteen forms is missing without any error: the depth limit only ends the
  // search on that branch.
  EXPECT_EQ(found, (std::vector<ObjRef>{{img, 0}, {found_img, 0}}));
  (void)lost_img;
}

// Real files: every image found comes out as a file that a PNG reader
// accepts at the dictionary's size, or as JPEG data; the few known images
// come out as their kind.
TEST(ExtractCorpus, EveryFileGivesReadableImages) {
  std::size_t files = 0;
  std::map<std::string, std::string> kinds;
  for (const auto& f : quarn_testkit::corpus_files()) {
    // Files that are encrypted, or that don't open, are outside this test and are not counted.
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto bytes = quarn_testkit::read_file(f.path);
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) continue;
    ++files;
    std::vector<std::uint32_t> pages(quarn_model::pages(*doc).size());
    // All pages are asked for, and the minimum side of 0 below leaves no image out for being
    // small.
    for (std::uint32_t i = 0; i < pages.size(); ++i) pages[i] = i;
    const auto out = extract_images(*doc, pages, 0);
    for (const auto& im : out.images) {
      // One word for each image in the order found, so the text records their number as well as
      // their kind.
      kinds[f.name] += im.extension + " ";
      if (im.extension == "jpg") {
        ASSERT_GE(im.bytes.size(), 2u);
        // The two bytes with which a JPEG starts. That is all that is checked here, as the data is
        // passed on and not decoded.
        EXPECT_EQ(im.bytes[0], 0xFF);
        EXPECT_EQ(im.bytes[1], 0xD8);
      } else {
        const auto d = read_png(im.bytes);
        // The reported size comes with the image, and the file must agree with it.
        EXPECT_EQ(d.width, im.width);
        EXPECT_EQ(d.height, im.height);
      }
    }
  }
  // Has to come before the named files are checked: without a corpus their entries would be empty
  // and the comparisons would fail.
  if (files == 0) GTEST_SKIP() << "the corpus is not present";
  // The closing space belongs to the list format. Exactly one image is expected in each of the
  // three files, and the CMYK one shows the conversion to PNG on a real document.
  EXPECT_EQ(kinds["003-pdflatex-image/pdflatex-image.pdf"], "jpg ");
  EXPECT_EQ(kinds["023-cmyk-image/cmyk-image.pdf"], "png ");
  EXPECT_EQ(kinds["019-grayscale-image/grayscale-image.pdf"], "png ");
}

}  // namespace QUARN_TEST_FILE
