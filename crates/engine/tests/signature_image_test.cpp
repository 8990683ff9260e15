// Signature pictures: the limits in the order they are checked, the EXIF
// turn, the reduction to what a kept picture may hold, the paper removal,
// and where and how the picture is placed.

#include "quarn_engine/signature_image.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace codec = quarn_filters::codec;
using quarn_engine::signature_image::decode_source;
using quarn_engine::signature_image::SignatureImage;
using quarn_engine::signature_image::SignatureImageError;
using Bytes = std::vector<std::uint8_t>;
using Kind = SignatureImageError::Kind;

// One value fills every sample, alpha included, so a 2- or 4-channel picture is also partly
// transparent unless the value is 255. The opaque_as_rgb option is off so that the file keeps the
// channel count the test asks for.
Bytes png(std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint8_t value = 128) {
  Bytes samples(std::size_t(w) * h * channels, value);
  codec::png::EncodeOptions options;
  options.opaque_as_rgb = false;
  return codec::png::encode(w, h, channels, samples, options).value();
}

// Each array is one pixel in R, G, B, A order, and the picture is a single row. Pixel n therefore
// starts at byte 4n of the result, which is how the paper tests index it.
Bytes rgba_png(const std::vector<std::array<std::uint8_t, 4>>& row) {
  Bytes samples;
  for (const auto& p : row) samples.insert(samples.end(), p.begin(), p.end());
  codec::png::EncodeOptions options;
  options.opaque_as_rgb = false;
  return codec::png::encode(static_cast<std::uint32_t>(row.size()), 1, 4, samples, options).value();
}

// Appends one PNG chunk: a big-endian length that counts the data alone, the four type letters,
// the data, then the CRC.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
}

// A PNG that declares its size and carries no image data: enough to be
// refused on its header, and proof that nothing was decoded.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  for (auto v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  // After width and height the header needs bit depth, colour type, compression, filter and
  // interlace: here 8-bit grey, not interlaced. The header has to be valid, or a refusal could be
  // due to something other than the size.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", {});
  chunk(out, "IEND", {});
  return out;
}

Bytes jpeg(std::uint32_t w, std::uint32_t h, const Bytes& grey) {
  return codec::jpeg::encode(w, h, 1, grey, {}).value();
}

// The JPEG with an APP1 Exif segment (big-endian TIFF, one Orientation
// entry) right after its start marker.
Bytes with_orientation(Bytes file, std::uint16_t orientation) {
  // The header points to offset 8, where a directory with one entry starts: tag 0x0112, type 3
  // (16-bit), count 1. A 16-bit value sits in the first two bytes of the four-byte value field, so
  // two zeros pad it; the last four zeros say that no further directory follows.
  Bytes tiff = {'M',
                'M',
                0,
                42,
                0,
                0,
                0,
                8,
                0,
                1,  // header, one entry
                0x01,
                0x12,
                0,
                3,
                0,
                0,
                0,
                1,
                static_cast<std::uint8_t>(orientation >> 8),
                static_cast<std::uint8_t>(orientation),
                0,
                0,
                0,
                0,
                0,
                0};
  Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // A JPEG segment length counts its own two bytes but not the marker: 6 bytes of Exif prefix + 26
  // of TIFF + 2 = 34.
  const std::size_t length = app1.size() + 2;
  Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  segment.insert(segment.end(), app1.begin(), app1.end());
  // The start marker takes the first two bytes, so the segment goes in at offset 2. The file must
  // hold at least those two bytes.
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  return file;
}

// Turns success into a text as well, so a picture accepted by mistake shows up as a plain mismatch
// instead of an access to an error that isn't there.
std::string message_of(const std::expected<SignatureImage, SignatureImageError>& r) {
  return r ? std::string("accepted") : r.error().message();
}

const std::string kTooLarge =
    "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).";
const std::string kUnsupported = "Choose a PNG or JPEG image.";

// The limit is inclusive: 4194304 bytes (4 MiB) pass and one byte more is refused. Both inputs are
// the same small valid picture padded with zeros, so the length alone decides.
TEST(SignatureImage, SourceSizeIsCheckedBeforeDecoding) {
  Bytes exact = png(10, 10, 1);
  exact.resize(4194304, 0);  // trailing bytes after the end chunk are never read
  auto read = SignatureImage::from_bytes(exact);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->width, 10u);

  Bytes over = png(10, 10, 1);
  over.resize(4194305, 0);
  EXPECT_EQ(message_of(SignatureImage::from_bytes(over)), kTooLarge);
  // Not even a picture: refused on its size alone.
  EXPECT_EQ(message_of(SignatureImage::from_bytes(Bytes(4194305, 'x'))), kTooLarge);
}

TEST(SignatureImage, OnlyPngAndJpegByTheirLeadingBytes) {
  // The explicit lengths matter: built from a plain literal, a string would end at its first zero
  // byte.
  const std::vector<std::string> others = {
      std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13),
      std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14),
      std::string("RIFF\x1a\x00\x00\x00WEBPVP8L", 16),
      std::string("II*\x00\x08\x00\x00\x00", 8),
      "just some text",
      "",
  };
  for (const auto& s : others) {
    EXPECT_EQ(message_of(SignatureImage::from_bytes(Bytes(s.begin(), s.end()))), kUnsupported) << s;
  }
  // The eight-byte PNG signature is complete, so the type is accepted and the failure comes from
  // decoding instead. Only the start of the message is compared, since the rest depends on the
  // decoder.
  auto damaged = SignatureImage::from_bytes(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind(), Kind::Decode);
  EXPECT_TRUE(damaged.error().message().starts_with("Couldn't decode the signature image: "));
}

// The sides and the pixel count are limited separately: 8192 x 4097 has two allowed sides but
// 33562624 pixels, above the 8192 x 4096 = 33554432 that the next test accepts. The files hold no
// image data, so TooLarge rather than Decode shows that the header was enough.
TEST(SignatureImage, DeclaredSizesPastTheLimitsAreRefused) {
  for (auto [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {8193, 10}, {8192, 4097}, {10, 8193}, {0x7fffffff, 1}}) {
    auto r = decode_source(png_header_only(w, h));
    ASSERT_FALSE(r) << w << "x" << h;
    EXPECT_EQ(r.error().kind(), Kind::TooLarge) << w << "x" << h;
  }
}

struct Bounded {
  std::uint32_t w, h, out_w, out_h;
};

TEST(SignatureImage, LargePicturesAreReducedNeverEnlarged) {
  // A kept picture has at most 4096 pixels per side and 4194304 in all. For 8192 x 4096 the pixel
  // count decides: the scale is sqrt(4194304 / 33554432), about 0.3536, giving 2896 x 1448. For
  // 4097 x 10 the height first drops to 9, and the width then follows it: 4097 * 9 / 10 = 3687
  // rounded down.
  const Bounded cases[] = {
      {8192, 4096, 2896, 1448},  // the most pixels a source may have
      {4096, 1024, 4096, 1024},  // exactly the kept limit
      {4097, 10, 3687, 9},       // the box is 4096 x 9; the aspect ratio wins
      {5000, 5000, 2048, 2048}, {2000, 1000, 2000, 1000}, {3, 2, 3, 2},
  };
  for (const auto& c : cases) {
    auto r = decode_source(png(c.w, c.h, 1));
    ASSERT_TRUE(r) << c.w << "x" << c.h << ": " << r.error().message();
    EXPECT_EQ(r->width, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(r->height, c.out_h) << c.w << "x" << c.h;
  }
  // The same rule holds for a JPEG: 24 million pixels scale by about 0.418, so 6000 x 4000 becomes
  // 2508 x 1672.
  auto photo = decode_source(jpeg(6000, 4000, Bytes(std::size_t(6000) * 4000, 90)));
  ASSERT_TRUE(photo) << photo.error().message();
  EXPECT_EQ(photo->width, 2508u);
  EXPECT_EQ(photo->height, 1672u);
}

TEST(SignatureImage, ReductionAveragesTheArea) {
  // Alternating black and white columns average to mid grey.
  Bytes samples(std::size_t(8192) * 600);
  // The width is even, so the parity of the index is the parity of the column in every row.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2) ? 255 : 0;
  auto r = decode_source(codec::png::encode(8192, 600, 1, samples, {}).value());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 4096u);
  // Halving the width puts one black and one white column under each result pixel. Their mean is
  // 127.5, hence the tolerance of 1. The step of 997 samples many different columns without
  // checking every value.
  for (std::size_t i = 0; i < r->data.size(); i += 997) EXPECT_NEAR(r->data[i], 128, 1) << i;
}

TEST(SignatureImage, ExifOrientationTurnsThePictureUpright) {
  // Left half black, right half white; orientation 6 turns it a quarter
  // clockwise, so black ends up on top.
  Bytes grey(40 * 24);
  for (std::size_t y = 0; y < 24; ++y)
    for (std::size_t x = 0; x < 40; ++x) grey[y * 40 + x] = x < 20 ? 0 : 255;
  // The turn swaps the sides, 40 x 24 to 24 x 40, so rows below are 24 pixels long. Rows 5 and 34
  // lie well away from the black and white border at row 20, and the loose bounds allow for JPEG
  // loss.
  auto turned = SignatureImage::from_bytes(with_orientation(jpeg(40, 24, grey), 6));
  ASSERT_TRUE(turned) << turned.error().message();
  EXPECT_EQ(turned->width, 24u);
  EXPECT_EQ(turned->height, 40u);
  const auto& px = *turned->pixels;
  EXPECT_LT(px[(5 * 24 + 12) * 4], 40);    // top
  EXPECT_GT(px[(34 * 24 + 12) * 4], 215);  // bottom

  // Orientation 1 means already upright: the segment is present, yet the sides must not be
  // swapped.
  auto plain = SignatureImage::from_bytes(with_orientation(jpeg(40, 24, grey), 1));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 40u);
}

TEST(SignatureImage, EveryPictureBecomesRgba) {
  for (std::uint32_t channels : {1u, 2u, 3u, 4u}) {
    auto r = SignatureImage::from_bytes(png(7, 5, channels, 200));
    ASSERT_TRUE(r) << channels;
    ASSERT_EQ(r->pixels->size(), 7u * 5 * 4);
    for (std::size_t i = 0; i < r->pixels->size(); i += 4) {
      EXPECT_EQ((*r->pixels)[i], 200);
      // Odd channel counts (grey, RGB) have no alpha and become opaque; even ones carry the 200
      // that fills every sample.
      EXPECT_EQ((*r->pixels)[i + 3], channels % 2 ? 255 : 200) << channels;
    }
    // The stored PNG reads back as the same RGBA picture.
    auto back = codec::png::decode(*r->png, 1 << 20);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels.channels, 4u);
    EXPECT_EQ(back->pixels.data, *r->pixels);
  }
}

TEST(SignatureImage, PaperTurnsTransparent) {
  auto image = SignatureImage::from_bytes(rgba_png(
      {{250, 250, 250, 255}, {0, 0, 0, 255}, {228, 230, 240, 255}, {0, 0, 0, 100}, {244, 250, 250, 255}}));
  ASSERT_TRUE(image);
  // The darkest channel decides: at 245 or more a pixel becomes clear, and over the 35 levels
  // below that its opacity rises to full. The third pixel has 228 as its darkest, so (245 - 228) /
  // 35 * 255 = 123.9, rounded to 124. Black ink keeps the alpha it had, 255 or 100.
  auto cleared = image->remove_white_background(245, 35);
  ASSERT_TRUE(cleared) << cleared.error().message();
  const auto& px = *cleared->pixels;
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 255);
  EXPECT_EQ(px[11], 124);
  EXPECT_EQ(px[15], 100);
  EXPECT_EQ(px[18], 250);               // colours stay
  EXPECT_EQ((*image->pixels)[3], 255);  // the original is untouched
  EXPECT_EQ(cleared->width, image->width);

  // A value not made by from_bytes, whose pixels fall short of its size.
  SignatureImage short_pixels = *image;
  // Five pixels now claim to be two rows: 40 bytes are needed and 20 are there. The call must
  // refuse this rather than read past the end.
  short_pixels.height = 2;
  auto refused = short_pixels.remove_white_background(245, 35);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Kind::TooLarge);

  auto sharp = SignatureImage::from_bytes(rgba_png({{245, 245, 245, 255}, {244, 244, 255, 255}}));
  ASSERT_TRUE(sharp);
  // Softness 0 must act as a hard edge, the same as 1, and not as a division by zero. The second
  // pixel is ink because its darkest channel is 244, although its blue is 255.
  for (std::uint8_t softness : {0, 1}) {
    auto r = sharp->remove_white_background(245, softness);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r->pixels)[3], 0) << int(softness);
    EXPECT_EQ((*r->pixels)[7], 255) << int(softness);
  }
}

// Pixels are left unset and the PNG bytes are arbitrary, so placement may depend only on the size
// and hand the bytes on unread.
SignatureImage sized(std::uint32_t w, std::uint32_t h) {
  SignatureImage s;
  s.width = w;
  s.height = h;
  s.png = std::make_shared<const quarn_cos::Contents>(Bytes{1, 2, 3});
  return s;
}

quarn_render::inspect::model::PageInfo turned(std::uint16_t rotation) {
  quarn_render::inspect::model::PageInfo page;
  page.rotation = rotation;
  return page;
}

TEST(SignatureImage, PlacementFitsTheBoxAndFollowsTheRotation) {
  struct Case {
    std::uint32_t w, h;
    std::uint16_t rotation;
    bool initials;
    quarn_geom::Rect want;
  };
  // The point is the middle of the picture's left edge as the reader sees it. A signature fits
  // into 150 x 32: 600 x 200 is held by the height and becomes 96 x 32, while 10 x 2 is held by
  // the width. Initials are at most 24 high, giving 72 x 24. With rotation 90 the picture runs up
  // from the point in page coordinates, with 180 to the left, with 270 down.
  const Case cases[] = {
      {600, 200, 0, false, {100, 484, 196, 516}},
      {600, 200, 0, true, {100, 488, 172, 512}},
      {600, 200, 90, false, {84, 500, 116, 596}},
      {600, 200, 180, false, {4, 484, 100, 516}},
      {600, 200, 270, false, {84, 404, 116, 500}},
      {10, 2, 0, false, {100, 485, 250, 515}},  // enlarged to 150 x 30
  };
  for (const auto& c : cases) {
    auto r = sized(c.w, c.h).rect(turned(c.rotation), {100, 500}, c.initials);
    ASSERT_TRUE(r);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*r)[i], c.want[i], 1e-9) << c.rotation << " " << i;
  }
  const double bad[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double x : bad) {
    // A point that isn't finite gives no rectangle, and edit must pass that refusal on instead of
    // making a stamp.
    EXPECT_FALSE(sized(600, 200).rect(turned(0), {x, 500}, false));
    EXPECT_FALSE(sized(600, 200).edit(0, turned(0), {x, 500}, false, "Ann"));
  }
}

TEST(SignatureImage, PlacingIsOneLabelledStep) {
  const auto image = sized(600, 200);
  for (bool initials : {false, true}) {
    auto e = image.edit(3, turned(0), {100, 500}, initials, "Ann");
    ASSERT_TRUE(e);
    const auto* batch = std::get_if<quarn_engine::edit::Batch>(&e->value);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, initials ? "Add initials" : "Add signature");
    ASSERT_EQ(batch->edits.size(), 1u);
    // The batch holds exactly one edit, so the label describes the whole change.
    const auto* stamp = std::get_if<quarn_engine::edit::AddPictureStamp>(&batch->edits[0].value);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->name, initials ? "Initials" : "Signature");
    EXPECT_EQ(stamp->picture.name, "signature.png");
    EXPECT_EQ(stamp->picture.bytes, image.png);  // shared, not copied
    // This is the page within the picture file; the target page in the document is stamp->page, 3
    // here.
    EXPECT_EQ(stamp->picture.page, 0u);
    EXPECT_EQ(stamp->author, "Ann");
    EXPECT_EQ(stamp->page, 3u);
    // The stamp must land exactly where rect says, so both have to share one calculation.
    EXPECT_EQ(quarn_geom::Rect(stamp->rect), *image.rect(turned(0), {100, 500}, initials));
  }
}

TEST(SignatureImage, ReadTakesOneByteMoreThanTheLimit) {
  // The process id in the name keeps test processes running side by side from using the same file.
  const auto path =
      std::filesystem::temp_directory_path() / ("sig-read-" + std::to_string(::getpid()) + ".png");
  Bytes big = png(4, 4, 1);
  big.resize(5000000, 0);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(big.data(), 1, big.size(), f);
    std::fclose(f);
  }
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A reader stopping at exactly 4194304 bytes would see a valid padded picture and accept it; the
  // extra byte is what reveals the longer file.
  EXPECT_EQ(message_of(SignatureImage::read(fd)), kTooLarge);
  ::close(fd);
  // Cutting the file to the limit removes only padding, as the picture is at the start. It is
  // opened again because the first read moved the old descriptor's position.
  std::filesystem::resize_file(path, 4194304);
  fd = ::open(path.c_str(), O_RDONLY);
  auto fine = SignatureImage::read(fd);
  ::close(fd);
  EXPECT_TRUE(fine) << message_of(fine);
  std::filesystem::remove(path);

  // Opening a folder read-only succeeds and only reading it fails, which reaches the Read error
  // with the system's own text.
  fd = ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  auto folder = SignatureImage::read(fd);
  ::close(fd);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), Kind::Read);
  EXPECT_EQ(folder.error().message(), "Couldn't read the signature image: Is a directory");
}

TEST(SignatureImage, Texts) {
  EXPECT_EQ(SignatureImageError::too_large_to_preview().message(),
            "This signature image is larger than 4 megapixels (or 4096 pixels per side), so it can't be "
            "previewed.");
  // The detail follows a fixed prefix. The damaged PNG above checks that prefix alone, so the
  // complete text is pinned here.
  EXPECT_EQ(SignatureImageError::decode("bad").message(), "Couldn't decode the signature image: bad");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
