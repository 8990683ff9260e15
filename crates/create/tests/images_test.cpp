/*
 * Exercises turning image files into PDF documents, from whole files down to the single image
 * object stored in a document. Small builders make just enough JPEG, ICC and JPEG 2000 bytes in
 * memory, and lookup helpers walk from the page tree to a page, its content stream and its image.
 * The tests then compare sizes, filters, colour spaces and error texts. The lookup helpers
 * dereference results without checking them, so tests assert success first where a failure should
 * be reported cleanly.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "create_fixtures.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_create/images.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_filters/ccitt.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace create_fixtures;
using namespace quarn_cos::object;
using quarn_cos::document::Document;
using quarn_cos::held::HeldDict;
using quarn_cos::held::HeldStream;
using quarn_create::Embedded;
using quarn_create::IccCache;

// A header-only JPEG: the pass-through reads nothing after the scan starts.
Bytes jpeg_header(std::uint16_t w, std::uint16_t h, std::uint8_t components, std::uint16_t dpi = 0, Bytes icc = {}) {
  // Segments go out in file order: start marker, optional JFIF density, optional ICC, frame
  // header, scan header, end marker. The size and component count sit in the frame header, so that
  // part is written for each call.
  Bytes out = {0xFF, 0xD8};
  if (dpi) {
    // The 16 is the segment length, which counts its own two bytes but not the marker. The density
    // unit 1 means dots per inch, and the same density is written for both axes.
    out.insert(out.end(), {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, std::uint8_t(dpi >> 8), std::uint8_t(dpi),
                           std::uint8_t(dpi >> 8), std::uint8_t(dpi), 0, 0});
  }
  if (!icc.empty()) {
    // The profile is one chunk, numbered 1 of 1, after the zero-terminated identifier. A 160-byte
    // profile gives p 174 bytes, so the length written below is 176 with its own two bytes.
    Bytes p = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    p.insert(p.end(), icc.begin(), icc.end());
    out.insert(out.end(), {0xFF, 0xE2, std::uint8_t((p.size() + 2) >> 8), std::uint8_t(p.size() + 2)});
    out.insert(out.end(), p.begin(), p.end());
  }
  // The frame length is 8 plus three bytes for each component, so 17 for RGB and 11 for grey.
  // Height comes before width in this header.
  out.insert(out.end(), {0xFF, 0xC0, 0, std::uint8_t(8 + 3 * components), 8, std::uint8_t(h >> 8), std::uint8_t(h),
                         std::uint8_t(w >> 8), std::uint8_t(w), components});
  for (int c = 0; c < components; ++c) out.insert(out.end(), {std::uint8_t(c + 1), 0x11, 0});
  out.insert(out.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
  return out;
}

// Only the colour space field at offset 16 and the "acsp" signature at offset 36 hold real values;
// the rest is filler. Four bytes are copied from the argument, so short names need padding, as in
// "RGB ".
Bytes profile(const char* space) {
  Bytes p(160, 1);
  std::memcpy(p.data() + 16, space, 4);
  std::memcpy(p.data() + 36, "acsp", 4);
  return p;
}

// Stops inside the size segment, after the grid size and a zero image offset. With a zero offset
// the image size equals the grid size, so w and h are what a header reader should report.
Bytes codestream(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0};
  be32(b, w);
  be32(b, h);
  be32(b, 0);
  be32(b, 0);
  return b;
}

// The index counts from zero in the root's list of kids. A page past the end throws from at(),
// which fails the test instead of reading outside the list.
HeldDict page_dict(const Document& doc, std::size_t index) {
  auto tree = quarn_create::Pages::of(doc);
  return quarn_cos::held::dict_of(doc.get(*tree->kids.at(index).as_ref()));
}

HeldStream stream_at(const Document& doc, ObjRef ref) {
  return quarn_cos::held::stream_of(doc.get(ref));
}

// Returns the upper right corner of the box, which is the width and height only while the lower
// left corner is at zero.
std::pair<double, double> page_size(const Document& doc, std::size_t index) {
  const auto page = page_dict(doc, index);
  const Array& box = *page->get("MediaBox")->as_array();
  return {*box[2].as_f64(), *box[3].as_f64()};
}

std::string content(const Document& doc, std::size_t index) {
  const auto page = page_dict(doc, index);
  const auto stream = stream_at(doc, *page->reference("Contents"));
  auto data = stream->decoded();
  return std::string(data->begin(), data->end());
}

// Relies on the page's resources naming the image Im0, the same name that the page content draws.
HeldStream image_of(const Document& doc, std::size_t index) {
  const auto page = page_dict(doc, index);
  auto ref = page->get("Resources")->as_dict()->get("XObject")->as_dict()->reference("Im0");
  return stream_at(doc, *ref);
}

TEST(FromImages, ResolutionIsCheckedBeforeAnythingElse) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::vector<quarn_create::ImageFile> one = {{"a.jp2", codestream(10, 10)}};
  for (double dpi : {0.5, 1200.5, nan, inf}) {
    // The image list is empty here, so getting the DPI message and not "no images" shows which
    // check runs first. NaN needs care in such a check, because every ordered comparison with it
    // is false.
    auto r = quarn_create::from_images_with_resolution({}, dpi);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "image DPI must be finite and between 1 and 1200");
  }
  // Both ends of the range are allowed.
  for (double dpi : {1.0, 1200.0}) EXPECT_TRUE(quarn_create::from_images_with_resolution(one, dpi));
  EXPECT_EQ(quarn_create::from_images({}).error().message(), "no images");
}

TEST(FromImages, PageSizesFollowResolutionAndFitTheLimit) {
  auto scan = quarn_create::from_images({{"scan.jpg", jpeg_header(2480, 3508, 3, 300)}});
  ASSERT_TRUE(scan);
  // At 300 dots per inch, 2480 pixels become 2480 * 72 / 300 = 595.2 points and 3508 become
  // 841.92. The content stream writes the same numbers with three decimals.
  auto [w, h] = page_size(*scan, 0);
  EXPECT_NEAR(w, 595.2, 1e-9);
  EXPECT_NEAR(h, 841.92, 1e-9);
  EXPECT_EQ(content(*scan, 0), "q 595.200 0 0 841.920 0 0 cm /Im0 Do Q\n");
  const auto image = image_of(*scan, 0);
  EXPECT_EQ(image->dict.name("Filter"), "DCTDecode");
  EXPECT_EQ(image->dict.integer("Width"), 2480);
  // The stored stream is as long as the whole input file, as expected when JPEG data is passed
  // through and not encoded again.
  EXPECT_EQ(image->data.size(), jpeg_header(2480, 3508, 3, 300).size());

  // An explicit resolution overrides the 300 stored in the file. At 72 one pixel is one point, so
  // the page size equals the pixel size.
  auto at72 = quarn_create::from_images_with_resolution({{"scan.jpg", jpeg_header(2480, 3508, 3, 300)}}, 72.0);
  EXPECT_EQ(page_size(*at72, 0), std::make_pair(2480.0, 3508.0));

  // At one point per pixel this page would be 30000 points wide. It is scaled down to 14400, and
  // the height shrinks by the same factor: 1000 * 14400 / 30000 = 480.
  auto wide = quarn_create::from_images({{"wide.j2k", codestream(30000, 1000)}});
  ASSERT_TRUE(wide);
  EXPECT_EQ(content(*wide, 0), "q 14400.000 0 0 480.000 0 0 cm /Im0 Do Q\n");
}

TEST(FromImages, PagesTitleAndFailures) {
  TiffPage page{1, 1, 1, 1, 8, {9}};
  // Three TIFF pages and one PNG make four PDF pages. The title comes from the first file, and
  // only its last extension is removed, so "book.v2.tif" becomes "book.v2".
  auto doc = quarn_create::from_images({{"book.v2.tif", tiff({page, page, page})}, {"cover.png", png(1, 1, 0, {3})}});
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(quarn_create::Pages::of(*doc)->kids.size(), 4u);
  const auto info = quarn_cos::held::dict_of(doc->get(*doc->trailer.reference("Info")));
  EXPECT_EQ(info->get("Title")->as_string()->bytes, "book.v2");
  auto plain = quarn_create::from_images({{"README", png(1, 1, 0, {3})}});
  EXPECT_EQ(plain->get(*plain->trailer.reference("Info"))->as_dict()->get("Title")->as_string()->bytes, "README");

  std::vector<quarn_create::ImageFile> many(10, {"ok.png", png(1, 1, 0, {3})});
  // The bad file sits among good ones, so the error must name that file, and one failure must fail
  // the whole call instead of skipping a page.
  many.insert(many.begin() + 5, {"broken.png", Bytes{'n', 'o'}});
  auto failed = quarn_create::from_images(many);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "broken.png: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
}

TEST(AddImage, BlackAndWhiteBecomesOneBit) {
  // Simple stripes: Flate is smaller.
  const std::uint32_t w = 64, h = 64;
  // White everywhere, then black bars from x = 4 to 59 on every fourth row from 8 to 52. With only
  // 0 and 255 present, the image can be stored at one bit per pixel.
  Bytes grey(w * h, 255);
  for (std::uint32_t y = 8; y < 56; y += 4)
    for (std::uint32_t x = 4; x < 60; ++x) grey[y * w + x] = 0;
  Document doc = Document::new_empty();
  IccCache cache;
  Embedded record = quarn_create::embed("g.png", png(w, h, 0, grey))->front();
  const auto image = stream_at(doc, quarn_create::add_image(doc, record, cache));
  EXPECT_EQ(image->dict.integer("BitsPerComponent"), 1);
  EXPECT_EQ(image->dict.name("Filter"), "FlateDecode");
  auto decoded = image->decoded();
  ASSERT_TRUE(decoded);
  // 64 pixels at one bit each take 8 bytes a row. A set bit is white.
  ASSERT_EQ(decoded->size(), 8u * h);
  EXPECT_EQ((*decoded)[0], 0xFF);
  EXPECT_EQ((*decoded)[8 * 8], 0xF0);  // row 8: four white pixels, then black

  // Many edges drifting from row to row: Group 4 is smaller.
  const std::uint32_t dw = 400, dh = 400;
  Bytes drift(dw * dh, 255);
  std::uint32_t seed = 12345;
  std::vector<int> edges;
  // Forty edges start at 5, 15, 25 and so on up to 395, and are used in pairs below.
  for (int k = 0; k < 40; ++k) edges.push_back(5 + k * 10);
  for (std::uint32_t y = 0; y < dh; ++y) {
    for (auto& e : edges) {
      // A fixed seed and wrapping unsigned arithmetic give the same picture on every run. Each
      // edge then moves by -1, 0 or +1 per row.
      seed = seed * 1103515245 + 12345;
      e += int((seed >> 16) % 3) - 1;
    }
    // Each pair bounds one black bar, at first 5 to 14, then 25 to 34. The limits keep writes
    // inside the row if an edge drifts past a side, and a pair that crossed over draws nothing.
    for (std::size_t k = 0; k + 1 < edges.size(); k += 2)
      for (int x = std::max(edges[k], 0); x < std::min<int>(edges[k + 1], dw); ++x) drift[y * dw + x] = 0;
  }
  Embedded drifting = quarn_create::embed("d.png", png(dw, dh, 0, drift))->front();
  const auto fax = stream_at(doc, quarn_create::add_image(doc, drifting, cache));
  EXPECT_EQ(fax->dict.name("Filter"), "CCITTFaxDecode");
  const Dict* parms = fax->dict.get("DecodeParms")->as_dict();
  ASSERT_TRUE(parms);
  // In a PDF a negative K selects Group 4 coding. Columns and Rows must match the image, because
  // the decoder needs them to cut the data into rows.
  EXPECT_EQ(parms->integer("K"), -1);
  EXPECT_EQ(parms->integer("Columns"), dw);
  EXPECT_EQ(parms->integer("Rows"), dh);
  std::uint64_t budget = 1 << 24;
  quarn_filters::ccitt::FaxParams params;
  params.k = -1, params.columns = dw, params.rows = dh;
  // Decodes the stored bytes with the same parameters, so the comparison below covers the pixels
  // and not just the dictionary.
  auto rows = quarn_filters::ccitt::decode_ccitt_within(fax->data.span(), params, dh, budget);
  ASSERT_TRUE(rows);
  const auto* unfaxed = &rows->bytes;
  // 400 pixels at one bit each are 50 bytes a row.
  ASSERT_EQ(unfaxed->size(), 50u * dh);
  // Samples the picture instead of checking all 160000 pixels. A horizontal step of 7 shares no
  // factor with 8, so every bit position in a byte is visited.
  for (std::uint32_t y = 0; y < dh; y += 37)
    for (std::uint32_t x = 0; x < dw; x += 7)
      ASSERT_EQ(((*unfaxed)[y * 50 + x / 8] >> (7 - x % 8)) & 1, drift[y * dw + x] ? 1 : 0) << x << "," << y;

  // One grey value of 128 keeps 8 bits.
  grey[5] = 128;
  Embedded mid = quarn_create::embed("g.png", png(w, h, 0, grey))->front();
  const auto kept = stream_at(doc, quarn_create::add_image(doc, mid, cache));
  EXPECT_EQ(kept->dict.integer("BitsPerComponent"), 8);
  EXPECT_EQ(kept->dict.name("Filter"), "FlateDecode");

  // Black-and-white RGB becomes grey, unless it carries a profile.
  Embedded rgb = quarn_create::rgba_image(Bytes{0, 0, 0, 255, 255, 255, 255, 255}, 2, 1, 72, 72);
  // The colour space and the data are changed together, since the pixels now take three bytes each
  // instead of four.
  rgb.dict.set("ColorSpace", Object::name("DeviceRGB"));
  rgb.data = {0, 0, 0, 255, 255, 255};
  const auto packed = stream_at(doc, quarn_create::add_image(doc, rgb, cache));
  EXPECT_EQ(packed->dict.name("ColorSpace"), "DeviceGray");
  EXPECT_EQ(packed->dict.integer("BitsPerComponent"), 1);
  // The pixels are still black and white, but they now have to be read through an RGB profile, so
  // the image must stay at 8 bits and keep its ICC colour space.
  rgb.icc_profile = profile("RGB ");
  const auto with_icc = stream_at(doc, quarn_create::add_image(doc, rgb, cache));
  EXPECT_EQ(with_icc->dict.integer("BitsPerComponent"), 8);
  ASSERT_TRUE(with_icc->dict.get("ColorSpace")->as_array());
}

TEST(AddImage, ProfilesAreCheckedAndShared) {
  auto doc = quarn_create::from_images({{"a.jpg", jpeg_header(4, 4, 3, 0, profile("RGB "))},
                                        {"b.jpg", jpeg_header(4, 4, 3, 0, profile("RGB "))},
                                        {"c.jpg", jpeg_header(4, 4, 1, 0, profile("RGB "))}});
  ASSERT_TRUE(doc) << doc.error().message();
  const auto first = image_of(*doc, 0), second = image_of(*doc, 1), third = image_of(*doc, 2);
  const Array* a = first->dict.get("ColorSpace")->as_array();
  const Array* b = second->dict.get("ColorSpace")->as_array();
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)[0].as_name(), "ICCBased");
  // Equal second elements mean that both images refer to the same profile object, so identical
  // profile bytes are stored once in the document.
  EXPECT_EQ((*a)[1], (*b)[1]);
  const auto icc = stream_at(*doc, *(*a)[1].as_ref());
  EXPECT_EQ(icc->dict.integer("N"), 3);
  EXPECT_EQ(icc->dict.name("Alternate"), "DeviceRGB");
  // An RGB profile on a grey image is dropped.
  EXPECT_EQ(third->dict.name("ColorSpace"), "DeviceGray");
}

TEST(AddImage, SoftMaskIsAddedAndReferenced) {
  Document doc = Document::new_empty();
  IccCache cache;
  // The two alpha values, 0 and 255, are expected in a stream of their own that the image refers
  // to as SMask.
  Embedded e = quarn_create::rgba_image(Bytes{10, 20, 30, 0, 40, 50, 60, 255}, 2, 1, 72, 72);
  const auto image = stream_at(doc, quarn_create::add_image(doc, e, cache));
  auto mask = image->dict.reference("SMask");
  ASSERT_TRUE(mask);
  auto alpha = doc.get(*mask)->as_stream()->decoded();
  EXPECT_EQ(Bytes(alpha->begin(), alpha->end()), (Bytes{0, 255}));
  EXPECT_EQ(image->dict.name("Type"), "XObject");
  EXPECT_EQ(image->dict.name("Subtype"), "Image");
}

TEST(ImageXObject, AddsOneImageWithItsNaturalSize) {
  Document doc = Document::new_empty();
  // 144 by 72 pixels at 144 per inch give a natural size of 72 by 36 points. The input has two
  // pages, yet the result holds a single reference.
  TiffPage page{144, 72, 1, 1, 8, Bytes(144 * 72, 9), false, 144, 1, 2};
  auto r = quarn_create::image_xobject(doc, "two.tif", tiff({page, page}));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->width, 72);
  EXPECT_EQ(r->height, 36);
  EXPECT_TRUE(doc.get(r->reference)->as_stream());
  auto bad = quarn_create::image_xobject(doc, "x.png", Bytes{1, 2, 3});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "x.png: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
