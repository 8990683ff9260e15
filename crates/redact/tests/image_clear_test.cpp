/*
 * Marks parts of images, has them cleared and compares the outcome with the input sample by
 * sample. A test builds an image stream from generated bytes, gives it a placement matrix and
 * marks in page space, and unpacks the result, which is a cleared stream, "unchanged" or "not
 * clearable"; cleared streams are decoded again before they are compared. Sample row 0 lies at the
 * top of the placed image, so rows count down while page y counts up. The budget is passed by
 * reference and keeps its state between calls that share it. The last tests cover the choice of
 * the smallest storage and images that share JBIG2 data.
 */
#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_redact/image.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_content::Matrix;
using quarn_cos::Buffer;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_redact::Area;
using quarn_redact::RedactError;
namespace image = quarn_redact::image;

ImageBudget plenty() {
  ImageBudget b;
  b.remaining = std::uint64_t{1} << 40;
  return b;
}

// A null `space` leaves ColorSpace out. BitsPerComponent is set in any case, so the JPEG 2000 and
// stencil mask tests remove it again afterwards.
Dict image_dict(std::uint32_t w, std::uint32_t h, const char* space, std::uint32_t bits) {
  Dict d;
  d.set("Type", Object::name("XObject"));
  d.set("Subtype", Object::name("Image"));
  d.set("Width", Object(w));
  d.set("Height", Object(h));
  if (space) d.set("ColorSpace", Object::name(space));
  d.set("BitsPerComponent", Object(bits));
  return d;
}

// Bytes that differ from pixel to pixel and are never all zero.
Buffer pattern(std::size_t n, std::uint32_t seed = 7) {
  Buffer out(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The OR sets bits 0 and 4 of each byte, so any run of four bits or more holds a one. A kept
    // pixel of at least 4 bits can therefore never be mistaken for a cleared one, which is all
    // zero.
    out[i] = static_cast<std::uint8_t>((seed >> 16) | 0x11);
  }
  return out;
}

// The stream's samples, decoded through its filters.
Buffer samples_of(const Document& doc, const Stream& s) {
  // Decoding draws on an allowance of its own, so looking at a result never changes the budget a
  // test is checking.
  ImageBudget b = plenty();
  auto d = b.decode(doc, s, std::uint64_t{1} << 30);
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // good result. A failure yields an empty buffer and the caller runs on; size checks in the
  // callers stop before indexing where they are made.
  EXPECT_TRUE(d) << d.error().message();
  return d ? *d : Buffer{};
}

// Reports any outcome but Cleared as a failure, with the reason when there is one. ASSERT_ can't
// be used here because it returns without a value, so the caller goes on with an empty stream.
Stream cleared_stream(const image::Result& r) {
  const auto* c = std::get_if<image::Cleared>(&r);
  EXPECT_TRUE(c) << (std::holds_alternative<image::NotClearable>(r) ? std::get<image::NotClearable>(r).why
                                                                    : std::string("unchanged"));
  return c ? c->stream : Stream{};
}

// Reads all components of one pixel as a single number, high bit first; rows start on whole bytes.
// With 6-bit pixels and 8-byte rows, pixel 3 of row 1 starts at bit 64 + 18 = 82, which is byte
// 10, shift 5. A pixel may have up to 64 bits.
std::uint64_t sample(const Buffer& data, std::size_t row_bytes, std::uint32_t pixel_bits, std::uint32_t x,
                     std::uint32_t y) {
  std::uint64_t v = 0;
  std::uint64_t bit = std::uint64_t{y} * row_bytes * 8 + std::uint64_t{x} * pixel_bits;
  for (std::uint32_t i = 0; i < pixel_bits; ++i, ++bit) v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
  return v;
}

// ---- Flate images of several layouts, half covered ----

struct LayoutCase {
  const char* space;
  std::uint32_t components;
  std::uint32_t bits;
};

class HalfCovered : public testing::TestWithParam<LayoutCase> {};

TEST_P(HalfCovered, LeftHalfClearedRightHalfIdentical) {
  const auto [space, comps, bits] = GetParam();
  const std::uint32_t w = 10, h = 6, p = comps * bits;
  // Rows are rounded up to whole bytes. For RGB at 2 bits, 10 pixels take 60 bits, so a row is 8
  // bytes with 4 bits to spare; the other layouts listed below fill their rows exactly.
  const std::size_t row = (std::size_t{w} * p + 7) / 8;
  const Buffer original = pattern(row * h);
  Document doc = Document::new_empty();
  Dict d = image_dict(w, h, space, bits);
  // No object 40 is added to this document; the test only looks at whether the key is gone from
  // the cleared image's dictionary.
  d.set("Metadata", Object(ObjRef{40, 0}));
  const Stream img = Stream::flate(d, original);
  // The image fills 200..300 × 300..350; the mark takes x < 250 and more
  // than the image's height.
  const Matrix m{100, 0, 0, 50, 200, 300};
  // Each of the 10 columns is 10 units wide, so columns 0 to 4 span 200..250. The mark ends
  // exactly where column 5 begins, and a shared edge doesn't count as meeting it.
  const Area marks[] = {{150, 290, 250, 360}};
  ImageBudget budget = plenty();
  auto r = image::clear(doc, img, m, marks, budget);
  const Stream out = cleared_stream(r);
  EXPECT_FALSE(out.dict.contains("Metadata"));
  EXPECT_EQ(out.dict.integer("BitsPerComponent"), bits);
  const Buffer got = samples_of(doc, out);
  ASSERT_GE(got.size(), row * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      // Cleared means zero bits in every layout, whatever colour that gives: black in gray and
      // RGB, no ink in CMYK.
      const auto want = x < w / 2 ? 0 : sample(original, row, p, x, y);
      EXPECT_EQ(sample(got, row, p, x, y), want);
    }
  // Bits after the last pixel of a row are kept as they were.
  if (const std::uint32_t spare = (8 - (w * p) % 8) % 8; spare != 0) {
    // With 4 spare bits the mask is (1 << 4) - 1 = 15, the low bits of the row's last byte. The
    // outer % 8 above turns a full 8 into 0 for rows that end on a byte.
    const unsigned tail = (1u << spare) - 1;
    for (std::uint32_t y = 0; y < h; ++y)
      EXPECT_EQ(got[y * row + row - 1] & tail, original[y * row + row - 1] & tail);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HalfCovered,
                         testing::Values(LayoutCase{"DeviceGray", 1, 8}, LayoutCase{"DeviceRGB", 3, 8},
                                         LayoutCase{"DeviceRGB", 3, 2}, LayoutCase{"DeviceGray", 1, 16},
                                         LayoutCase{"DeviceCMYK", 4, 4}));

// ---- A fax page ----

TEST(ImageClear, FaxPageWithOneLineMarked) {
  const std::uint32_t w = 64, h = 32, row = 8;
  const Buffer bits = pattern(row * h, 3);
  auto g4 = quarn_filters::ccitt::encode_g4(bits, w, h);
  ASSERT_TRUE(g4);
  Document doc = Document::new_empty();
  Dict d = image_dict(w, h, "DeviceGray", 1);
  d.set("Filter", Object::name("CCITTFaxDecode"));
  Dict parms;
  // A negative K selects pure two-dimensional (Group 4) coding, which is what encode_g4 wrote; the
  // decoder would misread the data under another K.
  parms.set("K", Object(-1));
  parms.set("Columns", Object(w));
  parms.set("Rows", Object(h));
  d.set("DecodeParms", Object(parms));
  const Stream img = Stream::from_raw(d, *g4);
  // Checks the input first: if encoder and decoder disagreed, say on which bit is black, the
  // comparison after clearing would prove nothing.
  ASSERT_EQ(samples_of(doc, img), bits);
  // One unit a pixel: row 10 from the top spans y 21..22.
  const Matrix m{64, 0, 0, 32, 0, 0};
  // The mark is half a unit high and sticks out on both sides. A pixel met only in part is cleared
  // whole, while rows 9 (y 22..23) and 11 (y 20..21) are not met and must stay.
  const Area marks[] = {{-5, 21.25, 70, 21.75}};
  ImageBudget budget = plenty();
  const Stream out = cleared_stream(image::clear(doc, img, m, marks, budget));
  const Buffer got = samples_of(doc, out);
  ASSERT_EQ(got.size(), bits.size());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t b = 0; b < row; ++b) EXPECT_EQ(got[y * row + b], y == 10 ? 0 : bits[y * row + b]) << y;
}

// ---- JPEG ----

// A JPEG image is cleared by whole coding units and stored losslessly: the
// units the mark meets are cleared through, the others keep what they
// decoded to, and nothing of what lay under the mark shows in what is kept.
TEST(ImageClear, JpegIsClearedByWholeCodingUnitsAndStoredLosslessly) {
  namespace jpeg = quarn_filters::codec::jpeg;
  struct Case {
    std::uint32_t channels;
    bool subsampled;
    std::uint32_t unit;
  };
  // `unit` is the width in pixels of one coding unit: 8 for a plain block, 16 when chroma is
  // stored at half resolution and one chroma block spans two luma blocks.
  const Case cases[] = {{1, false, 8}, {3, false, 8}, {3, true, 16}};
  const std::uint32_t w = 48, h = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, unit " << c.unit);
    const Buffer px = pattern(std::size_t{w} * h * c.channels, 5);
    // The same picture with other pixels under the mark, the 5 columns on the left.
    Buffer other = px;
    // XOR with a nonzero value changes every sample of columns 0 to 4. These are the columns the
    // mark meets, since it ends at x 4.5 and a pixel is one unit wide.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t i = 0; i < 5 * c.channels; ++i) other[(std::size_t{y} * w) * c.channels + i] ^= 0x5A;
    const jpeg::EncodeOptions options{.quality = 90, .subsample_chroma = c.subsampled};
    auto file = jpeg::encode(w, h, c.channels, px, options);
    auto other_file = jpeg::encode(w, h, c.channels, other, options);
    ASSERT_TRUE(file && other_file);
    // The expected pixels come from a decode with units_apart set; outside the cleared unit the
    // result has to match it byte for byte.
    auto reference = jpeg::decode(*file, {.units_apart = true});
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->header.unit_width, c.unit);
    const Buffer& decoded = reference->pixels.data;

    Document doc = Document::new_empty();
    Dict d = image_dict(w, h, c.channels == 1 ? "DeviceGray" : "DeviceRGB", 8);
    d.set("Filter", Object::name("DCTDecode"));
    const Area marks[] = {{0, 0, 4.5, 16}};
    ImageBudget budget = plenty();
    const Matrix place{48, 0, 0, 16, 0, 0};
    const Stream out = cleared_stream(image::clear(doc, Stream::from_raw(d, *file), place, marks, budget));
    // Coding the image as JPEG again would quantise the kept units a second time and they would no
    // longer equal the reference.
    EXPECT_NE(out.dict.name("Filter"), "DCTDecode");
    const Buffer got = samples_of(doc, out);
    ASSERT_EQ(got.size(), decoded.size());
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (std::uint32_t k = 0; k < c.channels; ++k) {
          const std::size_t i = (std::size_t{y} * w + x) * c.channels + k;
          ASSERT_EQ(got[i], x < c.unit ? 0 : decoded[i]) << x << "," << y;
        }
    // A JPEG block stores frequencies, not pixels, so columns 5 to 7 also carry traces of the five
    // covered ones. Clearing just the covered columns would give different results for the two
    // pictures; clearing the whole unit has to give the same.
    const Stream other_out =
        cleared_stream(image::clear(doc, Stream::from_raw(d, *other_file), place, marks, budget));
    EXPECT_EQ(samples_of(doc, other_out), got) << "what lay under the mark must leave no trace";

    // Cut short, the JPEG would decode to grey where data is missing: refused.
    const Stream cut = Stream::from_raw(d, Buffer(file->begin(), file->begin() + file->size() / 2));
    EXPECT_TRUE(std::holds_alternative<image::NotClearable>(image::clear(doc, cut, place, marks, budget)));
  }
}

// ---- JPEG 2000 ----

// A lossless JP2 file of interleaved 8-bit samples, the last component
// marked as opacity.
Buffer jp2_with_alpha(std::uint32_t w, std::uint32_t h, std::uint32_t comps, const Buffer& px) {
  // A file in memory with a write position. The encoder goes back to fill in lengths it learns
  // late, so `pos` can lie before the end of `bytes`.
  struct Sink {
    Buffer bytes;
    std::size_t pos = 0;
  };
  std::vector<opj_image_cmptparm_t> params(comps);
  for (auto& p : params) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = w;
    p.h = h;
    p.prec = 8;
  }
  opj_image_t* image = opj_image_create(comps, params.data(), OPJ_CLRSPC_SRGB);
  // The components have their own sizes; the encoder takes the area of the whole image from x1 and
  // y1, which opj_image_create leaves to the caller.
  image->x1 = w;
  image->y1 = h;
  // Turns interleaved samples into one plane a component: with 4 components, component 1 of pixel
  // 2 comes from px[9].
  for (std::uint32_t c = 0; c < comps; ++c)
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image->comps[c].data[i] = px[i * comps + c];
  image->comps[comps - 1].alpha = 1;
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  // The library's default is 6 resolutions, which would halve an 8 × 4 picture five times; one
  // level means no halving.
  cp.numresolution = 1;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_setup_encoder(codec, &cp, image);
  Sink sink;
  opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
  // The null is the function that would free the user data: the sink is a local variable and must
  // not be freed by the library.
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, [](void* data, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
    auto* s = static_cast<Sink*>(user);
    // Grows only when the write passes the end, so a write after a seek back overwrites in place
    // and keeps what follows.
    if (s->pos + n > s->bytes.size()) s->bytes.resize(s->pos + n);
    std::memcpy(s->bytes.data() + s->pos, data, n);
    s->pos += n;
    return n;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
    auto* s = static_cast<Sink*>(user);
    s->pos += static_cast<std::size_t>(n);
    if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
    return n;
  });
  // Moves the position without growing the buffer; the next write does that if it needs to.
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_BOOL {
    static_cast<Sink*>(user)->pos = static_cast<std::size_t>(n);
    return OPJ_TRUE;
  });
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  // EXPECT_ rather than ASSERT_, so the library's objects are still released after a failure.
  EXPECT_TRUE(ok);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return sink.bytes;
}

// JPEG 2000 data spreads every pixel over its whole tile: such an image is
// not clearable, with its own opacity or without.
TEST(ImageClear, JpegTwoThousandIsNotClearable) {
  const std::uint32_t w = 8, h = 4;
  const Buffer rgba = pattern(std::size_t{w} * h * 4, 13);
  Document doc = Document::new_empty();
  Dict d = image_dict(w, h, nullptr, 8);
  // JPEG 2000 data carries its own bit depth and colour space, so the dictionary names neither.
  d.remove("BitsPerComponent");
  d.set("Filter", Object::name("JPXDecode"));
  const Area marks[] = {{0, 0, 4, 4}};
  ImageBudget budget = plenty();
  for (int in_data : {0, 1}) {
    d.set("SMaskInData", Object(in_data));
    const Stream img = Stream::from_raw(d, jp2_with_alpha(w, h, 4, rgba));
    EXPECT_TRUE(std::holds_alternative<image::NotClearable>(
        image::clear(doc, img, Matrix{8, 0, 0, 4, 0, 0}, marks, budget)));
  }
  // Nor is an image whose soft mask is JPEG 2000 data.
  Dict sd = image_dict(w, h, "DeviceGray", 8);
  sd.set("Filter", Object::name("JPXDecode"));
  const ObjRef soft = doc.add(Object(Stream::from_raw(sd, jp2_with_alpha(w, h, 4, rgba))));
  Dict md = image_dict(w, h, "DeviceGray", 8);
  md.set("SMask", Object(soft));
  // The image itself is plain 8-bit gray that could be cleared, so the refusal can only come from
  // its mask.
  EXPECT_TRUE(std::holds_alternative<image::NotClearable>(
      image::clear(doc, Stream::flate(md, pattern(w * h, 4)), Matrix{8, 0, 0, 4, 0, 0}, marks, budget)));
}

// ---- Masks ----

TEST(ImageClear, SoftMaskAndStencilMaskAreClearedWithTheImage) {
  Document doc = Document::new_empty();
  const std::uint32_t w = 4, h = 2;
  // A soft mask of twice the resolution, and a stencil mask of its own size.
  const Buffer soft = pattern(8 * 4, 11);
  Dict sd = image_dict(8, 4, "DeviceGray", 8);
  sd.set("Metadata", Object(ObjRef{40, 0}));
  const ObjRef soft_ref = doc.add(Object(Stream::flate(sd, soft)));
  Dict md = image_dict(w, h, nullptr, 1);
  md.remove("BitsPerComponent");
  md.set("ImageMask", Object(true));
  // In a stencil mask 0 paints and 1 doesn't, so this one paints everywhere. Each 4-pixel row
  // takes one byte and uses its high half.
  const Buffer stencil = {0x00, 0x00};
  const ObjRef stencil_ref = doc.add(Object(Stream::flate(md, stencil)));

  const Buffer gray = pattern(w * h, 2);
  Dict d = image_dict(w, h, "DeviceGray", 8);
  d.set("SMask", Object(soft_ref));
  d.set("Mask", Object(stencil_ref));
  const Stream img = Stream::flate(d, gray);
  const Area marks[] = {{0, 0, 2, 2}};  // the left half of the unit square scaled by 4 × 2
  ImageBudget budget = plenty();
  const Stream out = cleared_stream(image::clear(doc, img, Matrix{4, 0, 0, 2, 0, 0}, marks, budget));

  const auto new_soft = out.dict.reference("SMask");
  ASSERT_TRUE(new_soft);
  EXPECT_NE(*new_soft, soft_ref);
  const auto soft_obj = doc.get(*new_soft);
  ASSERT_TRUE(soft_obj->as_stream());
  EXPECT_FALSE(soft_obj->as_stream()->dict.contains("Metadata"));
  const Buffer soft_got = samples_of(doc, *soft_obj->as_stream());
  // The soft mask has 8 columns over the same 4 units, half a unit each, so the mark at 0..2 meets
  // columns 0 to 3 and ends where column 4 begins.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(soft_got[y * 8 + x], x < 4 ? 0 : soft[y * 8 + x]);
  // The old mask stays as it was for whoever else draws it.
  EXPECT_EQ(samples_of(doc, *doc.get(soft_ref)->as_stream()), soft);

  // The stencil mask stops painting under the mark: its bits become 1.
  const auto new_stencil = out.dict.reference("Mask");
  ASSERT_TRUE(new_stencil);
  EXPECT_NE(*new_stencil, stencil_ref);
  // Columns 0 and 1 lie under the mark, so the top two bits of each row turn to 1 and 0x00 becomes
  // 0xC0. The padding bits stay 0.
  EXPECT_EQ(samples_of(doc, *doc.get(*new_stencil)->as_stream()), (Buffer{0xC0, 0xC0}));

  // A colour key stays as it is.
  Dict keyed = image_dict(w, h, "DeviceGray", 8);
  // A colour key is a range of sample values and holds no pixels, so there is nothing in it to
  // clear.
  Array key{Object(0), Object(10)};
  keyed.set("Mask", Object(key));
  const Stream kept =
      cleared_stream(image::clear(doc, Stream::flate(keyed, gray), Matrix{4, 0, 0, 2, 0, 0}, marks, budget));
  ASSERT_TRUE(kept.dict.get("Mask"));
  EXPECT_EQ(*kept.dict.get("Mask"), Object(key));
}

// ---- No pixel under a mark ----

TEST(ImageClear, UnchangedWhenNoPixelAreaMeetsAMark) {
  Document doc = Document::new_empty();
  const Stream img = Stream::flate(image_dict(2, 2, "DeviceGray", 8), Buffer{10, 20, 30, 40});
  // The mark shares the image's right edge only.
  const Area edge[] = {{300, 300, 320, 350}};
  // Turned by 45°, the image is a diamond; this mark lies in a corner of its
  // bounding box, outside the diamond.
  const Area corner[] = {{90.5, 113.5, 92, 114.5}};
  ImageBudget budget = plenty();
  EXPECT_TRUE(std::holds_alternative<image::Unchanged>(
      image::clear(doc, img, Matrix{100, 0, 0, 50, 200, 300}, edge, budget)));
  EXPECT_TRUE(std::holds_alternative<image::Unchanged>(
      image::clear(doc, img, Matrix{10, 10, -10, 10, 100, 100}, corner, budget)));
  EXPECT_TRUE(std::holds_alternative<image::Unchanged>(
      image::clear(doc, img, Matrix{100, 0, 0, 50, 200, 300}, std::span<const Area>{}, budget)));
}

// ---- Rotated placement ----

TEST(ImageClear, RotatedPlacementClearsOnlyThePixelsThatMeetTheMark) {
  Document doc = Document::new_empty();
  struct Case {
    Matrix m;
    Area mark;
    Buffer want;
  };
  const Buffer grid = pattern(16, 9);
  Buffer first_row = grid;
  std::fill(first_row.begin(), first_row.begin() + 4, 0);
  // In the second case the first pixel is a diamond around (95, 110) and the second one around
  // (100, 115), whose bounding box starts at (95, 110). The mark lies wholly in the first diamond
  // yet also inside that box, so a test by bounding boxes would wrongly clear the 20 as well.
  const Case cases[] = {
      // A quarter turn: columns run up the page, the top row lies at x 100..110.
      {Matrix{0, 40, -40, 0, 140, 100}, {100, 100, 110, 200}, first_row},
      // An eighth turn of a 2 × 2 image: the mark meets the left pixel and
      // the box of the top one, but not the top pixel itself.
      {Matrix{10, 10, -10, 10, 100, 100}, {96, 111.5, 97, 112.5}, Buffer{0, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    // The number of expected samples picks the source picture: 4 for the 2 × 2 one, otherwise the
    // 4 × 4 grid.
    const bool small = c.want.size() == 4;
    const Buffer original = small ? Buffer{10, 20, 30, 40} : grid;
    const std::uint32_t side = small ? 2 : 4;
    const Stream img = Stream::flate(image_dict(side, side, "DeviceGray", 8), original);
    ImageBudget budget = plenty();
    const Area marks[] = {c.mark};
    EXPECT_EQ(samples_of(doc, cleared_stream(image::clear(doc, img, c.m, marks, budget))), c.want);
  }
}

// ---- The allowance ----

TEST(ImageClear, UsedUpAllowanceRefusesAndIsCounted) {
  namespace jpeg = quarn_filters::codec::jpeg;
  Document doc = Document::new_empty();
  auto file = jpeg::encode(8, 8, 1, pattern(64), {});
  ASSERT_TRUE(file);
  Dict jd = image_dict(8, 8, "DeviceGray", 8);
  jd.set("Filter", Object::name("DCTDecode"));
  const Stream images[] = {Stream::flate(image_dict(8, 8, "DeviceGray", 8), pattern(64)),
                           Stream::from_raw(jd, *file)};
  const Area marks[] = {{0, 0, 4, 8}};
  for (const Stream& img : images) {
    // A new budget for each image, so `refused` counts from zero. The 10 left is less than the 64
    // samples of either image, and the refusal must also bring it down to 0, for flate and JPEG
    // data alike.
    ImageBudget budget;
    budget.remaining = 10;
    auto r = image::clear(doc, img, Matrix{8, 0, 0, 8, 0, 0}, marks, budget);
    EXPECT_TRUE(std::holds_alternative<image::NotClearable>(r));
    EXPECT_EQ(budget.refused, 1u);
    EXPECT_EQ(budget.remaining, 0u);
  }
}

// ---- Storage ----

// Rows of 8 × 8 glyphs, two shapes, at places set by `seed`; 1 bits white.
Buffer text_page(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  static const std::uint8_t glyphs[2][8] = {{0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00},
                                            {0x00, 0x7C, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00}};
  // Starts all white. `w` must be a multiple of 8, since each glyph fills exactly one byte of a
  // row.
  Buffer page(w / 8 * h, 0xFF);
  for (std::uint32_t y = 0; y + 8 <= h; y += 10)
    for (std::uint32_t x = 0; x + 8 <= w; x += 8) {
      seed = seed * 1103515245u + 12345u;
      // About one cell in four stays blank. The seed has already moved on, so a skipped cell still
      // changes what follows.
      if ((seed >> 16) % 4 == 0) continue;
      const auto& g = glyphs[(seed >> 8) % 2];
      for (std::uint32_t r = 0; r < 8; ++r)
        page[(y + r) * (w / 8) + x / 8] = static_cast<std::uint8_t>(~g[r]);
    }
  return page;
}

TEST(ImageClear, SmallestPicksFaxForABilevelPageAndFlateForEightBits) {
  // Strokes that wander sideways from row to row, as on a scanned page:
  // fax coding follows each edge in a few bits, while no two rows repeat.
  const std::uint32_t w = 256, h = 64;
  Buffer page(w / 8 * h, 0xFF);
  std::uint32_t seed = 4;
  std::vector<int> xs;
  for (int i = 0; i < 12; ++i) xs.push_back(10 + i * 20);
  for (std::uint32_t y = 0; y < h; ++y)
    for (int& x : xs) {
      seed = seed * 1103515245u + 12345u;
      // The remainder 0, 1 or 2 less 1 moves the stroke by at most one pixel a row. The upper
      // limit of 251 leaves room for its four pixels, 251 to 254.
      x = std::clamp(x + static_cast<int>((seed >> 16) % 3) - 1, 0, static_cast<int>(w) - 5);
      // Black is 0, so pixels are drawn by clearing bits: x 10 is byte 1, mask 0x80 >> 2 = 0x20.
      for (int k = 0; k < 4; ++k)
        page[y * (w / 8) + (x + k) / 8] &= static_cast<std::uint8_t>(~(0x80 >> ((x + k) % 8)));
    }
  const Stream bilevel = image::smallest(image_dict(w, h, "DeviceGray", 1), page, w, h, true, false, 1, 1);
  EXPECT_EQ(bilevel.dict.name("Filter"), "CCITTFaxDecode");
  const Stream gray =
      image::smallest(image_dict(16, 16, "DeviceGray", 8), Buffer(256, 9), 16, 16, false, true, 1, 8);
  EXPECT_EQ(gray.dict.name("Filter"), "FlateDecode");
  Document doc = Document::new_empty();
  EXPECT_EQ(samples_of(doc, bilevel), page);
  EXPECT_EQ(samples_of(doc, gray), Buffer(256, 9));
}

// ---- Shared JBIG2 data ----

// A document holding three JBIG2 images that share one symbol dictionary;
// the third has the colour space given.
struct SharedFixture {
  static constexpr std::uint32_t w = 160, h = 60;
  Document doc = Document::new_empty();
  std::vector<Buffer> pages;
  std::vector<ObjRef> images;

  explicit SharedFixture(const char* third_space) {
    pages = {text_page(w, h, 1), text_page(w, h, 2), text_page(w, h, 3)};
    const quarn_filters::jbig2::SharedPage in[] = {{pages[0], w, h}, {pages[1], w, h}, {pages[2], w, h}};
    auto shared = quarn_filters::jbig2::encode_jbig2_shared(in);
    EXPECT_TRUE(shared && *shared);
    // A constructor can't use ASSERT_, so a failed encoding leaves `images` empty; tests check for
    // three entries before they index them.
    if (!shared || !*shared) return;
    const ObjRef globals = doc.add(Object(Stream::from_raw(Dict{}, (*shared)->globals)));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE((*shared)->pages[i]);
      // JBIG2 data has one bit a pixel. DeviceRGB for the third image calls for three components,
      // which makes it the one that can't be stored again.
      Dict d = image_dict(w, h, i == 2 ? third_space : "DeviceGray", 1);
      d.set("Filter", Object::name("JBIG2Decode"));
      Dict parms;
      parms.set("JBIG2Globals", Object(globals));
      d.set("DecodeParms", Object(parms));
      images.push_back(doc.add(Object(Stream::from_raw(d, (*shared)->pages[i].value_or(Buffer{})))));
    }
  }
};

TEST(RestoreSharedJbig2, SharersAreStoredAgainWithoutTheSharedData) {
  SharedFixture f("DeviceGray");
  ASSERT_EQ(f.images.size(), 3u);
  ASSERT_EQ(samples_of(f.doc, *f.doc.get(f.images[1])->as_stream()), f.pages[1]);
  ImageBudget budget = plenty();
  const ObjRef removed[] = {f.images[0]};
  auto done = quarn_redact::restore_shared_jbig2(f.doc, removed, budget);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(*done, 2u);
  for (std::size_t i = 1; i < 3; ++i) {
    const auto now = f.doc.get(f.images[i]);
    ASSERT_TRUE(now->as_stream());
    // Either one alone is allowed: fax data needs DecodeParms too, and JBIG2 without them names no
    // shared data. Only the two together could still point to the globals.
    EXPECT_FALSE(now->as_stream()->dict.contains("DecodeParms") &&
                 now->as_stream()->dict.name("Filter") == "JBIG2Decode");
    EXPECT_EQ(samples_of(f.doc, *now->as_stream()), f.pages[i]);
  }

  // Nothing shared: nothing to do.
  const ObjRef plain = f.doc.add(Object(Stream::flate(image_dict(2, 2, "DeviceGray", 8), Buffer(4, 1))));
  const ObjRef none[] = {plain};
  EXPECT_EQ(quarn_redact::restore_shared_jbig2(f.doc, none, budget), 0u);
}

TEST(RestoreSharedJbig2, ASharerThatCantBeStoredAgainRefusesTheRedaction) {
  SharedFixture f("DeviceRGB");
  ASSERT_EQ(f.images.size(), 3u);
  ImageBudget budget = plenty();
  const ObjRef removed[] = {f.images[0]};
  auto refused = quarn_redact::restore_shared_jbig2(f.doc, removed, budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), RedactError::Kind::SharedJbig2);
  // Of the two remaining sharers the gray one can be stored again and the RGB one can't, hence 1
  // and not 2.
  EXPECT_EQ(refused.error().number(), 1u);

  // With the allowance used up, that is the answer instead.
  SharedFixture g("DeviceRGB");
  // The third image is RGB here too, so both reasons to refuse are present and the spent allowance
  // has to win.
  ImageBudget little;
  little.remaining = 1;
  const ObjRef removed_g[] = {g.images[0]};
  auto spent = quarn_redact::restore_shared_jbig2(g.doc, removed_g, little);
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error().kind(), RedactError::Kind::ImageBudgetExceeded);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
